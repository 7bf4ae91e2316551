// Reading the entries of an archive held in memory through libarchive: every format it reads but the
// raw and empty ones (a plain or empty file is no archive) and mtree (a list of the host's own files,
// which libarchive would open and read), behind any of its filters. This is the archive module,
// build/artsplit-archive.so: libarchive brings a dozen libraries with it (ICU's among them), which
// every start of a program would load, so the programs load the module only when an archive is
// read (archive_entries_loaded.cpp).
#include "archive_entries.h"
#include "archive_walk.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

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

// The entries as libarchive steps through them. The first header is read on making, as it tells
// whether any format or filter took the bytes; the walk is then given it first.
class LibarchiveEntries final : public ArchiveEntrySource {
public:
    explicit LibarchiveEntries(struct archive* a) : a_(a), status_(archive_read_next_header(a, &entry_)) {}

    Header next_header() override
    {
        if (!first_) {
            entry_ = nullptr;
            status_ = archive_read_next_header(a_, &entry_);
        }
        first_ = false;
        if (status_ == ARCHIVE_EOF) {
            return {HeaderStep::end};
        }
        if (status_ == ARCHIVE_FATAL || entry_ == nullptr) {
            return {HeaderStep::fatal};
        }
        if (status_ == ARCHIVE_RETRY || status_ == ARCHIVE_FAILED) {
            return {HeaderStep::unreadable_header};
        }
        return {HeaderStep::entry, entry_of(entry_), status_ == ARCHIVE_WARN};
    }

    bool encrypted() override { return archive_entry_is_encrypted(entry_) != 0; }

    Data read_data(std::span<std::uint8_t> into) override
    {
        const la_ssize_t got = archive_read_data(a_, into.data(), into.size());
        if (got == 0) {
            return {DataStep::end};
        }
        if (got < 0) {
            return {got == ARCHIVE_FATAL ? DataStep::fatal : DataStep::failed};
        }
        return {DataStep::got, static_cast<std::size_t>(got)};
    }

    std::string words() override
    {
        const char* text = archive_error_string(a_);
        return text ? text : "";
    }

private:
    struct archive* a_;
    struct archive_entry* entry_ = nullptr;
    int status_;
    bool first_ = true;
};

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
    LibarchiveEntries entries(a);
    // The first header tells whether any format or filter took the bytes (an empty archive too, and
    // a compressed one cut short or holding no archive, which is told).
    if (archive_format(a) == 0 && !filtered(a)) {
        return listing;
    }
    listing.is_archive = true;
    listing.format = format_name(a);
    walk_archive(entries, limits, take, listing);
    return listing;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void
artsplit_read_archive_v1(const std::uint8_t* bytes, std::size_t size, const ArchiveLimits* limits,
                         const TakeArchiveFile* take, ArchiveListing* listing)
{
    *listing = read_with_libarchive(std::span<const std::uint8_t>(bytes, size), *limits, *take);
}
