// Putting a library's two files in place together. A library is a data file and a name file that
// must agree, and no one step renames two files, so a library is stored in steps that leave it, at
// any failure and after any stop, as it was or whole in its new form:
// Every signal that can be held back is held from step 1 to the end, and takes effect only then.
//  1. a work folder of the library's own (work_folder_name) is made beside it, mode 0700;
//  2. both new files are written whole into it and forced onto the disk; the old data file is
//     linked into it as well, to be put back should the second rename fail;
//  3. a mark "ready" is made in it and forced onto the disk: from here on both new files are whole;
//  4. the new data file is renamed over the old one, then the new name file over its old one; should
//     the second fail, the new data file goes back into the work folder and the old one is put back;
//  5. the work folder is emptied, the mark last, and removed.
// A failure before 4 leaves the old library as it was and removes the work folder, the mark first.
// A stop that no program can hold back (SIGKILL, a crash, power lost) after 3 leaves the work
// folder with its mark: recover_library, which artlib runs before it looks at a library, finishes
// the renames. A work folder without the mark is only removed. Only a work folder that this user
// made is touched: another user's, or one holding what a store never puts there, is left as it is.
//
// Commands on one library take turns, so that none ever takes a running command's work folder for
// a stopped one's: each holds its library's folder locked (FolderLocks) from before its first look
// at the library to after its last rename.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "outcome.h"

// The library whose two files are data_leaf and names_leaf (plain names) in folder.
struct LibraryInFolder {
    std::string folder;  // "." for the current folder
    std::string data_leaf;
    std::string names_leaf;
};

// Splits a path into its folder (the part before the last slash, "." where there is none) and leaf.
void split_path(const std::string& path, std::string& folder, std::string& leaf);

// The name of the work folder of the library whose data file is data_leaf: ".DATAFILE.artlib", or,
// where that would be longer than a file name may be, the data file's name cut short and followed
// by a hash of the whole name, so that it always fits and each data file has its own.
std::string work_folder_name(const std::string& data_leaf);

// Locks on folders, held while the object lives. flock on the folder itself: no lock file is made
// or left behind, and a folder that may be read but not written (where check still works) is
// locked all the same; a folder that may not be read cannot be locked.
class FolderLocks {
public:
    FolderLocks() = default;
    ~FolderLocks();
    FolderLocks(const FolderLocks&) = delete;
    FolderLocks& operator=(const FolderLocks&) = delete;

    // Locks the folders, each once however it is named, in an order that every caller keeps, so
    // that two commands on the same two folders never wait for each other. Where another holds one,
    // waiting(i) is called with that folder's index before waiting for it. On a failure (its file
    // names folders[i] then, its errno says why) none is held.
    Outcome<void> lock(const std::vector<std::string>& folders, const std::function<void(std::size_t)>& waiting);

private:
    std::vector<int> descriptors_;
};

enum class Recovered {
    nothing,     // no work folder
    finished,    // the mark was there: the library is in its new form
    undone,      // no mark: the library is as it was
    emptied,     // an empty work folder (made before a file, or emptied after the renames)
    left_alone,  // not this user's own work folder, or holding what a store never puts there
};

// What a recovery did, or why it left the work folder alone.
struct Recovery {
    Recovered what = Recovered::nothing;
    std::string file;  // left_alone: the file in the folder concerned ("" the folder)
    std::string told;  // what was done, or why not, in words
};

// Finishes or undoes what a stopped store left of the library (see above), under the caller's lock.
// Fails where the work folder is this user's but finishing or removing it failed: the failure's file
// is the one in the folder concerned ("" the folder), its errno says why.
Outcome<Recovery> recover_library(const LibraryInFolder& place);

// Stores the library's two files. With must_be_new, either file already there is refused (EEXIST).
// A symbolic link or anything but a regular file in either name's place is refused and left as it is.
// A replaced file keeps its permissions, and its owner and group where this user may give them;
// a new one has those that creating a file gives. A failure's file is the one in the folder that it
// concerns ("" the folder itself); its errno says why, or its detail where a refusal does
// ("a symbolic link is in the way; ...").
Outcome<void> store_library(const LibraryInFolder& place, const std::vector<std::uint8_t>& data,
                            const std::vector<std::uint8_t>& names, bool must_be_new);
