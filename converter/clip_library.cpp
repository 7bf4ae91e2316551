// The clip library's files: forms the six file names, opens the data file and its name file as DOS
// finds them, and reads ARTSPLIT's library record by record through the clip library's reader.
#include "clip_library.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dos_files.h"

ClipGeometry clip_geometry = standard_clip_geometry;
LibraryKind library_kind = LibraryKind::DAT;
char missing_name_file[file_name_size] = "";
char refused_data_file[file_name_size] = "";
std::uint8_t data_row_buffer[data_row_buffer_size];

namespace {

// The library open in ARTSPLIT.
ClipReader library_reader;

// Opens a library file as DOS would find it. errno holds the failure of this open when it fails.
std::FILE* open_library_file(const char* name)
{
    const std::string found = find_any_case(name);
    return open_for_reading(found.c_str());
}

// "%s.EXT" with the base name in the place of %s; the base name is at most max_base_name_length.
void form_file_name(char (&name)[file_name_size], const char* base, const char* extension)
{
    const std::size_t base_length = std::min(std::strlen(base), max_base_name_length);
    const std::size_t extension_length = std::strlen(extension);
    std::memcpy(name, base, base_length);
    std::memcpy(name + base_length, extension, extension_length);
    name[base_length + extension_length] = '\0';
}

}  // namespace

const char* library_damage()
{
    return library_reader.damage().c_str();
}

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
    form_file_name(names.dat, base, ".DAT");
    form_file_name(names.shp, base, ".SHP");
    form_file_name(names.pog, base, ".POG");
    form_file_name(names.sdr, base, ".SDR");
    form_file_name(names.nam, base, ".NAM");
    form_file_name(names.pnm, base, ".PNM");
    return true;
}

LibraryOpen open_library_files(const LibraryNames& names, ClipReader& reader)
{
    reader.start(nullptr, nullptr, reader.kind());  // the files closed, and no damage yet
    refused_data_file[0] = '\0';

    // A data file that is there but cannot be opened (no file to read, or one the user may not read)
    // is passed over as a missing one is; when no data file opens, it is the one to name, with its
    // failure. A folder of the name is no data file at all, and a name that cannot be looked up
    // names nothing.
    int refusal = 0;
    const auto not_there = [](int error) {
        return error == ENOENT || error == ENOTDIR || error == EISDIR || error == ENAMETOOLONG;
    };
    auto open_data_file = [&](const char* name) {
        std::FILE* file = open_library_file(name);
        if (file == nullptr && !not_there(errno) && refused_data_file[0] == '\0') {
            refusal = errno;
            std::snprintf(refused_data_file, file_name_size, "%s", name);
        }
        return file;
    };
    std::FILE* data_file = nullptr;
    LibraryKind kind = LibraryKind::DAT;
    const char* name_file_name = nullptr;
    if ((data_file = open_data_file(names.pog)) != nullptr) {
        kind = LibraryKind::POG;
        name_file_name = names.pnm;
    } else if ((data_file = open_data_file(names.dat)) != nullptr) {
        kind = LibraryKind::DAT;
        name_file_name = names.nam;
    } else if ((data_file = open_data_file(names.shp)) != nullptr) {
        kind = LibraryKind::SHP;
        name_file_name = names.sdr;
    } else if (refused_data_file[0] != '\0') {
        errno = refusal;
        return LibraryOpen::no_data_file;
    } else {
        return LibraryOpen::no_data_file;  // errno still holds the failed SHP open
    }

    std::FILE* name_file = open_library_file(name_file_name);
    if (name_file == nullptr) {
        const int failure = errno;
        std::snprintf(missing_name_file, file_name_size, "%s", name_file_name);
        std::fclose(data_file);
        errno = failure;
        return LibraryOpen::no_name_file;
    }
    reader.start(data_file, name_file, kind);
    return LibraryOpen::open;
}

LibraryOpen open_clip_library(const LibraryNames& names)
{
    const LibraryOpen opened = open_library_files(names, library_reader);
    if (opened == LibraryOpen::open) {
        library_kind = library_reader.kind();
        if (library_kind != LibraryKind::SHP) {
            clip_geometry = standard_clip_geometry;
        }
    }
    return opened;
}

ClipRead read_clip_name(char* name)
{
    return library_reader.read_name(name);
}

ClipRead read_clip_head()
{
    return library_reader.read_head(clip_geometry);
}

ClipRead read_clip_row()
{
    return library_reader.read_row(clip_geometry, data_row_buffer);
}

ClipRead read_clip_tail()
{
    return library_reader.read_tail();
}

void close_clip_library()
{
    library_reader.close();
}
