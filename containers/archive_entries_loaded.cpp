// The native programs' reader of archives: libarchive through the archive module, loaded the first
// time an archive is read and kept for as long as the program runs.
#include "archive_entries.h"

#include <cstring>

#include "loaded_module.h"
#include "outcome.h"

namespace {

Outcome<ArchiveModuleRead> load_archive_module()
{
    const Outcome<void*> entry = load_module_entry(module_folders(), archive_module_file, archive_module_entry);
    if (!entry) {
        const Failure& failure = entry.failure();
        return detail_failure(failure.file, (failure.file.empty() ? "no archive module: " : "the archive module: ") +
                                                failure.detail);
    }
    ArchiveModuleRead read = nullptr;
    static_assert(sizeof read == sizeof *entry);
    std::memcpy(&read, &*entry, sizeof read);
    return read;
}

}  // namespace

ArchiveListing read_archive(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits,
                            const TakeArchiveFile& take)
{
    static const Outcome<ArchiveModuleRead> module = load_archive_module();
    ArchiveListing listing;
    if (!module) {
        // Known for an archive by its first bytes, but its entries cannot be read.
        listing.is_archive = true;
        listing.format = "archive";
        listing.problems.push_back({"", "its entries cannot be read: " + module.failure().detail});
        return listing;
    }
    (*module)(bytes.data(), bytes.size(), &limits, &take, &listing);
    return listing;
}
