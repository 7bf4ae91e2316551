// The one walk over an archive's entries, with its limits and its problems' words.
#include "archive_walk.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

// Bytes asked of the reader at a time: an entry is never read in one piece of the size it claims.
constexpr std::size_t block_bytes = 64 * 1024;

std::string bytes_text(std::uint64_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// The words are the source's latest, so this has to be called right after the step that failed,
// before another call can replace them.
std::string words_or(ArchiveEntrySource& source, const char* otherwise)
{
    std::string words = source.words();
    return words.empty() ? std::string(otherwise) : words;
}

}  // namespace

// Steps through the headers until the end, a fatal failure or a limit. A regular file's bytes are
// gathered in blocks and handed to take only when its end was reached; anything left out is told
// in listing.problems. A failure of one entry moves on to the next.
void walk_archive(ArchiveEntrySource& source, const ArchiveLimits& limits, const TakeArchiveFile& take,
                  ArchiveListing& listing)
{
    using HeaderStep = ArchiveEntrySource::HeaderStep;
    using DataStep = ArchiveEntrySource::DataStep;
    const auto tell = [&](const std::string& place, std::string what) {
        listing.problems.push_back({place, std::move(what)});
    };

    std::size_t entries = 0;
    std::uint64_t total = 0;
    std::string last_path;  // where a failure between entries happened: after this one
    const auto after_last = [&] { return std::string(last_path.empty() ? "" : " (after this entry)"); };
    // One buffer serves every entry; the bytes kept are copied out of it into the file.
    std::vector<std::uint8_t> block(block_bytes);
    for (;;) {
        ArchiveEntrySource::Header header = source.next_header();
        if (header.step == HeaderStep::end) {
            break;
        }
        if (header.step == HeaderStep::fatal) {
            tell(last_path, words_or(source, "the archive cannot be read on") + after_last());
            break;
        }
        if (header.step == HeaderStep::unreadable_header) {
            tell(last_path, words_or(source, "an entry's header cannot be read"));
            // Failed headers count too, so a source that gives nothing but these still comes to an
            // end.
            if (++entries >= limits.entries) {
                break;
            }
            continue;
        }
        // Checked only once another header has come: with a limit of 3, an archive of exactly 3
        // entries meets its end first and no problem is told.
        if (entries >= limits.entries) {
            tell("", "more than " + std::to_string(limits.entries) + " entries; the rest is left");
            break;
        }
        ++entries;
        if (header.step == HeaderStep::unreadable_name) {
            tell(last_path, "an entry's name cannot be read" + after_last());
            continue;
        }
        ArchiveFile file;
        file.entry = std::move(header.entry);
        last_path = file.entry.path;
        if (header.warned) {
            tell(file.entry.path, words_or(source, "a warning"));
        }
        if (file.entry.type != ArchiveEntryType::file) {
            continue;
        }
        if (source.encrypted()) {
            tell(file.entry.path, "encrypted; left");
            continue;
        }
        // A first sieve on the claimed size alone. A header that tells no size gives 0 and passes,
        // so the loop below counts the real bytes.
        if (file.entry.size > limits.entry_bytes) {
            tell(file.entry.path, "its header tells " + bytes_text(file.entry.size) + ", more than the limit of " +
                                      bytes_text(limits.entry_bytes) + "; left");
            continue;
        }
        if (total >= limits.total_bytes) {
            tell(file.entry.path, "the limit of " + bytes_text(limits.total_bytes) + " unpacked is reached; the rest is left");
            break;
        }
        // The data in blocks, up to one byte past the entry's limit and to the total's.
        const std::uint64_t keep_at_most = std::max(limits.entry_bytes, limits.entry_bytes + 1);
        bool whole = true;
        bool stop = false;
        for (;;) {
            // Neither subtraction can wrap, as no block adds more than this room. With an entry
            // limit of 100 and plenty of total left, 101 bytes may be read: a file of 100 then
            // meets its end and is whole, while the 101st byte proves a larger one.
            const std::uint64_t room = std::min(keep_at_most - file.bytes.size(), limits.total_bytes - total);
            const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), room));
            if (ask == 0) {
                whole = false;
                // An entry over its own limit costs only itself; a spent total ends the walk.
                if (file.bytes.size() > limits.entry_bytes) {
                    tell(file.entry.path, "more than the limit of " + bytes_text(limits.entry_bytes) + "; left");
                } else {
                    tell(file.entry.path, "the limit of " + bytes_text(limits.total_bytes) +
                                              " unpacked is reached; the rest is left");
                    stop = true;
                }
                break;
            }
            const ArchiveEntrySource::Data data = source.read_data(std::span(block.data(), ask));
            if (data.step == DataStep::end) {
                break;
            }
            if (data.step != DataStep::got) {
                whole = false;
                tell(file.entry.path, words_or(source, "its data cannot be read") + "; left");
                stop = data.step == DataStep::fatal;
                break;
            }
            // Holds the copy inside the block and the total inside its limit, whatever count the
            // source gives.
            const std::size_t got = std::min(data.got, ask);
            file.bytes.insert(file.bytes.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(got));
            // Bytes of an entry dropped later stay counted, since the total bounds the unpacking
            // done, not what is kept.
            total += got;
        }
        // An empty file is whole as well and is handed on with no bytes.
        if (whole) {
            take(std::move(file));
        }
        if (stop) {
            break;
        }
    }
    // Every way out of the loop is a break, so the counts are filled in after a failure too.
    listing.entries_seen = entries;
    listing.bytes_unpacked = total;
}
