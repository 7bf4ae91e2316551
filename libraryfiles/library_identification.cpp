// Telling a clip library by its content: each kind of the table tried on the data file's bytes,
// the name file read for names, and the verdict the one that gives the most confidence.
#include "library_identification.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ascii_case.h"
#include "library_kinds.h"

namespace {

// A name file larger than this holds no names of a library (65,535 clips are 1 MiB of names).
constexpr std::uint64_t most_name_file_bytes = std::uint64_t{16} << 20;
constexpr std::size_t chunk_bytes = 64 * 1024;

bool is_text_byte(std::uint8_t byte)
{
    return byte == '\t' || byte == '\n' || byte == '\r' || (byte >= 0x20 && byte < 0x7F);
}

bool is_name_byte(std::uint8_t byte)
{
    return byte >= 0x20 && byte != 0x7F;  // printable in the PC's code page
}

// True when the file holds bytes and every one of them is text: another program's text file.
bool all_text(const LibraryBytes& data)
{
    for (std::uint64_t at = 0; at < data.size(); at += chunk_bytes) {
        const std::vector<std::uint8_t> chunk = data.read(at, chunk_bytes);
        if (chunk.empty() || !std::all_of(chunk.begin(), chunk.end(), is_text_byte)) {
            return false;
        }
    }
    return data.size() > 0;
}

// True when every byte from offset to the end is one of the kind's filler bytes.
bool all_filler(const LibraryBytes& data, std::uint64_t offset, std::string_view filler)
{
    for (std::uint64_t at = offset; at < data.size(); at += chunk_bytes) {
        const std::vector<std::uint8_t> chunk = data.read(at, chunk_bytes);
        if (chunk.empty()) {
            return false;  // a read that failed
        }
        for (std::uint8_t byte : chunk) {
            if (filler.find(static_cast<char>(byte)) == std::string_view::npos) {
                return false;
            }
        }
    }
    return true;
}

// What the name file came to.
struct NamesRead {
    bool names = false;  // it reads as names
    std::size_t count = 0;
    std::string odd;     // why its padding or its end is odd, when it is
};

NamesRead read_names(const LibraryBytes& file)
{
    NamesRead read;
    if (file.size() < name_record_size || file.size() > most_name_file_bytes) {
        return read;
    }
    const std::vector<std::uint8_t> bytes = file.read(0, static_cast<std::size_t>(file.size()));
    const std::size_t records = bytes.size() / name_record_size;
    std::size_t name_bytes = 0;
    std::size_t ascii_bytes = 0;
    bool some_name = false;  // a name of more than blanks
    for (std::size_t r = 0; r < records; ++r) {
        const std::uint8_t* record = bytes.data() + r * name_record_size;
        const std::uint8_t* end = std::find(record, record + name_record_size, std::uint8_t{0});
        if (!std::all_of(record, end, is_name_byte)) {
            return read;  // a control byte inside a name
        }
        name_bytes += static_cast<std::size_t>(end - record);
        ascii_bytes += static_cast<std::size_t>(std::count_if(record, end, [](std::uint8_t b) { return b < 0x7F; }));
        const bool blank = std::all_of(record, end, [](std::uint8_t b) { return b == ' '; });
        some_name = some_name || !blank;
        if (read.odd.empty() && blank) {
            read.odd = "name " + std::to_string(r + 1) + " is empty";
        } else if (read.odd.empty() && std::any_of(end, record + name_record_size, [](std::uint8_t b) { return b != 0; })) {
            read.odd = "name " + std::to_string(r + 1) + " is followed by other bytes than NULs";
        }
    }
    if (!some_name || 4 * ascii_bytes < 3 * name_bytes) {
        return read;  // every name empty (NULs or blanks), or names that are mostly not ASCII
    }
    read.names = true;
    read.count = records;
    if (bytes.size() % name_record_size != 0) {
        read.odd = "the name file's last record is cut short";
    }
    return read;
}

std::string clips_text(std::size_t count)
{
    return std::to_string(count) + (count == 1 ? " clip" : " clips");
}

// The data file tried as a kind: the clips it holds whole, whether it ends as the kind ends, and what
// is wrong where it does not. fits is false when it cannot be the kind at all, whatever its names.
struct DataFit {
    bool fits = false;
    bool whole = false;
    std::size_t clips = 0;
    std::string damage;
    // The count the names must give to vouch for a data file that is not whole: exactly stated, or
    // from clips to clips + 1 (a record cut short), or at least clips (records chained before damage).
    std::size_t vouch_low = 0;
    std::size_t vouch_high = 0;
};

// A kind of standard records after a file head that may count them.
DataFit fit_standard_records(const LibraryBytes& data, const LibraryKindRow& row)
{
    DataFit fit;
    const std::uint64_t head = row.file_head_size;
    if (data.size() < head + standard_clip_bytes || all_text(data)) {
        return fit;
    }
    const std::uint64_t records = (data.size() - head) / standard_clip_bytes;
    const std::uint64_t after = head + records * standard_clip_bytes;
    const bool filler_after = all_filler(data, after, row.filler);
    if (row.count_offset < 0) {
        fit.fits = true;
        fit.clips = static_cast<std::size_t>(records);
        fit.whole = filler_after;
        if (!fit.whole) {
            fit.damage = "the data file ends " + std::to_string(data.size() - after) + " bytes into a record after " +
                         clips_text(fit.clips);
        }
        fit.vouch_low = fit.clips;
        fit.vouch_high = fit.clips + 1;
        return fit;
    }
    const std::vector<std::uint8_t> count_bytes = data.read(static_cast<std::uint64_t>(row.count_offset), 2);
    if (count_bytes.size() < 2) {
        return fit;
    }
    const std::size_t count = static_cast<std::size_t>(count_bytes[0]) | static_cast<std::size_t>(count_bytes[1]) << 8;
    if (count == 0) {
        return fit;
    }
    fit.fits = true;
    fit.clips = static_cast<std::size_t>(std::min<std::uint64_t>(records, count));
    fit.whole = records == count && filler_after;
    if (!fit.whole) {
        fit.damage = "the head counts " + clips_text(count) + " and the data file holds " +
                     std::to_string(data.size() - head) + " bytes after it, " +
                     std::to_string(count * standard_clip_bytes) + " for them";
    }
    fit.vouch_low = fit.vouch_high = count;
    return fit;
}

// A kind whose records have heads: the chain of records from the start.
DataFit fit_record_chain(const LibraryBytes& data, const LibraryKindRow& row)
{
    DataFit fit;
    if (data.size() < row.record_head_size || all_text(data)) {
        return fit;
    }
    std::uint64_t at = 0;
    while (at < data.size()) {
        const std::vector<std::uint8_t> head = data.read(at, row.record_head_size);
        const bool zeros = std::all_of(head.begin(), head.end(), [](std::uint8_t b) { return b == 0; });
        if (zeros && all_filler(data, at, row.filler)) {
            fit.whole = true;  // the padding to the end
            break;
        }
        const int row_bytes = head.size() == row.record_head_size ? head[0] : 0;
        const int rows = head.size() == row.record_head_size ? head[1] : 0;
        const int width = head.size() == row.record_head_size ? head[2] : 0xFF;
        const bool head_fits = row_bytes >= 1 && row_bytes <= row.most_data_row_bytes && rows >= 1 &&
                               rows <= row.most_rows && width < 0x80;  // the width is a signed byte
        const std::uint64_t record =
            row.record_head_size + static_cast<std::uint64_t>(row_bytes) * static_cast<std::uint64_t>(rows) +
            row.record_tail_size;
        if (!head_fits || at + record > data.size()) {
            fit.damage = "clip " + std::to_string(fit.clips + 1) + " at byte " + std::to_string(at) +
                         (head_fits ? " runs past the end of the data file" : " has a head that can be no clip's");
            break;
        }
        at += record;
        ++fit.clips;
    }
    if (at >= data.size()) {
        fit.whole = true;
    }
    fit.fits = fit.clips > 0;
    fit.vouch_low = fit.clips + 1;  // the clip that the damage ends, and any after it
    fit.vouch_high = static_cast<std::size_t>(-1);
    return fit;
}

DataFit fit_kind(const LibraryBytes& data, const LibraryKindRow& row)
{
    return row.standard_clips ? fit_standard_records(data, row) : fit_record_chain(data, row);
}

LibraryIdentity judge(const LibraryKindRow& row, const DataFit& fit, const NamesRead& names, bool hinted)
{
    LibraryIdentity identity;
    if (!fit.fits) {
        return identity;
    }
    identity.kind = row.kind;
    identity.clips = fit.clips;
    identity.whole = fit.whole;
    identity.damage = fit.damage;
    if (!names.names) {
        if (fit.whole) {
            identity.confidence = IdentityConfidence::unlikely;
            identity.damage = "no name file that reads as names";
        } else {
            identity.kind.reset();  // not whole and nothing vouches for it: no library
        }
        return identity;
    }
    if (!fit.whole) {
        // Damage is taken for a library's only where its name says so and its names vouch for it.
        const bool vouched = hinted && names.count >= fit.vouch_low && names.count <= fit.vouch_high;
        identity.confidence = vouched ? IdentityConfidence::likely : IdentityConfidence::none;
        if (!vouched) {
            identity.kind.reset();
        }
        return identity;
    }
    const bool proves_itself = row.count_offset >= 0 || row.record_head_size > 0;
    if (names.count != fit.clips) {
        identity.whole = false;
        identity.clips = std::min(names.count, fit.clips);
        identity.damage = "the name file names " + clips_text(names.count) + " and the data file holds " +
                          std::to_string(fit.clips);
        identity.confidence = IdentityConfidence::likely;
    } else if (!names.odd.empty()) {
        identity.damage = names.odd;
        identity.confidence = IdentityConfidence::likely;
    } else if (!proves_itself && !hinted) {
        identity.damage = std::string("known by its size and names, not by the extension ") + row.data_extension;
        identity.confidence = IdentityConfidence::likely;
    } else {
        identity.confidence = IdentityConfidence::certain;
    }
    if (!proves_itself && !hinted && (names.count != fit.clips || !names.odd.empty())) {
        // Known by nothing but its size and its names, it must be a library in every other way: any
        // file of whole records fits, and another program's files of one stem may read as names.
        identity.confidence = IdentityConfidence::unlikely;
        identity.damage += ", and nothing but its size tells it a " + std::string(row.data_extension);
    }
    return identity;
}

}  // namespace

LibraryBytes::LibraryBytes(std::span<const std::uint8_t> bytes)
    : size_(bytes.size()),
      reader_([bytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
          if (offset >= bytes.size()) {
              return 0;
          }
          const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.size() - offset));
          std::copy_n(bytes.data() + offset, n, into);
          return n;
      })
{
}

LibraryBytes::LibraryBytes(std::uint64_t size, Reader reader) : size_(size), reader_(std::move(reader)) {}

std::vector<std::uint8_t> LibraryBytes::read(std::uint64_t offset, std::size_t count) const
{
    if (!reader_ || offset >= size_) {
        return {};
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(count, size_ - offset)));
    bytes.resize(reader_(offset, bytes.data(), bytes.size()));
    return bytes;
}

const char* confidence_word(IdentityConfidence confidence)
{
    switch (confidence) {
    case IdentityConfidence::certain:
        return "certain";
    case IdentityConfidence::likely:
        return "likely";
    case IdentityConfidence::unlikely:
        return "unlikely";
    case IdentityConfidence::none:
        break;
    }
    return "none";
}

LibraryIdentity identify_library(const LibraryBytes& data, const LibraryBytes& names, std::string_view extension)
{
    const NamesRead read = read_names(names);
    const std::optional<LibraryKind> hint = kind_of_extension(extension, KindFile::data);
    LibraryIdentity best;
    for (const LibraryKindRow& row : library_kinds) {
        const bool hinted = hint == row.kind;
        const LibraryIdentity identity = judge(row, fit_kind(data, row), read, hinted);
        // The most confidence wins; where two kinds give as much, the hinted one, else the first tried.
        if (identity.confidence > best.confidence || (hinted && identity.kind && identity.confidence == best.confidence)) {
            best = identity;
        }
    }
    return best;
}

std::vector<LibraryByContent> find_libraries_by_content(const std::vector<FolderFile>& files)
{
    std::vector<std::size_t> order(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return files[a].leaf < files[b].leaf; });
    const auto stem = [&](std::size_t i) {
        const std::string& leaf = files[i].leaf;
        const std::size_t dot = leaf.rfind('.');
        return ascii_upper(dot == std::string::npos || dot == 0 ? leaf : leaf.substr(0, dot));
    };
    const auto extension = [&](std::size_t i) {
        const std::string& leaf = files[i].leaf;
        const std::size_t dot = leaf.rfind('.');
        return dot == std::string::npos || dot == 0 ? std::string() : leaf.substr(dot + 1);
    };

    // How a pairing ranks: its confidence, then a whole library, then the kind's name extension.
    const auto rank = [&](const LibraryByContent& pairing) {
        const bool named = kind_of_extension(extension(pairing.names), KindFile::names) == pairing.identity.kind;
        return std::array<int, 3>{static_cast<int>(pairing.identity.confidence), pairing.identity.whole ? 1 : 0,
                                  named ? 1 : 0};
    };
    // Every data file's best pairing with a file of its stem.
    std::vector<LibraryByContent> pairings;
    for (std::size_t d : order) {
        std::optional<LibraryByContent> best;
        for (std::size_t n : order) {
            if (n == d || stem(n) != stem(d)) {
                continue;
            }
            LibraryByContent pairing{d, n, identify_library(files[d].bytes, files[n].bytes, extension(d))};
            if (pairing.identity.is_library() && (!best || rank(pairing) > rank(*best))) {
                best = std::move(pairing);
            }
        }
        if (best) {
            pairings.push_back(std::move(*best));
        }
    }
    // The surest first take their files; then back to the order of the data files' names.
    std::stable_sort(pairings.begin(), pairings.end(),
                     [&](const LibraryByContent& a, const LibraryByContent& b) { return rank(a) > rank(b); });
    std::vector<bool> taken(files.size(), false);
    std::vector<LibraryByContent> found;
    for (LibraryByContent& pairing : pairings) {
        if (!taken[pairing.data] && !taken[pairing.names]) {
            taken[pairing.data] = taken[pairing.names] = true;
            found.push_back(std::move(pairing));
        }
    }
    std::sort(found.begin(), found.end(), [&](const LibraryByContent& a, const LibraryByContent& b) {
        return files[a.data].leaf < files[b.data].leaf;
    });
    return found;
}
