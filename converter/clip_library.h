// The clip library: a data file of bitmaps (POG, DAT or SHP) and its name file (PNM, NAM or SDR).
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t file_name_size = 82;     // 81 characters and the NUL
inline constexpr std::size_t max_base_name_length = 77;  // leaves room for ".DAT"
inline constexpr std::size_t name_record_size = 16;
inline constexpr std::size_t clip_name_size = name_record_size + 1;
inline constexpr std::size_t data_row_buffer_size = 12;
inline constexpr std::size_t pog_head_size = 10;
inline constexpr std::size_t shp_head_size = 4;

enum class LibraryKind { POG, DAT, SHP };

struct ClipGeometry {
    std::int16_t data_row_bytes;
    std::int16_t rows;
    std::int16_t image_row_bytes;
    std::int16_t screen_column;
};

// The standard 88 x 52 clip of POG and DAT libraries.
inline constexpr ClipGeometry standard_clip_geometry{11, 52, 22, 29};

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
    no_data_file,  // none of the three data files opened; errno holds the SHP open's failure, or
                   // error_not_regular_file when one of them was there but is no file to read
                   // (a FIFO, a socket): refused_data_file names the first such one
    no_name_file,  // the data file opened but its name file did not; see missing_name_file
};

// Opens the data file (POG, then DAT, then SHP) and its name file. Files are found whatever the
// case of their letters; a file named exactly as asked wins over one that differs only in case.
LibraryOpen open_clip_library(const LibraryNames& names);

// The outcome of each read of a clip.
enum class ClipRead {
    ok,
    end,      // the end of a file: the library starts over
    damaged,  // a record cut short, a head that cannot be a clip, or a read error: see library_damage
};

// What was wrong with the library when a read gave ClipRead::damaged, for the user.
const char* library_damage();

// Reads the next name record into name (clip_name_size bytes) and trims it.
ClipRead read_clip_name(char* name);
// SHP only: reads the record head and sets clip_geometry. Other kinds read nothing and return ok.
// Zero bytes where a head belongs, with nothing but zeros after them, are the padding that fills the
// data file to a whole disk record: the end of the library. A head whose data row bytes lie outside
// 1 to 12, or whose rows or width are negative, is damage and leaves clip_geometry as it was.
ClipRead read_clip_head();
// Reads the next data_row_bytes bytes of the data file into data_row_buffer.
ClipRead read_clip_row();
// SHP only: reads the byte that ends the record. Other kinds read nothing and return ok.
ClipRead read_clip_tail();

void close_clip_library();
