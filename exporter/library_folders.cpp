// The libraries of a run of several: the folders named scanned for data files, each library once,
// and the naming of each library's folder in the output folder.
#include "library_folders.h"

#include <algorithm>
#include <filesystem>
#include <map>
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

// The libraries of a folder: each of its plain files whose extension is that of a data file, in
// the order of their names; its name file goes with it, so that a library is counted once.
// False after telling the user when the folder cannot be read.
bool libraries_in_folder(const std::string& folder, std::vector<RunLibrary>& libraries)
{
    std::error_code error;
    std::vector<std::string> leaves;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string leaf = it->path().filename().string();
        std::error_code type_error;
        if (it->is_regular_file(type_error) && data_file_kind(leaf)) {
            leaves.push_back(leaf);
        }
    }
    if (error) {
        report_problem(folder, error.message());
        return false;
    }
    std::sort(leaves.begin(), leaves.end());
    if (leaves.empty()) {
        report_problem(folder, "no clip library in this folder");
        return false;
    }
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    for (const std::string& leaf : leaves) {
        libraries.push_back({prefix + leaf, data_file_kind(leaf), {}, {}, {}, 0, false});
    }
    return true;
}

// The data file that the library opens with, as the export will open it: empty when none opens.
std::string opening_data_file(const RunLibrary& library)
{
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
            named.push_back({argument, std::nullopt, {}, {}, {}, 0, false});
        }
    }
    libraries = distinct_libraries(named);
    name_folders(libraries);
    return all_read;
}
