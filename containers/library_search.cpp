// The search of a container for clip libraries, as built:
// - A container is what looks_like_container takes by its first bytes: a FAT12 or FAT16 disk image
//   that open_fat_volume takes (tried first), else an archive that read_archive takes. Its files are walked once, each read whole at most once.
// - A file is kept in memory only while it may be a library's file: a data file (from the smallest
//   record of a kind up to a kind's head and 65,535 of its largest records, its padding and a
//   record's worth of filler; not all text; below a standard record only with a record head that
//   fits a clip) or a name file (16 bytes to 65,536 records, its first name printable). A file
//   that looks like a container is searched in turn, its name a folder of its libraries' places;
//   the outer container is at depth 0, and one nested deeper than SearchLimits::depth is told and
//   not opened (it may still be a library's file).
// - The kept files are grouped by folder and each folder's files paired by content
//   (find_libraries_by_content); the libraries come sorted by their folders, then their data files.
// - A path is cut into names at '/' and, in archives, '\'; empty names are dropped. A place is not
//   safe (safe_place false, the library still reported) when its path started with a separator,
//   or a name on it is "." or "..", holds a control byte, or is empty (a file of no name), or a FAT
//   path was flagged by the reader.
// - The limits hold for the whole search, nested containers and all: the entries and files looked
//   at, the bytes unpacked (a disk image's files read count as unpacked), the largest file taken.
//   Every limit met is told as a problem with its place; the rest found before it is kept.
#include "library_search.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

#include "fat_volume.h"
#include "library_kinds.h"

namespace {

constexpr std::uint64_t most_clips = 65535;  // the most a 16-bit count gives

constexpr std::uint64_t largest_record(const LibraryKindRow& row)
{
    return row.standard_clips ? standard_clip_bytes
                              : row.record_head_size +
                                    static_cast<std::uint64_t>(row.most_data_row_bytes) * static_cast<std::uint64_t>(row.most_rows) +
                                    row.record_tail_size;
}

constexpr std::uint64_t most_data_file_bytes()
{
    std::uint64_t most = 0;
    for (const LibraryKindRow& row : library_kinds) {
        const std::uint64_t bytes = row.file_head_size + most_clips * largest_record(row) + row.padded_to + standard_clip_bytes;
        most = std::max(most, bytes);
    }
    return most;
}

constexpr std::uint64_t most_name_file_bytes = (most_clips + 1) * name_record_size;
constexpr std::size_t smallest_standard_data = standard_clip_bytes;

bool is_text_byte(std::uint8_t byte)
{
    return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x7F);
}

// A record head of a kind with record heads that could start a clip.
bool starts_with_record_head(std::span<const std::uint8_t> bytes)
{
    for (const LibraryKindRow& row : library_kinds) {
        if (row.standard_clips || bytes.size() < row.record_head_size) {
            continue;
        }
        const int row_bytes = bytes[0];
        const int rows = bytes[1];
        if (row_bytes >= 1 && row_bytes <= row.most_data_row_bytes && rows >= 1 && rows <= row.most_rows && bytes[2] < 0x80) {
            return true;
        }
    }
    return false;
}

bool may_be_data_file(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > most_data_file_bytes() || std::all_of(bytes.begin(), bytes.end(), is_text_byte)) {
        return false;
    }
    return bytes.size() >= smallest_standard_data || starts_with_record_head(bytes);
}

bool may_be_name_file(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < name_record_size || bytes.size() > most_name_file_bytes) {
        return false;
    }
    const auto first = bytes.first(name_record_size);
    const auto end = std::find(first.begin(), first.end(), std::uint8_t{0});
    return std::all_of(first.begin(), end, [](std::uint8_t b) { return b >= 0x20 && b != 0x7F; });
}

bool has_control_byte(const std::string& name)
{
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// A path cut into its names, and whether a file may be named after them.
struct Place {
    std::vector<std::string> names;
    bool safe = true;
};

Place cut_path(const std::string& path, const char* separators)
{
    Place place;
    place.safe = path.empty() || std::strchr(separators, path.front()) == nullptr;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of(separators, start), path.size());
        std::string name = path.substr(start, end - start);
        if (!name.empty()) {
            if (name == "." || name == ".." || has_control_byte(name)) {
                place.safe = false;
            }
            place.names.push_back(std::move(name));
        }
        start = end + 1;
    }
    if (place.names.empty()) {
        place.safe = false;
        place.names.emplace_back();  // a file of no name
    }
    return place;
}

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : "/") + name;
    }
    return text;
}

std::string bytes_text(std::uint64_t bytes)
{
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

// A file kept while its folder's libraries are looked for.
struct KeptFile {
    std::string leaf;
    bool safe = true;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// The files kept of one folder of a container.
struct Folder {
    std::vector<KeptFile> files;
};

class Search {
public:
    Search(const SearchLimits& limits, ContainerSearch& result) : limits_(limits), result_(result) {}

    // Searches one container at a depth, its place the names that lead to it. False when the bytes
    // are no container.
    bool search(std::span<const std::uint8_t> bytes, const std::vector<std::string>& place, bool safe, int depth,
                std::string* format)
    {
        std::map<std::vector<std::string>, Folder> folders;
        const auto found = [&](const std::string& path, const char* separators, bool path_safe,
                               std::vector<std::uint8_t>&& file_bytes) {
            Place inside = cut_path(path, separators);
            std::string leaf = std::move(inside.names.back());
            inside.names.pop_back();
            take(std::move(file_bytes), place, inside.names, std::move(leaf), safe && inside.safe && path_safe, depth,
                 folders);
        };

        const FatOpened opened = open_fat_volume(bytes);
        if (opened.volume) {
            const FatVolume& volume = *opened.volume;
            *format = volume.type() == FatType::fat12 ? "FAT12 disk image" : "FAT16 disk image";
            for (const FatProblem& problem : volume.problems()) {
                tell(place, problem.path, problem.what);
            }
            for (const FatFile& file : volume.files()) {
                if (!count_entry(place, file.path)) {
                    break;
                }
                if (!file.sound) {
                    continue;  // told among the volume's problems
                }
                if (file.size > limits_.entry_bytes) {
                    tell(place, file.path, bytes_text(file.size) + ", more than the limit of " +
                                               bytes_text(limits_.entry_bytes) + "; left");
                    continue;
                }
                if (unpacked_ + file.size > limits_.total_bytes) {
                    tell(place, file.path, "the limit of " + bytes_text(limits_.total_bytes) +
                                               " unpacked is reached; the rest is left");
                    break;
                }
                unpacked_ += file.size;
                std::optional<std::vector<std::uint8_t>> file_bytes = volume.read_file(file);
                if (file_bytes) {
                    found(file.path, "/", file.safe_path, std::move(*file_bytes));
                }
            }
        } else {
            ArchiveLimits archive_limits;
            archive_limits.entries = limits_.entries - std::min(limits_.entries, entries_);
            archive_limits.entry_bytes = limits_.entry_bytes;
            archive_limits.total_bytes = limits_.total_bytes - std::min(limits_.total_bytes, unpacked_);
            const std::size_t entries_before = entries_;
            const std::uint64_t unpacked_before = unpacked_;
            ArchiveListing listing = read_archive(bytes, archive_limits, [&](ArchiveFile&& file) {
                ++entries_;
                unpacked_ += file.bytes.size();
                found(file.entry.path, "/\\", true, std::move(file.bytes));
            });
            if (!listing.is_archive) {
                return false;
            }
            // The reader's own count where it tells one: the entries and bytes it looked at and left.
            entries_ = std::max(entries_, entries_before + listing.entries_seen);
            unpacked_ = std::max(unpacked_, unpacked_before + listing.bytes_unpacked);
            *format = listing.format;
            for (ContainerProblem& problem : listing.problems) {
                tell(place, problem.place, problem.what);
            }
        }

        for (auto& [names, folder] : folders) {
            std::vector<FolderFile> files;
            files.reserve(folder.files.size());
            for (const KeptFile& file : folder.files) {
                files.push_back({file.leaf, LibraryBytes(std::span<const std::uint8_t>(*file.bytes))});
            }
            std::vector<std::string> folder_place = place;
            folder_place.insert(folder_place.end(), names.begin(), names.end());
            for (LibraryByContent& library : find_libraries_by_content(files)) {
                const KeptFile& data = folder.files[library.data];
                const KeptFile& names_file = folder.files[library.names];
                ContainedLibrary contained;
                contained.folders = folder_place;
                contained.safe_place = data.safe && names_file.safe;
                contained.data = {data.leaf, data.bytes};
                contained.names = {names_file.leaf, names_file.bytes};
                contained.identity = std::move(library.identity);
                result_.libraries.push_back(std::move(contained));
            }
        }
        return true;
    }

private:
    // Counts a FAT file against the limit of entries; false (told once) when it is reached.
    bool count_entry(const std::vector<std::string>& place, const std::string& path)
    {
        if (entries_ >= limits_.entries) {
            if (!entries_told_) {
                tell(place, path, "more than " + std::to_string(limits_.entries) + " entries and files; the rest is left");
                entries_told_ = true;
            }
            return false;
        }
        ++entries_;
        return true;
    }

    void tell(const std::vector<std::string>& place, const std::string& path, std::string what)
    {
        std::string where = joined(place);
        if (!path.empty()) {
            where += (where.empty() ? "" : "/") + path;
        }
        result_.problems.push_back({std::move(where), std::move(what)});
    }

    void take(std::vector<std::uint8_t>&& bytes, const std::vector<std::string>& place,
              const std::vector<std::string>& inside, std::string leaf, bool safe, int depth,
              std::map<std::vector<std::string>, Folder>& folders)
    {
        const std::span<const std::uint8_t> view(bytes);
        if (looks_like_container(view)) {
            std::vector<std::string> inner = place;
            inner.insert(inner.end(), inside.begin(), inside.end());
            inner.push_back(leaf);
            if (depth >= limits_.depth) {
                tell(inner, "", "a container deeper than " + std::to_string(limits_.depth) + " within the first; not opened");
            } else {
                std::string format;
                if (search(view, inner, safe, depth + 1, &format)) {
                    return;
                }
            }
        }
        if (!may_be_data_file(view) && !may_be_name_file(view)) {
            return;
        }
        Folder& folder = folders[inside];
        folder.files.push_back({std::move(leaf), safe, std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))});
    }

    const SearchLimits& limits_;
    ContainerSearch& result_;
    std::size_t entries_ = 0;
    std::uint64_t unpacked_ = 0;
    bool entries_told_ = false;
};

bool at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view mark)
{
    return bytes.size() >= offset + mark.size() &&
           std::equal(mark.begin(), mark.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

// An old tar header: a name, and a checksum in octal that sums the header's bytes with its own
// field as blanks.
bool old_tar_header(std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t header = 512, sum_at = 148, sum_size = 8;
    if (bytes.size() < header || bytes[0] == 0) {
        return false;
    }
    std::uint32_t stated = 0;
    std::size_t i = sum_at;
    while (i < sum_at + sum_size && bytes[i] == ' ') {
        ++i;
    }
    std::size_t digits = 0;
    for (; i < sum_at + sum_size && bytes[i] >= '0' && bytes[i] <= '7'; ++i, ++digits) {
        stated = stated * 8 + static_cast<std::uint32_t>(bytes[i] - '0');
    }
    if (digits == 0 || (i < sum_at + sum_size && bytes[i] != 0 && bytes[i] != ' ')) {
        return false;
    }
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < header; ++b) {
        sum += b >= sum_at && b < sum_at + sum_size ? std::uint32_t{' '} : bytes[b];
    }
    return sum == stated;
}

}  // namespace

bool looks_like_container(std::span<const std::uint8_t> bytes)
{
    using namespace std::string_view_literals;
    if (at(bytes, 0, "PK\x03\x04"sv) || at(bytes, 0, "PK\x05\x06"sv) || at(bytes, 0, "PK\x07\x08"sv)) {
        return true;  // ZIP: an entry, an empty archive, a spanned one
    }
    if (bytes.size() >= 7 && at(bytes, 2, "-lh"sv) && bytes[6] == '-') {
        return true;  // LHA: -lh?- after the header's size and sum
    }
    if (at(bytes, 2, "-lz"sv) && bytes.size() >= 7 && bytes[6] == '-') {
        return true;  // LHA's LArc methods
    }
    if (at(bytes, 0, "7z\xBC\xAF\x27\x1C"sv) || at(bytes, 0, "Rar!\x1A\x07"sv) || at(bytes, 0, "MSCF\0\0\0\0"sv)) {
        return true;  // 7z, RAR, CAB
    }
    if (at(bytes, 257, "ustar"sv) || old_tar_header(bytes)) {
        return true;
    }
    if (at(bytes, 0, "!<arch>\n"sv) || at(bytes, 0, "xar!"sv) || at(bytes, 0, "WARC/"sv) || at(bytes, 0, "0707"sv) ||
        at(bytes, 0, "\xC7\x71"sv) || at(bytes, 0, "\x71\xC7"sv)) {
        return true;  // ar, xar, WARC, cpio (its text heads and its binary one either way round)
    }
    if (at(bytes, 0, "\x1F\x8B"sv) || at(bytes, 0, "\x1F\x9D"sv) || at(bytes, 0, "BZh"sv) || at(bytes, 0, "\xFD" "7zXZ\0"sv) ||
        at(bytes, 0, "\x28\xB5\x2F\xFD"sv) || at(bytes, 0, "\x04\x22\x4D\x18"sv) || at(bytes, 0, "LZIP"sv)) {
        return true;  // gzip, compress, bzip2, xz, zstd, lz4, lzip around an archive
    }
    if (at(bytes, 32769, "CD001"sv)) {
        return true;  // ISO 9660
    }
    return open_fat_volume(bytes).volume.has_value();
}

ContainerSearch search_container(std::span<const std::uint8_t> bytes, const SearchLimits& limits)
{
    ContainerSearch result;
    if (!looks_like_container(bytes)) {
        return result;  // what libarchive would take for an empty archive too (zeros, say)
    }
    Search search(limits, result);
    result.is_container = search.search(bytes, {}, true, 0, &result.format);
    std::stable_sort(result.libraries.begin(), result.libraries.end(), [](const ContainedLibrary& a, const ContainedLibrary& b) {
        return std::tie(a.folders, a.data.leaf) < std::tie(b.folders, b.data.leaf);
    });
    return result;
}
