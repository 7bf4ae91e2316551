// Reading the entries of an archive in the page: through libarchive compiled to WebAssembly (the npm
// package libarchive-wasm), a module of its own that the page's JavaScript starts and hands to
// ours as Module.libarchive. The calls below reach into it synchronously: the archive's bytes are
// copied into its memory, and each entry's path and bytes back into ours, a slice at a time, so
// that the limits are kept here, by the walk the native reader takes too (archive_walk.h).
#include "archive_entries.h"
#include "archive_walk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include <emscripten/emscripten.h>

// Opens the archive held at bytes in libarchive's module: the reader's number (from 1); 0 when the
// bytes are no archive that it reads; -1 when the page has given no libarchive.
EM_JS(int, web_archive_open, (const std::uint8_t* bytes, std::size_t size), {
    const lib = Module['libarchive'];
    if (!lib) {
        return -1;
    }
    const at = lib._malloc(Math.max(size, 1));
    if (!at) {
        return 0;
    }
    lib.HEAPU8.set(HEAPU8.subarray(bytes, bytes + size), at);
    const archive = lib._archive_read_new_memory(at, size, 0);
    if (!archive) {
        lib._free(at);
        return 0;
    }
    const readers = Module['archiveReaders'] || (Module['archiveReaders'] = { next: 1, open: new Map() });
    const number = readers.next++;
    readers.open.set(number, { lib, archive, at, entry: 0, slice: 0, sliceSize: 0 });
    return number;
});

// Frees everything the reader holds in libarchive's module.
EM_JS(void, web_archive_close, (int number), {
    const reader = Module['archiveReaders'].open.get(number);
    Module['archiveReaders'].open.delete(number);
    if (reader.slice) {
        reader.lib._free(reader.slice);
    }
    reader.lib._archive_read_free(reader.archive);
    reader.lib._free(reader.at);
});

// Steps to the next entry: 1, with its type in type (0 file, 1 folder, 2 link, 3 anything else) and
// the size its header tells in size; 0 at the end; -1 when the archive cannot be read on (its
// error then told by web_archive_error).
EM_JS(int, web_archive_next, (int number, int* type, double* size), {
    const reader = Module['archiveReaders'].open.get(number);
    const lib = reader.lib;
    reader.entry = lib._archive_read_next_entry(reader.archive);
    if (!reader.entry) {
        return lib._archive_error_string(reader.archive) ? -1 : 0;
    }
    const filetype = lib._archive_entry_filetype(reader.entry) >>> 0;
    const hardlink = lib._archive_entry_hardlink_utf8(reader.entry);
    HEAP32[type >> 2] = hardlink || filetype === 0o120000 ? 2 : filetype === 0o100000 ? 0 : filetype === 0o40000 ? 1 : 3;
    HEAPF64[size >> 3] = lib._archive_entry_size(reader.entry) >>> 0;
    return 1;
});

// The entry's path as UTF-8 into into (room bytes, its NUL among them): its length in bytes, more
// than fits when room is too small; -1 when libarchive cannot give it as UTF-8.
EM_JS(int, web_archive_path, (int number, char* into, int room), {
    const reader = Module['archiveReaders'].open.get(number);
    const lib = reader.lib;
    const at = lib._archive_entry_pathname_utf8(reader.entry);
    if (!at) {
        return -1;
    }
    const end = lib.HEAPU8.indexOf(0, at);
    const length = end - at;
    if (length < room) {
        HEAPU8.set(lib.HEAPU8.subarray(at, end), into);
        HEAPU8[into + length] = 0;
    }
    return length;
});

// Whether the entry is encrypted: 1 or 0.
EM_JS(int, web_archive_encrypted, (int number), {
    const reader = Module['archiveReaders'].open.get(number);
    return reader.lib._archive_entry_is_encrypted(reader.entry) ? 1 : 0;
});

// Reads up to count bytes of the entry into into: how many, 0 at its end; -1 when it cannot be read,
// -2 when the archive cannot be read on either (web_archive_error tells why).
EM_JS(int, web_archive_read, (int number, std::uint8_t* into, int count), {
    const reader = Module['archiveReaders'].open.get(number);
    const lib = reader.lib;
    if (reader.sliceSize < count) {
        if (reader.slice) {
            lib._free(reader.slice);
        }
        reader.slice = lib._malloc(count);
        reader.sliceSize = reader.slice ? count : 0;
        if (!reader.slice) {
            return -1;
        }
    }
    const read = lib._archive_read_data(reader.archive, reader.slice, count);
    if (read > 0) {
        HEAPU8.set(lib.HEAPU8.subarray(reader.slice, reader.slice + read), into);
    }
    return read >= 0 ? read : read === -30 ? -2 : -1;
});

// What libarchive last told of the reader's archive, into into (room bytes, its NUL among them).
EM_JS(void, web_archive_error, (int number, char* into, int room), {
    const reader = Module['archiveReaders'].open.get(number);
    const lib = reader.lib;
    const at = lib._archive_error_string(reader.archive);
    const bytes = at ? lib.HEAPU8.subarray(at, Math.min(lib.HEAPU8.indexOf(0, at), at + room - 1)) : new Uint8Array(0);
    HEAPU8.set(bytes, into);
    HEAPU8[into + bytes.length] = 0;
});

namespace {

bool at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view mark)
{
    return bytes.size() >= offset + mark.size() && std::memcmp(bytes.data() + offset, mark.data(), mark.size()) == 0;
}

// The archive's format by its first bytes, in the short names the native reader gives them ("ZIP",
// "tar"): libarchive's module tells only whether it reads the archive, not as which format. Behind a
// filter, the archive inside is not looked at: "archive (gzip)".
std::string format_of(std::span<const std::uint8_t> bytes)
{
    using namespace std::string_view_literals;
    if (at(bytes, 0, "PK"sv)) {
        return "ZIP";
    }
    if (at(bytes, 2, "-lh"sv) || at(bytes, 2, "-lz"sv)) {
        return "LHA";
    }
    if (at(bytes, 0, "7z\xBC\xAF\x27\x1C"sv)) {
        return "7z";
    }
    if (at(bytes, 0, "MSCF"sv)) {
        return "CAB";
    }
    if (at(bytes, 0, "Rar!"sv)) {
        return "RAR";
    }
    if (at(bytes, 257, "ustar"sv)) {
        return "tar";
    }
    if (at(bytes, 32769, "CD001"sv)) {
        return "ISO 9660";
    }
    if (at(bytes, 0, "\x1F\x8B"sv)) {
        return "archive (gzip)";
    }
    if (at(bytes, 0, "BZh"sv)) {
        return "archive (bzip2)";
    }
    if (at(bytes, 0, "\xFD" "7zXZ"sv)) {
        return "archive (xz)";
    }
    if (at(bytes, 0, "070707"sv) || at(bytes, 0, "070701"sv) || at(bytes, 0, "070702"sv) || at(bytes, 0, "\xC7\x71"sv) ||
        at(bytes, 0, "\x71\xC7"sv)) {
        return "cpio";
    }
    if (at(bytes, 0, "!<arch>\n"sv)) {
        return "ar";
    }
    if (at(bytes, 0, "xar!"sv)) {
        return "xar";
    }
    return "archive";
}

// The entry's path, and whether libarchive could give it.
bool path_of(int reader, std::string& path)
{
    path.assign(256, '\0');
    int length = web_archive_path(reader, path.data(), static_cast<int>(path.size()));
    if (length >= static_cast<int>(path.size())) {
        path.assign(static_cast<std::size_t>(length) + 1, '\0');
        length = web_archive_path(reader, path.data(), static_cast<int>(path.size()));
    }
    path.resize(length >= 0 ? static_cast<std::size_t>(length) : 0);
    return length >= 0;
}

// The reader of an archive in libarchive's module, freed on every way out, and its entries.
class WebArchiveEntries final : public ArchiveEntrySource {
public:
    explicit WebArchiveEntries(std::span<const std::uint8_t> bytes) : number_(web_archive_open(bytes.data(), bytes.size())) {}
    ~WebArchiveEntries()
    {
        if (number_ > 0) {
            web_archive_close(number_);
        }
    }
    WebArchiveEntries(const WebArchiveEntries&) = delete;
    WebArchiveEntries& operator=(const WebArchiveEntries&) = delete;

    int number() const { return number_; }

    Header next_header() override
    {
        int type = static_cast<int>(ArchiveEntryType::other);
        double size = 0;
        const int status = web_archive_next(number_, &type, &size);
        if (status == 0) {
            return {HeaderStep::end};
        }
        if (status < 0) {
            return {HeaderStep::fatal};
        }
        Header header(HeaderStep::entry);
        if (!path_of(number_, header.entry.path)) {
            return {HeaderStep::unreadable_name};
        }
        header.entry.type = static_cast<ArchiveEntryType>(std::clamp(type, 0, 3));
        header.entry.size = static_cast<std::uint64_t>(size);
        return header;
    }

    bool encrypted() override { return web_archive_encrypted(number_) != 0; }

    Data read_data(std::span<std::uint8_t> into) override
    {
        const int got = web_archive_read(number_, into.data(), static_cast<int>(into.size()));
        if (got == 0) {
            return {DataStep::end};
        }
        if (got < 0) {
            return {got == -2 ? DataStep::fatal : DataStep::failed};
        }
        return {DataStep::got, static_cast<std::size_t>(got)};
    }

    std::string words() override
    {
        std::array<char, 512> text{};
        web_archive_error(number_, text.data(), static_cast<int>(text.size()));
        return text.data();
    }

private:
    int number_;
};

}  // namespace

ArchiveListing read_archive(std::span<const std::uint8_t> bytes, const ArchiveLimits& limits,
                            const TakeArchiveFile& take)
{
    ArchiveListing listing;
    if (bytes.empty()) {
        return listing;
    }
    WebArchiveEntries entries(bytes);
    if (entries.number() < 0) {
        listing.problems.push_back({"", "this page has no reader of archives (libarchive's module is not loaded)"});
        return listing;
    }
    if (entries.number() == 0) {
        return listing;
    }
    listing.is_archive = true;
    listing.format = format_of(bytes);
    walk_archive(entries, limits, take, listing);
    return listing;
}
