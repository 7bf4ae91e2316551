// artlib check's report of a library read, and the check of every library inside an archive or a
// disk image, which artlib reads and never writes.
#pragma once

#include <optional>
#include <string>

#include "library_reading.h"

// What check and convert say of a library that holds no clip: ARTSPLIT and artexport refuse one.
inline constexpr char no_clip_text[] = "the library holds no clip, and a library of no clip opens in no program";

// Tells what check found of a library read (its damage, or its kind and clips when whole), by its
// data file's name, and gives check's exit code for it.
int report_checked_library(const LibraryContents& library);

// Checks every library inside the archive or disk image at path, read-only and from memory, and
// gives check's exit code: 0 when each is whole and nothing inside was damaged, artlib_trouble
// otherwise, and for a container that holds no library. Nothing when path is no container.
std::optional<int> check_container(const std::string& path);

// Whether path is a file that names no library by its extension and is no container: one that check
// cannot take (and not the base name of a library beside it) when no library of its base name opens.
bool is_neither_library_nor_container(const std::string& path);

// Throws Trouble when path is an archive or a disk image, inside which no command changes a library.
void refuse_container(const std::string& path);
