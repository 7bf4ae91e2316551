// The one walk over an archive's entries that both readers of archives take: every limit, every
// problem told and what is counted are here; a reader gives only its entries and their bytes, in the
// calls of its own libarchive (the native one, or the page's compiled to WebAssembly).
#pragma once

#include "archive_entries.h"

#include <cstddef>
#include <span>
#include <string>
#include <utility>

// An archive's entries as a reader steps through them.
class ArchiveEntrySource {
public:
    enum class HeaderStep {
        entry,              // the entry that follows
        end,                // no more entries
        unreadable_header,  // a header that cannot be read, but reading goes on: no entry, but it
                            // counts among the entries looked at, and the walk ends at their limit
        unreadable_name,    // an entry whose name cannot be read: it is left, and reading goes on
        fatal,              // the archive cannot be read on
    };
    struct Header {
        Header(HeaderStep its_step, ArchiveEntry its_entry = {}, bool with_warning = false)
            : step(its_step), entry(std::move(its_entry)), warned(with_warning) {}
        HeaderStep step;
        ArchiveEntry entry;  // the entry's, with step entry
        bool warned;         // the reader has a warning on the entry (words tells it)
    };
    enum class DataStep {
        got,     // some bytes of the entry's data
        end,     // the end of the entry's data
        failed,  // the entry's data cannot be read; the next entry can be
        fatal,   // neither the entry's data nor the archive can be read on
    };
    struct Data {
        Data(DataStep its_step, std::size_t bytes = 0) : step(its_step), got(bytes) {}
        DataStep step;
        std::size_t got;  // with step got: bytes put at the start of into, 1 or more
    };

    // Steps to the next header.
    virtual Header next_header() = 0;
    // Whether the entry last stepped to is encrypted.
    virtual bool encrypted() = 0;
    // Reads the next bytes of the entry last stepped to, into.size() of them at the most.
    virtual Data read_data(std::span<std::uint8_t> into) = 0;
    // The reader's own words on its last failure or warning; empty when it has none.
    virtual std::string words() = 0;

protected:
    ArchiveEntrySource() = default;
    ~ArchiveEntrySource() = default;
    ArchiveEntrySource(const ArchiveEntrySource&) = default;
    ArchiveEntrySource& operator=(const ArchiveEntrySource&) = default;
};

// Walks the source's entries within the limits, handing each regular file read whole to take, and
// adds to the listing what went wrong or was left, the entries looked at and the bytes unpacked.
// Whether the bytes are an archive, and its format, are the reader's to tell before.
void walk_archive(ArchiveEntrySource& source, const ArchiveLimits& limits, const TakeArchiveFile& take,
                  ArchiveListing& listing);
