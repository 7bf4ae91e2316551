// artlib's reading of a library: every clip as it is stored, what lies beyond the named clips
// checked, what a stopped change left finished or undone first; and the names of a library's
// files as the user named its folder.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "clip.h"
#include "library_encoder.h"
#include "library_store.h"

// A library read whole: its clips as they are stored, its kind and files.
struct LibraryContents {
    LibraryKind kind = LibraryKind::DAT;
    LibraryInFolder place;
    std::string data_path;
    std::string names_path;
    std::vector<LibraryClip> clips;
    // Damage: empty when the library was read whole.
    std::string damage;
};

// Reads the library named by any of its files, every clip as it is stored; damage is told in
// library.damage ("clip 4: the data file ends inside a clip"), the clips before it kept. What a
// stopped change left is finished or undone first, under the caller's lock; a work folder that is
// not unmistakably this user's own is left alone, and ends the run when changing that library.
// Throws Trouble when the library cannot be opened.
LibraryContents read_library(const std::string& argument, bool changing);

// Reads a library held in memory, its data file's bytes and its name file's, of the kind given:
// every clip as read_library reads it, the same damage told. It lies in no folder: nothing is
// recovered, locked or written. data_name and names_name are the names it is told by.
LibraryContents read_library_in_memory(LibraryKind kind, std::span<const std::uint8_t> data,
                                       std::span<const std::uint8_t> names, const std::string& data_name,
                                       const std::string& names_name);

// Tells what recovery did to the library at place (named as the user named it), or why it could
// not. A work folder left alone is told; for a change of that library (changing) it ends the run.
void tell_recovery(const LibraryInFolder& place, const std::string& name, const Outcome<Recovery>& recovered,
                   bool changing);

// A file in a library's folder, named as the user named the folder ("" the folder itself).
std::string in_folder(const std::string& folder, const std::string& file);

// The last part of a path.
std::string leaf_of(const std::string& path);
