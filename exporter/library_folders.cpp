// The libraries of a run of several: the folders named scanned for data files, each library once,
// and the naming of each library's folder in the output folder.
#include "library_folders.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "ascii_case.h"
#include "clip_reader.h"
#include "export_messages.h"
#include "library_finder.h"
#include "library_kinds.h"
#include "library_own_files.h"
#include "safe_names.h"

namespace {

// The kind of a data file by its extension, whatever the case of its letters; none for any other.
std::optional<LibraryKind> data_file_kind(const std::string& leaf)
{
    const std::size_t dot = leaf.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return std::nullopt;
    }
    return kind_of_extension(std::string_view(leaf).substr(dot + 1), KindFile::data);
}

// The stem of a leaf, up to its last dot, in capitals.
std::string upper_stem(const std::string& leaf)
{
    const std::size_t dot = leaf.rfind('.');
    return ascii_upper(dot == std::string::npos ? leaf : leaf.substr(0, dot));
}

// The libraries among the files of a folder that only their content tells: those whose data file
// has no data file's extension, and of whose files none is the name file of a library found by
// its extension (kept by the stems of those data files, with their kinds). The leaves of the files
// those libraries take go into taken, in capitals, with those the libraries found by extension take.
void libraries_by_content(const std::string& prefix, const std::vector<std::string>& all_leaves,
                          const std::vector<std::string>& data_leaves, const std::vector<std::string>& mirror,
                          std::vector<RunLibrary>& libraries, std::set<std::string>& taken)
{
    std::set<std::string> named_files;  // the name files the libraries found by extension take, in capitals
    for (const std::string& leaf : data_leaves) {
        named_files.insert(upper_stem(leaf) + "." + kind_row(*data_file_kind(leaf)).name_extension);
        taken.insert(ascii_upper(leaf));
    }
    taken.insert(named_files.begin(), named_files.end());
    std::vector<FolderFile> files;
    for (const std::string& leaf : all_leaves) {
        if (!data_file_kind(leaf) && named_files.count(ascii_upper(leaf)) == 0) {
            files.push_back({leaf, file_bytes(prefix + leaf)});
        }
    }
    for (const LibraryByContent& found : find_libraries_by_content(files)) {
        RunLibrary library;
        library.argument = prefix + files[found.data].leaf;
        library.kind = found.identity.kind;
        library.name_file = prefix + files[found.names].leaf;
        library.identity = found.identity;
        library.mirror = mirror;
        libraries.push_back(std::move(library));
        taken.insert(ascii_upper(files[found.data].leaf));
        taken.insert(ascii_upper(files[found.names].leaf));
    }
}

// A place inside a container: the container's path, the names within it and a leaf, '/' between.
std::string place_inside(const std::string& container, const std::vector<std::string>& folders, const std::string& leaf)
{
    std::string place = container;
    for (const std::string& folder : folders) {
        place += "/" + folder;
    }
    return place + "/" + leaf;
}

bool is_plain_file(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The walk of the arguments: the folders and their subfolders, and the archives and disk images
// named or found in them, gathering their libraries.
class Gathering {
public:
    Gathering(SearchedContainers& searched, std::vector<RunLibrary>& libraries)
        : searched_(searched), libraries_(libraries)
    {
    }

    // Whether everything was read and nothing inside a container was damaged or left.
    bool all_read() const { return all_read_; }

    // A folder given: its libraries and those of its tree; told when there is none in all of it.
    void folder_given(const std::string& folder)
    {
        const std::size_t before = libraries_.size();
        if (!walk_folder(folder, {}, 0)) {
            all_read_ = false;
        } else if (libraries_.size() == before) {
            report_problem(folder, "no clip library in this folder");
            all_read_ = false;
        }
    }

    // A file given that is an archive or a disk image: its libraries, the folder of each named
    // after it. False when it is neither.
    bool container_given(const std::string& path)
    {
        const std::size_t before = libraries_.size();
        if (!take_container(path, {std::filesystem::path(path).filename().string()})) {
            return false;
        }
        if (libraries_.size() == before) {
            report_problem(path, "no clip library in this archive or disk image");
            all_read_ = false;
        }
        return true;
    }

private:
    // The libraries of a folder: each of its plain files whose extension is that of a data file, in
    // the order of their names; its name file goes with it, so that a library is counted once. Then
    // the libraries that their content tells among the other files; then, in the order of their
    // names, the archives and disk images among the files left and the subfolders (not a symbolic
    // link to one), to depth most_folder_depth below the folder given. False after telling the
    // user when the folder cannot be read.
    bool walk_folder(const std::string& folder, const std::vector<std::string>& mirror, int depth)
    {
        std::error_code error;
        std::vector<std::string> leaves;
        std::vector<std::string> all_leaves;
        std::vector<std::string> subfolders;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            const std::string leaf = it->path().filename().string();
            std::error_code type_error;
            if (it->is_regular_file(type_error)) {
                all_leaves.push_back(leaf);
                if (data_file_kind(leaf)) {
                    leaves.push_back(leaf);
                }
            } else if (it->is_directory(type_error) && !it->is_symlink(type_error)) {
                subfolders.push_back(leaf);
            }
        }
        if (error) {
            report_problem(folder, error.message());
            return false;
        }
        std::sort(leaves.begin(), leaves.end());
        std::sort(all_leaves.begin(), all_leaves.end());
        const std::string prefix = folder.back() == '/' ? folder : folder + "/";
        for (const std::string& leaf : leaves) {
            RunLibrary library;
            library.argument = prefix + leaf;
            library.kind = data_file_kind(leaf);
            library.mirror = mirror;
            libraries_.push_back(std::move(library));
        }
        std::set<std::string> taken;
        libraries_by_content(prefix, all_leaves, leaves, mirror, libraries_, taken);

        // The rest of the tree, files and folders in one order of names.
        std::map<std::string, bool> below;  // leaf, whether it is a folder
        for (const std::string& leaf : all_leaves) {
            if (taken.count(ascii_upper(leaf)) == 0) {
                below.emplace(leaf, false);
            }
        }
        for (const std::string& leaf : subfolders) {
            below.emplace(leaf, true);
        }
        for (const auto& [leaf, is_subfolder] : below) {
            std::vector<std::string> inner = mirror;
            inner.push_back(leaf);
            if (!is_subfolder) {
                take_container(prefix + leaf, inner);
            } else if (depth >= most_folder_depth) {
                report_problem(prefix + leaf, "more than " + std::to_string(most_folder_depth) +
                                                  " folders deep; it is not searched");
                all_read_ = false;
            } else if (!walk_folder(prefix + leaf, inner, depth + 1)) {
                all_read_ = false;
            }
        }
        return true;
    }

    // The libraries of the file at path when it is an archive or a disk image, each taking the
    // mirror and the names inside before its own folder; what was met inside is told. False when
    // the file is neither.
    bool take_container(const std::string& path, const std::vector<std::string>& mirror)
    {
        ContainerSearch search;
        if (const auto searched = searched_.find(path); searched != searched_.end()) {
            search = std::move(searched->second);
            searched_.erase(searched);
        } else {
            search = search_container_file(path);
        }
        if (!search.is_container) {
            return false;
        }
        const auto problems = std::make_shared<const std::vector<ContainerProblem>>(std::move(search.problems));
        for (const ContainerProblem& problem : *problems) {
            report_problem(problem.place.empty() ? path : path + "/" + problem.place, problem.what);
            all_read_ = false;
        }
        for (ContainedLibrary& contained : search.libraries) {
            RunLibrary library;
            library.argument = place_inside(path, contained.folders, contained.data.leaf);
            library.kind = contained.identity.kind;
            library.name_file = place_inside(path, contained.folders, contained.names.leaf);
            library.identity = contained.identity;
            library.mirror = mirror;
            library.mirror.insert(library.mirror.end(), contained.folders.begin(), contained.folders.end());
            library.container = path;
            library.container_problems = problems;
            library.contained = std::make_shared<const ContainedLibrary>(std::move(contained));
            libraries_.push_back(std::move(library));
        }
        return true;
    }

    SearchedContainers& searched_;
    std::vector<RunLibrary>& libraries_;
    bool all_read_ = true;
};

// The data file that the library opens with, as the export will open it: empty when none opens.
std::string opening_data_file(const RunLibrary& library)
{
    if (library.contained) {
        return library.argument;  // its place: read from memory, it opens
    }
    if (library.identity) {
        return access(library.argument.c_str(), R_OK) == 0 ? library.argument : std::string();
    }
    LibraryNames names{};
    if (library.argument.size() > max_path_length || !form_library_names(library.argument.c_str(), names)) {
        return {};
    }
    if (library.kind) {
        const std::string kept = data_file_name(names, *library.kind);
        return access(kept.c_str(), R_OK) == 0 ? kept : std::string();
    }
    ClipReader reader;
    const Outcome<FoundLibrary> found = open_library_files(names, reader);
    return found ? found->data_file : std::string();
}

// The base name of a path as a library has it: its last part up to its extension.
std::string base_of(const std::string& path)
{
    char base[file_name_size];
    if (path.size() > max_path_length || !form_base_name(path.c_str(), base)) {
        return "library";
    }
    return std::filesystem::path(base).filename().string();
}

// Names each library's folder: its base name made safe as a clip's name is ("library-002" for one
// of no letter or digit); where two libraries of the run share a base name and a place, whatever the
// case, each takes its data file's extension as well ("ART-DAT", "ART-SHP"), and where they still
// meet (one name in two folders), the later ones "-2", "-3", ... in the run's order. A library found
// below a folder or inside a container given goes into the folders that mirror its place, each of
// their names made safe the same way ("SUB/ZOO", "DISK1.IMG/ART/GRLIB1"; ".." or "." as
// "library-002" after the library's number), so that no name read leads outside the output folder;
// a library's own folder never takes the name of such a folder.
void name_folders(std::vector<RunLibrary>& libraries)
{
    std::vector<std::string> mirrors;  // each library's, made safe, with a '/' after each name
    int number = 0;
    for (const RunLibrary& library : libraries) {
        ++number;
        std::string mirror;
        for (const std::string& name : library.mirror) {
            mirror += make_safe_folder_name(name, number) + "/";
        }
        mirrors.push_back(std::move(mirror));
    }
    std::map<std::string, int> sharing;
    NameRegistry names;
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        ++sharing[ascii_upper(mirrors[i] + libraries[i].base)];
        for (std::size_t slash = mirrors[i].find('/'); slash != std::string::npos; slash = mirrors[i].find('/', slash + 1)) {
            names.reserve(mirrors[i].substr(0, slash));
        }
    }
    number = 0;
    for (std::size_t i = 0; i < libraries.size(); ++i) {
        RunLibrary& library = libraries[i];
        ++number;
        std::string name = library.base;
        if (sharing[ascii_upper(mirrors[i] + library.base)] > 1 && !library.data_file.empty()) {
            const std::string leaf = std::filesystem::path(library.data_file).filename().string();
            const std::size_t dot = leaf.rfind('.');
            name += "-" + (dot == std::string::npos ? std::string() : leaf.substr(dot + 1));
        }
        library.folder = names.claim(mirrors[i] + make_safe_folder_name(name, number), {""});
    }
}

// Same file: the same device and inode.
bool same_file(const std::string& a, const std::string& b)
{
    struct stat first {};
    struct stat second {};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// Each library once, however often it is named and by whichever of its files: the data file that
// opens it, and its base name.
std::vector<RunLibrary> distinct_libraries(std::vector<RunLibrary>& libraries)
{
    std::vector<RunLibrary> distinct;
    for (RunLibrary& library : libraries) {
        library.data_file = opening_data_file(library);
        library.base = base_of(library.contained ? library.contained->data.leaf
                               : library.data_file.empty() ? library.argument : library.data_file);
        const bool again = !library.data_file.empty() &&
                           std::any_of(distinct.begin(), distinct.end(), [&](const RunLibrary& earlier) {
                               if (library.contained || earlier.contained) {
                                   return library.contained && earlier.contained &&
                                          same_file(earlier.container, library.container) &&
                                          earlier.contained->folders == library.contained->folders &&
                                          earlier.contained->data.leaf == library.contained->data.leaf;
                               }
                               return !earlier.data_file.empty() && same_file(earlier.data_file, library.data_file);
                           });
        if (!again) {
            distinct.push_back(std::move(library));
        }
    }
    return distinct;
}

}  // namespace

LibraryBytes file_bytes(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return {};
    }
    return LibraryBytes(size, [path](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
        const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
        if (!file || fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) {
            return 0;
        }
        return std::fread(into, 1, count, file.get());
    });
}

bool is_folder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool opens_by_name(const std::string& argument)
{
    RunLibrary library;
    library.argument = argument;
    return !opening_data_file(library).empty();
}

bool gather_libraries(const std::vector<std::string>& arguments, std::vector<RunLibrary>& libraries,
                      SearchedContainers& searched)
{
    std::vector<RunLibrary> named;
    Gathering gathering(searched, named);
    for (const std::string& argument : arguments) {
        if (is_folder(argument)) {
            gathering.folder_given(argument);
        } else if (!is_plain_file(argument) || opens_by_name(argument) || !gathering.container_given(argument)) {
            RunLibrary library;
            library.argument = argument;
            named.push_back(std::move(library));
        }
    }
    libraries = distinct_libraries(named);
    name_folders(libraries);
    return gathering.all_read();
}
