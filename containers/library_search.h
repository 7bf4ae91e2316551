// The clip libraries inside a container: an archive (archive_entries.h) or a disk image (FAT12 or
// FAT16, diskimage/), at any depth (a ZIP in a disk image, an image in a ZIP), each found by its
// content (library_identification.h), with where it was found. One read of the container: what is
// read is held in memory only as long as it may be a library's file or another container.
//
// Everything inside is outside input: the names of a library's place are kept as they were read and
// flagged when they are not safe to make a file or folder from; a loop, a bomb or a damaged entry is
// bounded and told, and the rest is searched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive_entries.h"
#include "library_identification.h"

// One file of a library found inside a container, held in memory.
struct ContainedFile {
    std::string leaf;  // its name in its folder, as read ("GRLIB1.DAT")
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// A library found inside a container.
struct ContainedLibrary {
    // The names between the container and the library's files, as read, the inner containers among
    // them: {"ART"} for ART/GRLIB1.DAT of a disk image, {"CLIPS.ZIP", "ART"} for a ZIP on it.
    std::vector<std::string> folders;
    // False when a name of its place, or a leaf, holds a '/', a '\', a control byte, is empty, "."
    // or "..": shown as it is, but no output file or folder may be named after it as it stands.
    bool safe_place = true;
    ContainedFile data;
    ContainedFile names;
    LibraryIdentity identity;  // likely or certain
};

struct ContainerSearch {
    bool is_container = false;  // false: the bytes are neither an archive nor a disk image
    std::string format;         // "ZIP", "LHA", "FAT12 disk image", ...
    std::vector<ContainedLibrary> libraries;  // in the order of their places
    std::vector<ContainerProblem> problems;   // each place relative to the container, '/' between parts
};

// How far a search goes at most.
struct SearchLimits {
    int depth = 4;                                   // containers within containers
    std::size_t entries = 100000;                    // entries and files looked at in all
    std::uint64_t entry_bytes = 256ull << 20;        // the largest file taken, a container inside one
    std::uint64_t total_bytes = 2ull << 30;          // bytes unpacked in all
};

// Whether bytes are an archive or a disk image that the search reads, from their first bytes.
bool looks_like_container(std::span<const std::uint8_t> bytes);

// Searches a container held in memory (the page hands its file so).
ContainerSearch search_container(std::span<const std::uint8_t> bytes, const SearchLimits& limits = {});

// Searches a container on disk, mapped rather than read into memory. is_container false for a file
// that is no container; a file that cannot be read is a problem of the container itself.
ContainerSearch search_container_file(const std::string& path, const SearchLimits& limits = {});
