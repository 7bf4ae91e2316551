// ARTSPLIT's library: the one library open in the program, found by the library finder and read
// record by record through the clip library's reader, over ARTSPLIT's program-wide state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "clip.h"
#include "clip_reader.h"
#include "library_finder.h"

// ARTSPLIT's own library: the geometry of the clip on show, the kind of library open, the files an
// opening could not open, and the data row just read.
extern ClipGeometry clip_geometry;
extern LibraryKind library_kind;
extern char missing_name_file[file_name_size];
extern char refused_data_file[file_name_size];
extern std::uint8_t data_row_buffer[data_row_buffer_size];

// What opening ARTSPLIT's library came to.
enum class LibraryOpen {
    open,          // both files open
    no_data_file,  // none of the data files opened
    no_name_file,  // the data file opened but its name file did not
};

// ARTSPLIT's library: opens it in the program's one reader (see open_library_files), with
// library_kind and clip_geometry set. When it fails, errno holds the failure, and refused_data_file
// (no_data_file: the data file that was there but could not be opened, or empty) or
// missing_name_file (no_name_file) names the file.
LibraryOpen open_clip_library(const LibraryNames& names);

// What was wrong with the library when a read gave ClipRead::damaged, for the user.
const char* library_damage();

// The steps of ClipReader on the library open in ARTSPLIT, over its program-wide state:
// reads the next name record into name (clip_name_size bytes) and trims it;
ClipRead read_clip_name(char* name);
// SHP only: reads the record head into clip_geometry (see ClipReader::read_head);
ClipRead read_clip_head();
// reads the next data_row_bytes bytes of the data file into data_row_buffer;
ClipRead read_clip_row();
// SHP only: reads the byte that ends the record.
ClipRead read_clip_tail();

void close_clip_library();
