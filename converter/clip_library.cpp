// ARTSPLIT's library: opened by the library finder, and read record by record through the clip
// library's reader into ARTSPLIT's program-wide state.
#include "clip_library.h"

#include <cerrno>
#include <cstdio>

#include "library_kinds.h"

ClipGeometry clip_geometry = standard_clip_geometry;
LibraryKind library_kind = LibraryKind::DAT;
char missing_name_file[file_name_size] = "";
char refused_data_file[file_name_size] = "";
std::uint8_t data_row_buffer[data_row_buffer_size];

namespace {

// The library open in ARTSPLIT.
ClipReader library_reader;

}  // namespace

const char* library_damage()
{
    return library_reader.damage().c_str();
}

LibraryOpen open_clip_library(const LibraryNames& names)
{
    const LibraryOpening opening = open_library_files(names, library_reader);
    refused_data_file[0] = '\0';
    switch (opening.outcome) {
    case LibraryOpen::open:
        library_kind = opening.kind;
        if (kind_row(library_kind).standard_clips) {
            clip_geometry = standard_clip_geometry;
        }
        break;
    case LibraryOpen::no_data_file:
        std::snprintf(refused_data_file, file_name_size, "%s", opening.refused_data_file.c_str());
        break;
    case LibraryOpen::no_name_file:
        std::snprintf(missing_name_file, file_name_size, "%s", opening.name_file.c_str());
        break;
    }
    errno = opening.error;
    return opening.outcome;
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
