// Putting a library's two files in place together. A library is a data file and a name file that
// must agree, and no one step renames two files, so a library is stored in steps that leave it, at
// any failure and after any stop, as it was or whole in its new form:
// Every signal that can be held back is held from step 1 to the end, and takes effect only then.
//  1. a work folder of the library's own, ".DATAFILE.artlib", is made beside it (mode 0700);
//  2. both new files are written whole into it and forced onto the disk; the old ones are linked
//     into it as well, to be put back should the second rename fail;
//  3. a mark "ready" is made in it and forced onto the disk: from here on both new files are whole;
//  4. the new data file is renamed over the old one, then the new name file over its old one; should
//     the second fail, the new data file goes back into the work folder and the old one is put back;
//  5. the work folder is emptied and removed.
// A failure before 4 leaves the old library as it was and removes the work folder. A stop that no
// program can hold back (SIGKILL, a crash, power lost) during 4 leaves the work folder with its mark:
// recover_library, which artlib runs before it opens a library, finishes the renames. A work folder
// without the mark is only removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct StoreOutcome {
    bool stored = true;
    std::string file;  // the file that the failure concerns
    std::string why;   // in words: "No space left on device", "a symbolic link is in the way; ..."
};

// The library whose two files are data_leaf and names_leaf (plain names) in folder.
struct LibraryPlace {
    std::string folder;  // "." for the current folder
    std::string data_leaf;
    std::string names_leaf;
};

// Splits a path into its folder (the part before the last slash, "." where there is none) and leaf.
void split_path(const std::string& path, std::string& folder, std::string& leaf);

// Finishes or undoes what a stopped store left of the library (see above). Tells what it did in
// done ("" when there was nothing to do).
StoreOutcome recover_library(const LibraryPlace& place, std::string& done);

// Stores the library's two files. With must_be_new, either file already there is refused (EEXIST).
// A symbolic link or anything but a regular file in either name's place is refused and left as it is.
// A replaced file keeps its permissions; a new one has those that creating a file gives.
StoreOutcome store_library(const LibraryPlace& place, const std::vector<std::uint8_t>& data,
                           const std::vector<std::uint8_t>& names, bool must_be_new);
