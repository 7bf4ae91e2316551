// Reading the entries of an archive (ZIP, LZH, 7z, CAB, RAR, tar, ISO 9660, ...). Natively through
// libarchive, in a module of its own (archive_entries_native.cpp, loaded by
// archive_entries_loaded.cpp); in the page through libarchive compiled to WebAssembly,
// reached from JavaScript (archive_entries_web.cpp). Both give the same entries, so that the
// search above them is one.
//
// An archive is outside input: an entry's path is kept as it is read, whatever it holds ("..",
// a leading "/", a "\"), and no caller may make a file from it unchecked; the bytes read are
// bounded by the limits, however large the entries claim or turn out to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Damage or a limit met inside a container: where (the entry's or file's place, empty for the
// container itself) and what.
struct ContainerProblem {
    std::string place;
    std::string what;
};

enum class ArchiveEntryType { file, folder, link, other };

// An entry as its header tells.
struct ArchiveEntry {
    std::string path;            // as the archive names it, '/' between its parts
    ArchiveEntryType type = ArchiveEntryType::other;
    std::uint64_t size = 0;      // as the header tells; 0 when it does not
};

// How much of an archive is read at most.
struct ArchiveLimits {
    std::size_t entries = 0;          // entries looked at; the rest is told and left
    std::uint64_t entry_bytes = 0;    // bytes kept of one entry; a larger one is told and left
    std::uint64_t total_bytes = 0;    // bytes unpacked in all; beyond them the rest is told and left
};

// An entry whose bytes were read whole.
struct ArchiveFile {
    ArchiveEntry entry;
    std::vector<std::uint8_t> bytes;
};

struct ArchiveListing {
    bool is_archive = false;        // false: the bytes are no archive that the reader knows
    std::string format;             // the reader's name for the archive's format ("ZIP", "LHA", ...)
    std::vector<ContainerProblem> problems;  // damaged entries, limits met; the rest is read
    std::size_t entries_seen = 0;           // entries looked at, of the limit's
    std::uint64_t bytes_unpacked = 0;       // bytes read of entries' data, of the limit's
};

// Takes each regular file of the archive, in the archive's order, as soon as its bytes are read
// whole; the taker keeps what it wants of them, so that no more than one entry is held at a time.
using TakeArchiveFile = std::function<void(ArchiveFile&& file)>;

// Reads an archive held in memory. Natively through the archive module, loaded on the first call:
// where it cannot be loaded, every archive is one whose entries cannot be read, and its problem says
// why.
ArchiveListing read_archive(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits,
                            const TakeArchiveFile& take);

// The archive module of the native programs and its entry, which reads an archive as read_archive.
inline constexpr char archive_module_file[] = "artsplit-archive.so";
inline constexpr char archive_module_entry[] = "artsplit_read_archive_v1";
using ArchiveModuleRead = void (*)(const std::uint8_t* bytes, std::size_t size, const ArchiveLimits* limits,
                                   const TakeArchiveFile* take, ArchiveListing* listing);
