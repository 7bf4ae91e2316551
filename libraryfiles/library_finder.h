// Finding a clip library's files: a data file of bitmaps and its name file, of each kind of the
// table (library_kinds.h), named and found as DOS finds them, and opened in a reader of the clip
// library.
#pragma once

#include <climits>
#include <cstddef>
#include <string>

#include "clip.h"
#include "clip_error.h"
#include "clip_reader.h"
#include "library_kinds.h"
#include "outcome.h"

// An argument may be any path the system takes: at most PATH_MAX - 1 characters. Its base name is as
// long at most, and the names formed from it have room for the extension too; one that comes out
// longer than the system takes is refused by the system when it is opened.
inline constexpr std::size_t max_path_length = PATH_MAX - 1;
inline constexpr std::size_t max_base_name_length = max_path_length;
inline constexpr std::size_t file_name_size = max_base_name_length + 4 + 1;  // ".DAT" and the NUL

// The two file names of one kind formed from the library's base name; a name left empty is not
// looked for.
struct KindFileNames {
    char data[file_name_size];
    char names[file_name_size];
};

// The file names of every kind formed from the library's base name, by LibraryKind.
struct LibraryNames {
    KindFileNames kinds[library_kind_count];

    KindFileNames& operator[](LibraryKind kind) { return kinds[static_cast<std::size_t>(kind)]; }
    const KindFileNames& operator[](LibraryKind kind) const { return kinds[static_cast<std::size_t>(kind)]; }
    // Empties the other kinds' data file names, so that only the one of that kind is opened.
    void keep_only_data_file(LibraryKind kind)
    {
        for (const LibraryKindRow& row : library_kinds) {
            if (row.kind != kind) {
                (*this)[row.kind].data[0] = '\0';
            }
        }
    }
};

// Cuts the extension off the argument: at the first "." of its last part (after the last "/") that
// follows a character other than "." in that part; the folders before it are kept whole. Returns
// false when the base name is longer than max_base_name_length (nothing is formed then).
bool form_base_name(const char* argument, char (&base)[file_name_size]);

// Forms the file names of every kind from the argument. Returns false when its base name is too long.
bool form_library_names(const char* argument, LibraryNames& names);

// A library's two files as they were found and opened, and its kind.
struct FoundLibrary {
    LibraryKind kind = LibraryKind::DAT;
    std::string data_file;
    std::string name_file;
};

// Opens the data file (of each kind in the table's order: POG, then DAT, then SHP) and its name file, and hands both to reader, at the
// first clip. Files are found whatever the case of their letters; a file named exactly as asked wins
// over one that differs only in case. A name left empty is not looked for. The reader is left closed
// when the opening fails, and the failure says why, with the failure of the open that failed as its
// errno (or error_not_regular_file):
// - ClipError::no_data_file: no data file opened. Its file is the first data file that was there
//   but could not be opened (no file to read, as a FIFO or a socket, or one the user may not read),
//   with that open's failure; else empty, with the last data file's failure (SHP's).
// - ClipError::no_name_file: the data file opened but its name file did not. Its file is the name
//   file as it was formed (not found).
Outcome<FoundLibrary> open_library_files(const LibraryNames& names, ClipReader& reader);
