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
    const Outcome<FoundLibrary> found = open_library_files(names, library_reader);
    // Cleared on every opening, before the outcome is looked at, so that a name left by an earlier
    // failure is not reported for this one; run_artsplit takes an empty text to mean that it
    // should name the argument instead.
    refused_data_file[0] = '\0';
    if (found) {
        library_kind = found->kind;
        // Kinds without standard clips leave the geometry alone here; for SHP, read_clip_head
        // fills it in from the record's head.
        if (kind_row(library_kind).standard_clips) {
            clip_geometry = standard_clip_geometry;
        }
        errno = 0;
        return LibraryOpen::open;
    }
    const Failure& failure = found.failure();
    errno = failure.error;
    if (failure.clip == ClipError::no_name_file) {
        // snprintf cuts a name longer than the buffer and still ends it with a NUL.
        std::snprintf(missing_name_file, file_name_size, "%s", failure.file.c_str());
        return LibraryOpen::no_name_file;
    }
    std::snprintf(refused_data_file, file_name_size, "%s", failure.file.c_str());
    return LibraryOpen::no_data_file;
}

ClipRead read_clip_name(char* name)
{
    return library_reader.read_name(name);
}

ClipRead read_clip_head()
{
    return library_reader.read_head(clip_geometry);
}

// The row length comes from clip_geometry, so for SHP the head has to be read before the first
// row.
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
