// Telling a clip library by its content: a data file of each kind of the table (library_kinds.h)
// and its name file, from their bytes, whatever they are called. The extension is a hint and never
// the only proof. No file system: the bytes come in a span or through a callback, so that a file
// inside an archive or a disk image, or one the page was given, is told the same way.
//
// The rules:
// - A name file reads as names when it holds at least one 16-byte record and every record's name
//   (its bytes up to the first NUL) is printable in the PC's code page (no byte below 0x20 nor
//   0x7F), at least one name holds more than blanks, and at least three quarters of all the names' bytes
//   are printable ASCII. Its padding
//   is plain when after each name there are only NULs (or only blanks); other bytes there, an empty
//   name or a last record cut short are odd.
// - Data file of a kind with the clips' count in its head (POG): whole when its size is the head and
//   that many 572-byte records, and after them at most the kind's filler bytes.
// - Data file of a kind of standard records without a count (DAT): whole when it is a whole number
//   of 572-byte records, with less than a record of filler bytes after them.
// - Data file of a kind with record heads (SHP): whole when its records chain from the start, each
//   head within the kind's limits, up to the end of the file or to zeros that run to its end.
// - A data file of nothing but text (tabs, line ends and printable ASCII) is no library of any kind.
// - A data file that does not fit whole is a damaged library only where it has the kind's extension
//   and a name file that reads as names vouches for it: its count is the head's (POG), the whole
//   records' or one more (DAT), or more than the clips that chain (SHP).
//
// The confidence:
// - certain: the data file fits whole, the name file reads as names with plain padding and names as
//   many clips as the data file holds, and the data file proves its kind by its own structure (a
//   head's count, record heads) or has the kind's extension;
// - likely: a library, but damaged, padded oddly, with counts that differ, or a DAT known by its
//   size and names alone under another extension (its names plainly padded and as many as its
//   records);
// - unlikely: the data file fits but no name file vouches for it (none, one that does not read as
//   names, or, for a DAT known by its size alone, one padded oddly or naming another count): not to
//   be opened as a library;
// - none: no kind fits.
// Where several name files pair with a data file, the most confident wins, then a whole library over
// a damaged one, then the kind's name extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "clip.h"

// A file's bytes, as a span or through a callback that reads count bytes at offset into a buffer
// and returns how many it read (fewer only at the end, or on an error).
class LibraryBytes {
public:
    using Reader = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

    LibraryBytes() = default;
    LibraryBytes(std::span<const std::uint8_t> bytes);
    LibraryBytes(std::uint64_t size, Reader reader);

    std::uint64_t size() const { return size_; }
    // Up to count bytes from offset; fewer at the end of the file.
    std::vector<std::uint8_t> read(std::uint64_t offset, std::size_t count) const;

private:
    std::uint64_t size_ = 0;
    Reader reader_;
};

enum class IdentityConfidence { none, unlikely, likely, certain };

// The word for a confidence: "certain", "likely", "unlikely", "none".
const char* confidence_word(IdentityConfidence confidence);

struct LibraryIdentity {
    std::optional<LibraryKind> kind;  // none: no kind fits
    std::size_t clips = 0;            // the clips that read whole
    bool whole = false;
    std::string damage;               // what is wrong or odd, or why it is not certain; empty when certain
    IdentityConfidence confidence = IdentityConfidence::none;

    // Whether it may be opened and drawn as a library.
    bool is_library() const { return confidence >= IdentityConfidence::likely; }
};

// Identifies a data file and its name file (empty bytes for none). extension is the data file's
// extension, with or without its dot, in any case: a hint that picks the kind where several fit
// alike and raises a DAT to certain.
LibraryIdentity identify_library(const LibraryBytes& data, const LibraryBytes& names, std::string_view extension);

// One file of a folder (or of an archive), by its name within it.
struct FolderFile {
    std::string leaf;
    LibraryBytes bytes;
};

// A library found among files: its data file and name file (indexes into the files) and what it is.
struct LibraryByContent {
    std::size_t data = 0;
    std::size_t names = 0;
    LibraryIdentity identity;
};

// The libraries among files, by content. Each file is tried as a data file with each other file of
// the same stem (its name up to the last dot, whatever the case) as its name file; the partner is
// the one that gives the most confidence, where two give the same, the one that makes a whole
// library, then the one with the kind's name extension, then the first by name. A file taken as a library's data or name file is taken for
// no other library. Only libraries that are likely or certain are given, in the order of their data
// files' names.
std::vector<LibraryByContent> find_libraries_by_content(const std::vector<FolderFile>& files);
