// Finding a clip library's files: forms the file names of every kind and opens the data file and its name
// file as DOS finds them.
#include "library_finder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos_files.h"

namespace {

// Opens a library file as DOS would find it: the name it was found by is kept in found. errno holds
// the failure of this open when it fails.
std::FILE* open_library_file(const char* name, std::string& found)
{
    found = find_any_case(name);
    return open_for_reading(found.c_str());
}

// Every extension of the table has its room in a name formed from the longest base name.
constexpr bool extensions_fit()
{
    for (const LibraryKindRow& row : library_kinds) {
        for (const char* extension : {row.data_extension, row.name_extension}) {
            if (1 + std::char_traits<char>::length(extension) + 1 > file_name_size - max_base_name_length) {
                return false;
            }
        }
    }
    return true;
}
static_assert(extensions_fit(), "file_name_size holds the base name, a dot, the extension and the NUL");

// "%s.EXT" with the base name in the place of %s; the base name is at most max_base_name_length.
void form_file_name(char (&name)[file_name_size], const char* base, const char* extension)
{
    const std::size_t base_length = std::min(std::strlen(base), max_base_name_length);
    const std::size_t extension_length = std::strlen(extension);
    std::memcpy(name, base, base_length);
    name[base_length] = '.';
    std::memcpy(name + base_length + 1, extension, extension_length);
    name[base_length + 1 + extension_length] = '\0';
}

}  // namespace

bool form_base_name(const char* argument, char (&base)[file_name_size])
{
    if (argument == nullptr) {
        return false;
    }
    // The rule holds within the last part of the path: a dot in a folder's name is part of the
    // folder's name.
    const char* last_slash = std::strrchr(argument, '/');
    const std::size_t part = last_slash == nullptr ? 0 : static_cast<std::size_t>(last_slash - argument) + 1;
    std::size_t length = part;
    while (argument[length] != '\0' &&
           !(argument[length] == '.' && length > part && argument[length - 1] != '.')) {
        ++length;
    }
    if (length > max_base_name_length) {
        return false;
    }
    std::memcpy(base, argument, length);
    base[length] = '\0';
    return true;
}

bool form_library_names(const char* argument, LibraryNames& names)
{
    char base[file_name_size];
    if (!form_base_name(argument, base)) {
        return false;
    }
    for (const LibraryKindRow& row : library_kinds) {
        form_file_name(names[row.kind].data, base, row.data_extension);
        form_file_name(names[row.kind].names, base, row.name_extension);
    }
    return true;
}

Outcome<FoundLibrary> open_library_files(const LibraryNames& names, ClipReader& reader)
{
    reader.start(nullptr, nullptr, reader.kind());  // the files closed, and no damage yet
    FoundLibrary found_library;

    // A data file that is there but cannot be opened (no file to read, or one the user may not read)
    // is passed over as a missing one is; when no data file opens, it is the one to name, with its
    // failure. A folder of the name is no data file at all, and a name that cannot be looked up
    // names nothing.
    const auto not_there = [](int error) {
        return error == ENOENT || error == ENOTDIR || error == EISDIR || error == ENAMETOOLONG;
    };
    Failure no_data_file;
    no_data_file.clip = ClipError::no_data_file;
    auto open_data_file = [&](const char* name) {
        std::string found;
        std::FILE* file = open_library_file(name, found);
        if (file != nullptr) {
            found_library.data_file = found;
        } else if (!not_there(errno) && no_data_file.file.empty()) {
            no_data_file.error = errno;
            no_data_file.file = name;
        } else if (no_data_file.file.empty()) {
            no_data_file.error = errno;  // the last failure told, as long as none was refused
        }
        return file;
    };
    std::FILE* data_file = nullptr;
    for (const LibraryKindRow& row : library_kinds) {
        if ((data_file = open_data_file(names[row.kind].data)) != nullptr) {
            found_library.kind = row.kind;
            break;
        }
    }
    if (data_file == nullptr) {
        return no_data_file;  // the refused file's failure, else the last open's
    }

    std::FILE* name_file = open_library_file(names[found_library.kind].names, found_library.name_file);
    if (name_file == nullptr) {
        Failure no_name_file = error_failure(found_library.name_file, errno);
        no_name_file.clip = ClipError::no_name_file;
        std::fclose(data_file);
        return no_name_file;
    }
    reader.start(data_file, name_file, found_library.kind);
    return found_library;
}
