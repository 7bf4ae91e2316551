// The libraries of a run of several: those named and those found in the folders named, each once
// however often and by whichever of its files it is named, and the folder each takes in the output
// folder.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "clip.h"
#include "library_identification.h"

// One library of a run of several: as typed or found, and where it goes.
struct RunLibrary {
    std::string argument;          // as typed, or the data file's path in a folder given
    std::optional<LibraryKind> kind;  // found in a folder: that data file's kind only
    std::string data_file;         // the data file that opens, or empty when none does
    std::string base;              // the data file's base name (the argument's when none opens)
    std::string folder;            // its folder's name in the output folder
    std::size_t section = 0;       // its part of the run's sheet
    bool left_out = false;         // it could not be read for the sheet, and was told of
    // Found in a folder by its content, its files without a library's extensions: its name file
    // and what the identification made of the two.
    std::string name_file;
    std::optional<LibraryIdentity> identity;
};

// A file's bytes as the identification reads them, read from the file when asked.
LibraryBytes file_bytes(const std::string& path);

bool is_folder(const std::string& path);

// The libraries the arguments name, in their order, each named library once, and each library of a
// folder named (its data files, in the order of their names, then those found by their content
// alone, likely or certain, whose files have no library's extension), with the folder each takes. False
// when a folder could not be read or holds no library (the user has been told); the others are
// there all the same.
bool gather_libraries(const std::vector<std::string>& arguments, std::vector<RunLibrary>& libraries);
