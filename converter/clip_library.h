// The clip library's files: a data file of bitmaps (POG, DAT or SHP) and its name file (PNM, NAM or
// SDR), named and found as DOS finds them; ARTSPLIT reads its library through the one reader.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "clip.h"
#include "clip_reader.h"

// An argument may be any path the system takes: at most PATH_MAX - 1 characters. Its base name is as
// long at most, and the names formed from it have room for the extension too; one that comes out
// longer than the system takes is refused by the system when it is opened.
inline constexpr std::size_t max_path_length = PATH_MAX - 1;
inline constexpr std::size_t max_base_name_length = max_path_length;
inline constexpr std::size_t file_name_size = max_base_name_length + 4 + 1;  // ".DAT" and the NUL

// ARTSPLIT's own library: the geometry of the clip on show, the kind of library open, the files an
// opening could not open, and the data row just read.
extern ClipGeometry clip_geometry;
extern LibraryKind library_kind;
extern char missing_name_file[file_name_size];
extern char refused_data_file[file_name_size];
extern std::uint8_t data_row_buffer[data_row_buffer_size];

// The six file names formed from the library's base name.
struct LibraryNames {
    char dat[file_name_size];
    char shp[file_name_size];
    char pog[file_name_size];
    char sdr[file_name_size];
    char nam[file_name_size];
    char pnm[file_name_size];
};

// Cuts the extension off the argument: at the first "." of its last part (after the last "/") that
// follows a character other than "." in that part; the folders before it are kept whole. Returns
// false when the base name is longer than max_base_name_length (nothing is formed then).
bool form_base_name(const char* argument, char (&base)[file_name_size]);

// Forms the six file names from the argument. Returns false when its base name is too long.
bool form_library_names(const char* argument, LibraryNames& names);

enum class LibraryOpen {
    open,          // both files open; library_kind tells which pair
    no_data_file,  // none of the three data files opened; errno holds the SHP open's failure, or,
                   // when one of them was there but could not be opened (no file to read, as a FIFO
                   // or a socket, or one the user may not read), the failure of the first such one,
                   // which refused_data_file names
    no_name_file,  // the data file opened but its name file did not; see missing_name_file
};

// Opens the data file (POG, then DAT, then SHP) and its name file, and hands both to reader, at the
// first clip. Files are found whatever the case of their letters; a file named exactly as asked wins
// over one that differs only in case.
LibraryOpen open_library_files(const LibraryNames& names, ClipReader& reader);

// ARTSPLIT's library: opens it in the program's one reader, with library_kind and clip_geometry set.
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
