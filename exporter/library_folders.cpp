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
// its extension (kept by the stems of those data files, with their kinds).
void libraries_by_content(const std::string& prefix, const std::vector<std::string>& all_leaves,
                          const std::vector<std::string>& data_leaves, std::vector<RunLibrary>& libraries)
{
    std::set<std::string> named_files;  // the name files the libraries found by extension take, in capitals
    for (const std::string& leaf : data_leaves) {
        named_files.insert(upper_stem(leaf) + "." + kind_row(*data_file_kind(leaf)).name_extension);
    }
    std::vector<FolderFile> files;
    for (const std::string& leaf : all_leaves) {
        if (!data_file_kind(leaf) && named_files.count(ascii_upper(leaf)) == 0) {
            files.push_back({leaf, file_bytes(prefix + leaf)});
        }
    }
    for (const LibraryByContent& found : find_libraries_by_content(files)) {
        libraries.push_back({prefix + files[found.data].leaf, found.identity.kind, {}, {}, {}, 0, false,
                             prefix + files[found.names].leaf, found.identity});
    }
}

// The libraries of a folder: each of its plain files whose extension is that of a data file, in
// the order of their names; its name file goes with it, so that a library is counted once. Then
// the libraries that their content tells among the other files.
// False after telling the user when the folder cannot be read.
bool libraries_in_folder(const std::string& folder, std::vector<RunLibrary>& libraries)
{
    std::error_code error;
    std::vector<std::string> leaves;
    std::vector<std::string> all_leaves;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        std::error_code type_error;
        if (it->is_regular_file(type_error)) {
            all_leaves.push_back(leaf);
            if (data_file_kind(leaf)) {
                leaves.push_back(leaf);
            }
        }
    }
    if (error) {
        report_problem(folder, error.message());
        return false;
    }
    std::sort(leaves.begin(), leaves.end());
    std::sort(all_leaves.begin(), all_leaves.end());
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    const std::size_t before = libraries.size();
    for (const std::string& leaf : leaves) {
        libraries.push_back({prefix + leaf, data_file_kind(leaf), {}, {}, {}, 0, false, {}, std::nullopt});
    }
    libraries_by_content(prefix, all_leaves, leaves, libraries);
    if (libraries.size() == before) {
        report_problem(folder, "no clip library in this folder");
        return false;
    }
    return true;
}

// The data file that the library opens with, as the export will open it: empty when none opens.
std::string opening_data_file(const RunLibrary& library)
{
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
// of no letter or digit); where two libraries of the run share a base name, whatever the case,
// each takes its data file's extension as well ("ART-DAT", "ART-SHP"), and where they still meet
// (one name in two folders), the later ones "-2", "-3", ... in the run's order.
void name_folders(std::vector<RunLibrary>& libraries)
{
    std::map<std::string, int> sharing;
    for (const RunLibrary& library : libraries) {
        ++sharing[ascii_upper(library.base)];
    }
    NameRegistry names;
    int number = 0;
    for (RunLibrary& library : libraries) {
        ++number;
        std::string name = library.base;
        if (sharing[ascii_upper(library.base)] > 1 && !library.data_file.empty()) {
            const std::string leaf = std::filesystem::path(library.data_file).filename().string();
            const std::size_t dot = leaf.rfind('.');
            name += "-" + (dot == std::string::npos ? std::string() : leaf.substr(dot + 1));
        }
        library.folder = names.claim(make_safe_folder_name(name, number), {""});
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
        library.base = base_of(library.data_file.empty() ? library.argument : library.data_file);
        const bool again = !library.data_file.empty() &&
                           std::any_of(distinct.begin(), distinct.end(), [&](const RunLibrary& earlier) {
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

bool gather_libraries(const std::vector<std::string>& arguments, std::vector<RunLibrary>& libraries)
{
    bool all_read = true;
    std::vector<RunLibrary> named;
    for (const std::string& argument : arguments) {
        if (is_folder(argument)) {
            if (!libraries_in_folder(argument, named)) {
                all_read = false;
            }
        } else {
            named.push_back({argument, std::nullopt, {}, {}, {}, 0, false, {}, std::nullopt});
        }
    }
    libraries = distinct_libraries(named);
    name_folders(libraries);
    return all_read;
}
