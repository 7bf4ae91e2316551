// Reading the entries of an archive held in memory through libarchive: every format it reads but the
// raw and empty ones (a plain or empty file is no archive) and mtree (a list of the host's own files,
// which libarchive would open and read), behind any of its filters. This is the archive module,
// build/artsplit-archive.so: libarchive brings a dozen libraries with it (ICU's among them), which
// every start of a program would load, so the programs load the module only when an archive is
// read (archive_entries_loaded.cpp).
#include "archive_entries.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// Bytes asked of libarchive at a time: an entry is never read in one piece of the size it claims.
constexpr std::size_t block_bytes = 64 * 1024;

using ArchiveHandle = std::unique_ptr<struct archive, decltype(&archive_read_free)>;

ArchiveHandle open_reader(std::span<const std::uint8_t> bytes)
{
    ArchiveHandle reader(archive_read_new(), archive_read_free);
    if (!reader) {
        return reader;
    }
    struct archive* a = reader.get();
    archive_read_support_filter_all(a);
    archive_read_support_format_7zip(a);
    archive_read_support_format_ar(a);
    archive_read_support_format_cab(a);
    archive_read_support_format_cpio(a);
    archive_read_support_format_iso9660(a);
    archive_read_support_format_lha(a);
    archive_read_support_format_rar(a);
    archive_read_support_format_rar5(a);
    archive_read_support_format_tar(a);
    archive_read_support_format_warc(a);
    archive_read_support_format_xar(a);
    archive_read_support_format_zip(a);
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        reader.reset();
    }
    return reader;
}

// Whether a filter took the bytes (gzip, bzip2, ...), whatever they hold.
bool filtered(struct archive* a)
{
    for (int i = 0; i < archive_filter_count(a); ++i) {
        if (archive_filter_code(a, i) != ARCHIVE_FILTER_NONE) {
            return true;
        }
    }
    return false;
}

// The format's short name, with the filters around it: "ZIP", "tar (gzip)"; the filters alone when
// no format took what they hold.
std::string format_name(struct archive* a)
{
    std::string name;
    switch (archive_format(a) & ARCHIVE_FORMAT_BASE_MASK) {
    case ARCHIVE_FORMAT_ZIP: name = "ZIP"; break;
    case ARCHIVE_FORMAT_LHA: name = "LHA"; break;
    case ARCHIVE_FORMAT_7ZIP: name = "7z"; break;
    case ARCHIVE_FORMAT_CAB: name = "CAB"; break;
    case ARCHIVE_FORMAT_RAR:
    case ARCHIVE_FORMAT_RAR_V5: name = "RAR"; break;
    case ARCHIVE_FORMAT_TAR: name = "tar"; break;
    case ARCHIVE_FORMAT_ISO9660: name = "ISO 9660"; break;
    case ARCHIVE_FORMAT_CPIO: name = "cpio"; break;
    case ARCHIVE_FORMAT_AR: name = "ar"; break;
    case ARCHIVE_FORMAT_XAR: name = "xar"; break;
    case ARCHIVE_FORMAT_WARC: name = "WARC"; break;
    case 0: break;
    default: name = archive_format_name(a) ? archive_format_name(a) : "archive"; break;
    }
    std::string filters;
    for (int i = archive_filter_count(a) - 1; i >= 0; --i) {
        if (archive_filter_code(a, i) == ARCHIVE_FILTER_NONE) {
            continue;
        }
        const char* filter = archive_filter_name(a, i);
        filters += (filters.empty() ? "" : ", ") + std::string(filter ? filter : "?");
    }
    return filters.empty() || name.empty() ? name + filters : name + " (" + filters + ")";
}

std::string error_text(struct archive* a, const char* otherwise)
{
    const char* text = archive_error_string(a);
    return text && *text ? text : otherwise;
}

ArchiveEntry entry_of(struct archive_entry* e)
{
    ArchiveEntry entry;
    const char* path = archive_entry_pathname(e);
    entry.path = path ? path : "";
    if (archive_entry_hardlink(e) != nullptr || archive_entry_symlink(e) != nullptr) {
        entry.type = ArchiveEntryType::link;
    } else {
        switch (archive_entry_filetype(e)) {
        case AE_IFREG: entry.type = ArchiveEntryType::file; break;
        case AE_IFDIR: entry.type = ArchiveEntryType::folder; break;
        case AE_IFLNK: entry.type = ArchiveEntryType::link; break;
        default: entry.type = ArchiveEntryType::other; break;
        }
    }
    const la_int64_t size = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    entry.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    return entry;
}

std::string bytes_text(std::uint64_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

ArchiveListing read_with_libarchive(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits,
                                    const TakeArchiveFile& take)
{
    ArchiveListing listing;
    if (bytes.empty()) {
        return listing;
    }
    ArchiveHandle reader = open_reader(bytes);
    if (!reader) {
        return listing;
    }
    struct archive* a = reader.get();
    const auto tell = [&](const std::string& place, std::string what) {
        listing.problems.push_back({place, std::move(what)});
    };

    std::size_t entries = 0;
    std::uint64_t total = 0;
    std::string last_path;  // where a failure between entries happened: after this one
    std::vector<std::uint8_t> block(block_bytes);
    for (;;) {
        struct archive_entry* e = nullptr;
        const int status = archive_read_next_header(a, &e);
        if (!listing.is_archive) {
            // The first header tells whether any format or filter took the bytes (an empty archive
            // too, and a compressed one cut short or holding no archive, which is told).
            if (archive_format(a) == 0 && !filtered(a)) {
                return listing;
            }
            listing.is_archive = true;
            listing.format = format_name(a);
        }
        if (status == ARCHIVE_EOF) {
            break;
        }
        if (status == ARCHIVE_FATAL || e == nullptr) {
            tell(last_path, error_text(a, "the archive cannot be read on") + (last_path.empty() ? "" : " (after this entry)"));
            break;
        }
        if (status == ARCHIVE_RETRY || status == ARCHIVE_FAILED) {
            tell(last_path, error_text(a, "an entry's header cannot be read"));
            if (++entries >= limits.entries) {
                break;
            }
            continue;
        }
        if (entries >= limits.entries) {
            tell("", "more than " + std::to_string(limits.entries) + " entries; the rest is left");
            break;
        }
        ++entries;
        ArchiveFile file;
        file.entry = entry_of(e);
        last_path = file.entry.path;
        if (status == ARCHIVE_WARN) {
            tell(file.entry.path, error_text(a, "a warning"));
        }
        if (file.entry.type != ArchiveEntryType::file) {
            continue;
        }
        if (archive_entry_is_encrypted(e)) {
            tell(file.entry.path, "encrypted; left");
            continue;
        }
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
            const std::uint64_t room = std::min(keep_at_most - file.bytes.size(), limits.total_bytes - total);
            const auto ask = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), room));
            if (ask == 0) {
                whole = false;
                if (file.bytes.size() > limits.entry_bytes) {
                    tell(file.entry.path, "more than the limit of " + bytes_text(limits.entry_bytes) + "; left");
                } else {
                    tell(file.entry.path, "the limit of " + bytes_text(limits.total_bytes) +
                                              " unpacked is reached; the rest is left");
                    stop = true;
                }
                break;
            }
            const la_ssize_t got = archive_read_data(a, block.data(), ask);
            if (got == 0) {
                break;
            }
            if (got < 0) {
                whole = false;
                tell(file.entry.path, error_text(a, "its data cannot be read") + "; left");
                stop = got == ARCHIVE_FATAL;
                break;
            }
            file.bytes.insert(file.bytes.end(), block.begin(), block.begin() + got);
            total += static_cast<std::uint64_t>(got);
        }
        if (whole) {
            take(std::move(file));
        }
        if (stop) {
            break;
        }
    }
    listing.entries_seen = entries;
    listing.bytes_unpacked = total;
    return listing;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void
artsplit_read_archive_v1(const std::uint8_t* bytes, std::size_t size, const ArchiveLimits* limits,
                         const TakeArchiveFile* take, ArchiveListing* listing)
{
    *listing = read_with_libarchive(std::span<const std::uint8_t>(bytes, size), *limits, *take);
}
