// The FAT12 and FAT16 reader: the boot sector's checks, the FAT's chains and the folders' entries.
#include "fat_volume.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

// The boot sector's fields (offsets from its start).
constexpr std::size_t bpb_bytes_per_sector = 11;   // 16 bits
constexpr std::size_t bpb_sectors_per_cluster = 13;
constexpr std::size_t bpb_reserved_sectors = 14;   // 16 bits
constexpr std::size_t bpb_fat_count = 16;
constexpr std::size_t bpb_root_entries = 17;       // 16 bits
constexpr std::size_t bpb_total_sectors_16 = 19;
constexpr std::size_t bpb_sectors_per_fat = 22;    // 16 bits
constexpr std::size_t bpb_total_sectors_32 = 32;
constexpr std::size_t boot_sector_size = 512;      // what is read of it, whatever its sector size

// The MBR's partition table.
constexpr std::size_t mbr_table = 446;
constexpr std::size_t mbr_entry_size = 16;
constexpr std::size_t mbr_entries = 4;
constexpr std::size_t mbr_entry_type = 4;
constexpr std::size_t mbr_entry_start = 8;         // 32 bits, in 512-byte sectors
constexpr std::size_t mbr_signature = 510;
constexpr std::uint32_t mbr_sector_size = 512;
constexpr std::uint8_t jump_short = 0xEB;          // a boot sector's first instruction
constexpr std::uint8_t jump_near = 0xE9;
constexpr std::array<std::uint8_t, 4> fat_partition_types{0x01, 0x04, 0x06, 0x0E};

// Cluster counts that tell the FAT's width.
constexpr std::uint32_t fat12_cluster_limit = 4085;
constexpr std::uint32_t fat16_cluster_limit = 65525;
// Clusters are numbered from 2: cluster 2 is the one at data_start, and entries 0 and 1 of the FAT
// belong to no cluster. Offsets and owner_ indexes therefore subtract this.
constexpr std::uint32_t first_cluster = 2;

// A folder's entries.
constexpr std::size_t entry_size = 32;
constexpr std::size_t entry_name = 0;              // 8 bytes of name, 3 of extension
constexpr std::size_t entry_attributes = 11;
constexpr std::size_t entry_cluster = 26;          // 16 bits
constexpr std::size_t entry_size_field = 28;       // 32 bits
constexpr std::uint8_t entry_end = 0x00;
constexpr std::uint8_t entry_deleted = 0xE5;
constexpr std::uint8_t entry_e5_escape = 0x05;     // a name whose first byte is 0xE5
constexpr std::uint8_t attribute_volume = 0x08;
constexpr std::uint8_t attribute_folder = 0x10;
constexpr std::uint8_t attribute_long_name = 0x0F;
constexpr std::uint8_t attribute_long_name_mask = 0x3F;

// A long-name entry: its order, 13 UTF-16 characters in three runs, the short name's checksum.
constexpr std::uint8_t long_name_last = 0x40;
constexpr std::uint8_t long_name_order_mask = 0x1F;
constexpr std::size_t long_name_checksum = 13;
constexpr std::size_t long_name_chars = 13;
// The gaps between the runs step over the attributes at 11, the checksum at 13 and the cluster
// field at 26.
constexpr std::array<std::size_t, long_name_chars> long_name_char_offsets{1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Does no bounds check: the caller makes sure that at + 1 lies inside bytes.
std::uint32_t u16le(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

// The upper half is already an unsigned 32-bit value when it is shifted, so a set top bit does not
// overflow a signed int.
std::uint32_t u32le(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return u16le(bytes, at) | u16le(bytes, at + 2) << 16;
}

// Zero has to be ruled out on its own, since 0 & (0 - 1) is also 0. Clearing the lowest set bit
// leaves nothing only when there was one: 8 & 7 is 0, 12 & 11 is 8.
bool power_of_two(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

// Where a volume's areas lie, from its boot sector's fields.
struct Layout {
    FatType type = FatType::fat12;
    std::uint32_t bytes_per_sector = 0;
    std::uint32_t cluster_bytes = 0;
    // This and the other start offsets count from the boot sector, not from the image, which
    // matters when the volume lies in a partition.
    std::uint64_t fat_start = 0;  // bytes from the boot sector
    std::uint32_t fat_bytes = 0;
    std::uint64_t root_start = 0;
    std::uint32_t root_entries = 0;
    std::uint64_t data_start = 0;
    std::uint32_t cluster_count = 0;
    std::uint64_t total_bytes = 0;
};

// Checks every field of the boot sector at the start of volume (which runs to the image's end) before
// any is used, and gives where the areas lie.
FatOpenError check_boot_sector(std::span<const std::uint8_t> volume, Layout& out)
{
    // From here on the fixed field offsets can be read without further checks, as they all lie in
    // the first 512 bytes.
    if (volume.size() < boot_sector_size) {
        return FatOpenError::no_boot_sector;
    }
    const std::uint32_t bytes_per_sector = u16le(volume, bpb_bytes_per_sector);
    if (bytes_per_sector < 512 || bytes_per_sector > 4096 || !power_of_two(bytes_per_sector)) {
        return FatOpenError::bad_bytes_per_sector;
    }
    const std::uint32_t sectors_per_cluster = volume[bpb_sectors_per_cluster];
    if (!power_of_two(sectors_per_cluster)) {
        return FatOpenError::bad_sectors_per_cluster;
    }
    const std::uint32_t reserved = u16le(volume, bpb_reserved_sectors);
    if (reserved == 0) {
        return FatOpenError::bad_reserved_sectors;
    }
    const std::uint32_t fat_count = volume[bpb_fat_count];
    if (fat_count < 1 || fat_count > 4) {
        return FatOpenError::bad_fat_count;
    }
    const std::uint32_t root_entries = u16le(volume, bpb_root_entries);
    if (root_entries == 0) {
        return FatOpenError::bad_root_entries;
    }
    // The 16-bit count is 0 when the volume has its count in the 32-bit field instead.
    std::uint64_t total_sectors = u16le(volume, bpb_total_sectors_16);
    if (total_sectors == 0) {
        total_sectors = u32le(volume, bpb_total_sectors_32);
    }
    const std::uint32_t sectors_per_fat = u16le(volume, bpb_sectors_per_fat);
    if (sectors_per_fat == 0) {
        return FatOpenError::bad_sectors_per_fat;
    }
    // Rounded up to whole sectors: 224 entries of 32 bytes are 7,168 bytes, 14 sectors of 512.
    // With 1 reserved sector and 2 FATs of 9 sectors, the first data sector is then 1 + 18 + 14 =
    // 33.
    const std::uint64_t root_sectors = (std::uint64_t{root_entries} * entry_size + bytes_per_sector - 1) / bytes_per_sector;
    const std::uint64_t first_data_sector = reserved + std::uint64_t{fat_count} * sectors_per_fat + root_sectors;
    // Asks for at least one whole cluster, and by that also keeps the unsigned subtraction below
    // from wrapping.
    if (total_sectors < first_data_sector + sectors_per_cluster) {
        return FatOpenError::bad_total_sectors;
    }
    // A remainder too small for a cluster is dropped. With 2,880 sectors, the first data sector 33
    // and 1 sector a cluster, this gives 2,847 clusters, so FAT12.
    const std::uint64_t clusters = (total_sectors - first_data_sector) / sectors_per_cluster;
    if (clusters >= fat16_cluster_limit) {
        return FatOpenError::too_many_clusters;
    }
    Layout layout;
    layout.cluster_count = static_cast<std::uint32_t>(clusters);
    layout.type = layout.cluster_count < fat12_cluster_limit ? FatType::fat12 : FatType::fat16;
    layout.fat_bytes = sectors_per_fat * bytes_per_sector;
    // The FAT also holds the two entries before cluster 2. Checking its size here is what lets
    // FatLister::next read the entry of any cluster up to the last one without a bounds check.
    const std::uint64_t entries_needed = std::uint64_t{layout.cluster_count} + first_cluster;
    // A FAT12 entry takes a byte and a half, rounded up: 2,849 entries need 4,274 bytes, which 9
    // sectors of 512 (4,608 bytes) hold.
    const std::uint64_t fat_bytes_needed =
        layout.type == FatType::fat12 ? (entries_needed * 3 + 1) / 2 : entries_needed * 2;
    if (layout.fat_bytes < fat_bytes_needed) {
        return FatOpenError::bad_sectors_per_fat;
    }
    layout.bytes_per_sector = bytes_per_sector;
    layout.fat_start = std::uint64_t{reserved} * bytes_per_sector;
    layout.root_start = layout.fat_start + std::uint64_t{fat_count} * layout.fat_bytes;
    layout.root_entries = root_entries;
    layout.data_start = first_data_sector * bytes_per_sector;
    // Everything before the first cluster has to be in the image, so the FAT and the root folder
    // can be cut out of it as they are. Missing clusters do not stop the opening; in_image finds
    // them one chain at a time.
    if (layout.data_start > volume.size()) {
        return FatOpenError::areas_outside_image;
    }
    layout.cluster_bytes = sectors_per_cluster * bytes_per_sector;
    layout.total_bytes = total_sectors * bytes_per_sector;
    // Written only on success, so after an error the caller's layout is as it was.
    out = layout;
    return FatOpenError::none;
}

// A name from a folder entry, by its own rule: '/', '\', control bytes, empty, "." and "..".
bool safe_name(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // The bytes are compared as unsigned: where char is signed, the bytes of a UTF-8 character
    // from 0x80 up would be negative and pass for control bytes.
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '/' || c == '\\';
    });
}

// The 8.3 name as stored: the name's and extension's trailing blanks cut, a dot between them.
std::string short_name(std::span<const std::uint8_t> entry)
{
    std::string base(entry.begin(), entry.begin() + 8);
    std::string extension(entry.begin() + 8, entry.begin() + 11);
    // A stored 0xE5 would mark the entry as deleted, so a name that really starts with that byte
    // is stored with 0x05 in its place and is turned back here.
    if (!base.empty() && static_cast<std::uint8_t>(base[0]) == entry_e5_escape) {
        base[0] = static_cast<char>(entry_deleted);
    }
    // When the field is all blanks, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole text is erased. "README  " and "TXT" become "README.TXT"; without an extension there
    // is no dot.
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

// Runs over the 11 stored bytes of name and extension, blanks included: the sum is rotated right
// by one bit, then the next byte is added modulo 256. It has to use the raw entry, not the text
// from short_name, or it would not match the long name's checksum.
std::uint8_t short_name_checksum(std::span<const std::uint8_t> entry)
{
    std::uint8_t sum = 0;
    for (std::size_t i = 0; i < 11; ++i) {
        sum = static_cast<std::uint8_t>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    }
    return sum;
}

// Shifts bind tighter than the | beside them, so 0xC0 | code >> 6 is the lead byte with the top
// bits in it: U+00E9 gives 0xC3 0xA9. utf8_of passes nothing above U+10FFFF, the highest value
// that a surrogate pair can form.
void append_utf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// UTF-16 characters up to the first NUL as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string utf8_of(const std::vector<std::uint16_t>& units)
{
    constexpr std::uint32_t replacement = 0xFFFD;
    std::string out;
    // Stopping at the NUL also drops the filler that may follow it in the last part. A name that
    // fills its last part exactly has no NUL and ends with the units.
    for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        const std::uint32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Each half carries 10 bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600. The extra ++i uses up the second half.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            append_utf8(out, replacement);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

// The long name that the entries before a short one spell, gathered from the last part to the first.
class LongName {
public:
    // Takes one part. The parts stand on disk from the last to the first, so the one with the
    // long_name_last bit starts a new name and sets the length, and each later part has to be one
    // lower. For a name of 20 characters the orders are 2 and 1: the first fills units 13 to 25,
    // the second units 0 to 12, and expected_ ends at 0.
    void take(std::span<const std::uint8_t> entry)
    {
        const std::uint8_t order = entry[0] & long_name_order_mask;
        if ((entry[0] & long_name_last) != 0) {
            units_.assign(std::size_t{order} * long_name_chars, 0xFFFF);
            expected_ = order;
            checksum_ = entry[long_name_checksum];
            valid_ = order != 0;
        } else if (order == 0 || order != expected_ || entry[long_name_checksum] != checksum_) {
            valid_ = false;
        }
        if (!valid_) {
            return;
        }
        // Order is at least 1 here, because order 0 has left valid_ false and returned above.
        const std::size_t base = std::size_t{order - 1u} * long_name_chars;
        for (std::size_t i = 0; i < long_name_chars; ++i) {
            units_[base + i] = static_cast<std::uint16_t>(u16le(entry, long_name_char_offsets[i]));
        }
        --expected_;
    }

    // The name for the short entry that follows, when every part was there and its checksum fits.
    std::optional<std::string> finish(std::span<const std::uint8_t> short_entry)
    {
        std::optional<std::string> name;
        // A missing part leaves expected_ above 0, and a checksum that differs means that the
        // parts belong to some other short entry. In both cases nothing is returned and
        // read_folder falls back on the short name.
        if (valid_ && expected_ == 0 && checksum_ == short_name_checksum(short_entry)) {
            std::string text = utf8_of(units_);
            if (!text.empty()) {
                name = std::move(text);
            }
        }
        // Cleared whether or not a name came out, so that the parts are used for one short entry
        // at most.
        clear();
        return name;
    }

    // expected_ and checksum_ may keep old values: valid_ is false, and only a last part, which
    // sets both anew, can make it true again.
    void clear()
    {
        valid_ = false;
        units_.clear();
    }

private:
    std::vector<std::uint16_t> units_;
    std::uint8_t expected_ = 0;
    std::uint8_t checksum_ = 0;
    bool valid_ = false;
};

}  // namespace

const char* to_string(FatOpenError error)
{
    switch (error) {
    case FatOpenError::none: return "no error";
    case FatOpenError::no_boot_sector: return "no FAT12 or FAT16 boot sector, and no FAT partition";
    case FatOpenError::partition_outside_image: return "the FAT partition starts at sector 0 or past the image's end";
    case FatOpenError::bad_bytes_per_sector: return "the boot sector's bytes per sector are not 512 to 4096, a power of two";
    case FatOpenError::bad_sectors_per_cluster: return "the boot sector's sectors per cluster are not a power of two";
    case FatOpenError::bad_reserved_sectors: return "the boot sector reserves no sector";
    case FatOpenError::bad_fat_count: return "the boot sector's number of FATs is not 1 to 4";
    case FatOpenError::bad_root_entries: return "the boot sector gives the root folder no entries";
    case FatOpenError::bad_total_sectors: return "the boot sector's total sectors leave no cluster";
    case FatOpenError::bad_sectors_per_fat: return "the boot sector's FAT is too small for its clusters";
    case FatOpenError::too_many_clusters: return "more clusters than FAT16 holds";
    case FatOpenError::areas_outside_image: return "the FATs or the root folder reach past the image's end";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown error";
}

// Lists a volume: folders from the root down, each cluster claimed by one chain at most.
class FatLister {
public:
    // The volume must already have its type, data start, cluster size and cluster count, since
    // owner_ is sized here and every lookup uses the others. The lister keeps a reference and
    // writes files and problems straight into the volume.
    FatLister(FatVolume& volume, std::span<const std::uint8_t> fat)
        : v_(volume), fat_(fat), owner_(volume.cluster_count_, no_owner)
    {
    }

    // On these volumes the root folder has its own area outside the clusters, so it is read as
    // plain bytes and claims nothing in owner_.
    void list(std::span<const std::uint8_t> root) { read_folder(root, "", true, 0); }

private:
    // What holds a cluster: no chain, a file by its index, or a folder by its index with this bit.
    static constexpr std::uint32_t no_owner = 0xFFFFFFFF;
    static constexpr std::uint32_t folder_bit = 0x80000000;

    // no_owner has all bits set, the folder bit too, so it has to be ruled out first.
    static bool is_folder(std::uint32_t owner) { return owner != no_owner && (owner & folder_bit) != 0; }

    // The owner must be a real one: no_owner would be taken for a file index far past the end.
    const std::string& owner_path(std::uint32_t owner) const
    {
        return is_folder(owner) ? folders_[owner & ~folder_bit] : v_.files_[owner].path;
    }

    // The FAT's entry for a cluster, from the first FAT.
    std::uint32_t next(std::uint32_t cluster) const
    {
        if (v_.type_ == FatType::fat16) {
            return u16le(fat_, std::size_t{cluster} * 2);
        }
        // Two FAT12 entries share three bytes. Cluster 4 starts at byte 6 and is the low 12 bits
        // of the pair there; cluster 5 starts at byte 7, halfway through the shared byte, and is
        // the high 12 bits.
        const std::size_t at = std::size_t{cluster} * 3 / 2;
        const std::uint32_t pair = u16le(fat_, at);
        return (cluster & 1) != 0 ? pair >> 4 : pair & 0xFFF;
    }

    // Every entry from this value up ends a chain, so it is compared with >=, while the bad marker
    // just below it is a single value.
    std::uint32_t end_marker() const { return v_.type_ == FatType::fat16 ? 0xFFF8 : 0xFF8; }
    std::uint32_t bad_marker() const { return v_.type_ == FatType::fat16 ? 0xFFF7 : 0xFF7; }

    // Asks for the whole cluster, up to its last byte, as read_subfolder and read_file take whole
    // clusters from the image. The cluster must be 2 or more.
    bool in_image(std::uint32_t cluster) const
    {
        const std::uint64_t end = v_.data_start_ + std::uint64_t{cluster - first_cluster + 1} * v_.cluster_bytes_;
        return end <= v_.volume_.size();
    }

    // Follows a chain from its first cluster, claiming each cluster for owner (a file's index or a
    // folder), at most limit clusters (or to its end when limit is none). Returns the damage, or an
    // empty text when the chain is sound.
    std::string follow(std::uint32_t cluster, std::uint32_t owner, std::optional<std::uint64_t> limit,
                       std::vector<std::uint32_t>& chain)
    {
        const std::uint32_t last = v_.cluster_count_ + first_cluster - 1;
        for (;;) {
            // Has to come first: owner_ and next are both indexed by the cluster, which comes
            // unchecked from a folder entry or from the FAT.
            if (cluster < first_cluster || cluster > last) {
                return "its cluster chain points to cluster " + std::to_string(cluster) + ", past the last cluster " +
                       std::to_string(last);
            }
            std::uint32_t& claimed = owner_[cluster - first_cluster];
            // Claiming is also what ends the walk on a damaged FAT: no cluster can be added twice,
            // so a loop is caught at the first cluster met again.
            if (claimed != no_owner) {
                if (claimed == owner) {
                    return "its cluster chain loops back to cluster " + std::to_string(cluster);
                }
                const std::string other = owner_path(claimed);
                // When two chains cross, it cannot be told which of them the cluster belongs to,
                // so the file listed earlier loses its soundness as well. It is reported only
                // while still sound, so that further crossings do not repeat the problem.
                if (!is_folder(claimed) && v_.files_[claimed].sound) {
                    v_.files_[claimed].sound = false;
                    v_.problems_.push_back({other, "its clusters cross another chain's at cluster " + std::to_string(cluster)});
                }
                return "its cluster chain crosses that of " + other + " at cluster " + std::to_string(cluster);
            }
            if (!in_image(cluster)) {
                return "its cluster " + std::to_string(cluster) + " lies past the image's end";
            }
            claimed = owner;
            chain.push_back(cluster);
            // Stops one cluster past the limit. A file that needs 2 clusters and whose second
            // entry names a third valid, free one fails with 3 in the chain, the third claimed
            // too.
            if (limit && chain.size() > *limit) {
                return "its cluster chain runs on past the " + std::to_string(*limit) + " clusters that its size needs";
            }
            const std::uint32_t entry = next(cluster);
            if (entry >= end_marker()) {
                if (limit && chain.size() < *limit) {
                    return "its cluster chain ends after " + std::to_string(chain.size()) + " clusters, its size needs " +
                           std::to_string(*limit);
                }
                return {};
            }
            // A 0 in the FAT means that the cluster just claimed is not in use by any chain, so
            // the chain cannot be whole.
            if (entry == 0) {
                return "its cluster chain reaches the free cluster " + std::to_string(cluster);
            }
            if (entry == bad_marker()) {
                return "its cluster chain reaches cluster " + std::to_string(cluster) + ", marked bad";
            }
            cluster = entry;
        }
    }

    // Walks the 32-byte entries in order, gathering long-name parts until the short entry they
    // precede, and goes down into each folder as it meets it. Once path_safe is false it stays
    // false for everything below, since one bad name spoils the whole path.
    void read_folder(std::span<const std::uint8_t> entries, const std::string& path, bool path_safe, int depth)
    {
        LongName long_name;
        for (std::size_t at = 0; at + entry_size <= entries.size(); at += entry_size) {
            const std::span<const std::uint8_t> entry = entries.subspan(at, entry_size);
            const std::uint8_t first = entry[entry_name];
            const std::uint8_t attributes = entry[entry_attributes];
            // An entry starting with 0 ends the folder: what follows it is unused, and may be old
            // bytes that look like entries.
            if (first == entry_end) {
                return;
            }
            if (first == entry_deleted) {
                long_name.clear();
                continue;
            }
            // Must come before the volume test, because a long-name entry has the volume bit set
            // as well and would be skipped there.
            if ((attributes & attribute_long_name_mask) == attribute_long_name) {
                long_name.take(entry);
                continue;
            }
            // Called before the volume and dot entries are skipped, so that parts standing before
            // one of those are not carried over to the next file.
            std::optional<std::string> long_text = long_name.finish(entry);
            if ((attributes & attribute_volume) != 0) {
                continue;
            }
            const std::string stored = short_name(entry);
            // These two lead to the folder itself and to its parent; following them would only
            // report folders as reached before.
            if (stored == "." || stored == "..") {
                continue;
            }
            const std::string name = long_text ? *long_text : stored;
            const std::string entry_path = path.empty() ? name : path + "/" + name;
            const bool entry_safe = path_safe && safe_name(name);
            const std::uint32_t cluster = u16le(entry, entry_cluster);
            if ((attributes & attribute_folder) != 0) {
                read_subfolder(cluster, entry_path, entry_safe, depth + 1);
            } else {
                add_file(entry_path, entry_safe, cluster, u32le(entry, entry_size_field));
            }
        }
    }

    void read_subfolder(std::uint32_t cluster, const std::string& path, bool path_safe, int depth)
    {
        // Bounds the recursion between read_folder and read_subfolder, and with it the stack,
        // however deep the image nests its folders.
        if (depth > fat_folder_depth_limit) {
            v_.problems_.push_back({path, "folders nest deeper than " + std::to_string(fat_folder_depth_limit) +
                                              "; its entries are not listed"});
            return;
        }
        // A folder entry may point back to a folder above it or to one already listed. The range
        // is tested first because the cluster is still unchecked here; one that is out of range
        // goes on to follow, which reports it.
        if (cluster >= first_cluster && cluster < v_.cluster_count_ + first_cluster &&
            is_folder(owner_[cluster - first_cluster])) {
            v_.problems_.push_back({path, "the folder's cluster " + std::to_string(cluster) +
                                              " was reached before; its entries are not listed again"});
            return;
        }
        std::vector<std::uint32_t> chain;
        const auto owner = static_cast<std::uint32_t>(folders_.size()) | folder_bit;
        // Added before the chain is followed, since the owner value is this path's index and
        // owner_path may look it up.
        folders_.push_back(path);
        // A folder's entry is not asked for a size here, so there is no limit and the chain runs
        // to its end marker. On damage, chain still holds the clusters up to there, all of them
        // inside the image.
        const std::string damage = follow(cluster, owner, std::nullopt, chain);
        if (!damage.empty()) {
            v_.problems_.push_back({path, damage + " (the folder's entries up to there are listed)"});
        }
        std::vector<std::uint8_t> entries;
        // The clusters need not lie side by side, so they are copied into one run of bytes for
        // read_folder.
        entries.reserve(chain.size() * v_.cluster_bytes_);
        for (const std::uint32_t c : chain) {
            const auto bytes = v_.volume_.subspan(static_cast<std::size_t>(v_.data_start_ + std::uint64_t{c - first_cluster} * v_.cluster_bytes_),
                                                  v_.cluster_bytes_);
            entries.insert(entries.end(), bytes.begin(), bytes.end());
        }
        read_folder(entries, path, path_safe, depth);
    }

    void add_file(const std::string& path, bool path_safe, std::uint32_t cluster, std::uint32_t size)
    {
        const auto index = static_cast<std::uint32_t>(v_.files_.size());
        // Listed before its chain is followed, because the chain is claimed under this index. A
        // damaged file stays in the list with sound set to false.
        v_.files_.push_back({path, size, path_safe, true, {}});
        // Rounded up, in 64 bits so that a size near 4 GB does not wrap: 1,025 bytes in clusters
        // of 1,024 need 2, and 0 bytes need none.
        const std::uint64_t needed = (std::uint64_t{size} + v_.cluster_bytes_ - 1) / v_.cluster_bytes_;
        std::string damage;
        // Cluster 0 stands for no cluster, which is right for an empty file: it stays sound with
        // an empty chain, and read_file gives no bytes for it.
        if (cluster == 0) {
            if (size != 0) {
                damage = "it has no cluster for its " + std::to_string(size) + " bytes";
            }
        } else if (needed == 0) {
            damage = "it is empty, yet its entry names cluster " + std::to_string(cluster);
        } else {
            std::vector<std::uint32_t> chain;
            damage = follow(cluster, index, needed, chain);
            v_.files_[index].clusters = std::move(chain);
        }
        if (!damage.empty()) {
            v_.files_[index].sound = false;
            v_.problems_.push_back({path, damage});
        }
    }

    FatVolume& v_;
    std::span<const std::uint8_t> fat_;
    std::vector<std::uint32_t> owner_;  // for each cluster from 2: what holds it
    std::vector<std::string> folders_;  // the paths of the folders read
};

// Opens the volume at sector 0 or, failing that, in the first FAT partition, then lists all of it
// at once. The volume keeps a view of image instead of a copy, so the image's bytes must outlive
// it.
FatOpened open_fat_volume(std::span<const std::uint8_t> image)
{
    FatOpened opened;
    Layout layout;
    std::uint64_t offset = 0;
    FatOpenError error = check_boot_sector(image, layout);
    // A sector 0 whose fields do not hold and which starts with no jump is no boot sector: then the
    // first partition of a FAT type in its partition table, if it has one.
    if (error != FatOpenError::none && image.size() >= boot_sector_size && image[0] != jump_short &&
        image[0] != jump_near) {
        // Replaces the field error, which says nothing useful about a sector that is no boot
        // sector. With a jump at the start, the field error is kept and reported.
        error = FatOpenError::no_boot_sector;
        // The signature is part of the loop's condition, so without it no table entry is looked at
        // and the error stays no_boot_sector.
        for (std::size_t i = 0; i < mbr_entries && image[mbr_signature] == 0x55 && image[mbr_signature + 1] == 0xAA; ++i) {
            const std::size_t at = mbr_table + i * mbr_entry_size;
            if (std::find(fat_partition_types.begin(), fat_partition_types.end(), image[at + mbr_entry_type]) ==
                fat_partition_types.end()) {
                continue;
            }
            // Widened before the multiplication, as a 32-bit sector number times 512 can pass 4
            // GB. A start of 63 gives byte 32,256.
            offset = std::uint64_t{u32le(image, at + mbr_entry_start)} * mbr_sector_size;
            error = offset == 0 || offset >= image.size() ? FatOpenError::partition_outside_image
                                                         : check_boot_sector(image.subspan(static_cast<std::size_t>(offset)), layout);
            // Only the first partition of a FAT type is tried; if its boot sector fails, that
            // error is the result.
            break;
        }
    }
    if (error != FatOpenError::none) {
        opened.error = error;
        return opened;
    }
    FatVolume volume;
    volume.volume_ = image.subspan(static_cast<std::size_t>(offset));
    volume.type_ = layout.type;
    volume.offset_ = offset;
    volume.cluster_bytes_ = layout.cluster_bytes;
    volume.data_start_ = layout.data_start;
    volume.cluster_count_ = layout.cluster_count;
    // An image cut short is still opened and the shortfall noted under an empty path; only files
    // and folders with a cluster in the lost part are reported as damaged.
    if (layout.total_bytes > volume.volume_.size()) {
        volume.problems_.push_back({"", "the image ends " + std::to_string(layout.total_bytes - volume.volume_.size()) +
                                            " bytes before its file system does"});
    }
    // Only the first FAT is handed over; the other copies are neither read nor compared.
    FatLister lister(volume, volume.volume_.subspan(static_cast<std::size_t>(layout.fat_start), static_cast<std::size_t>(layout.fat_bytes)));
    lister.list(volume.volume_.subspan(static_cast<std::size_t>(layout.root_start), std::size_t{layout.root_entries} * entry_size));
    // The lister still refers to the local volume, so nothing may be listed after this move.
    opened.volume = std::move(volume);
    return opened;
}

// Joins the file's clusters in chain order. Gives nothing for a file that is not sound or whose
// clusters do not add up to its size, so a caller never gets part of a file.
std::optional<std::vector<std::uint8_t>> FatVolume::read_file(const FatFile& file) const
{
    if (!file.sound) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(file.size);
    for (const std::uint32_t cluster : file.clusters) {
        const std::uint64_t start = data_start_ + std::uint64_t{cluster - first_cluster} * cluster_bytes_;
        // Checked again here, since the FatFile comes from the caller. For a cluster below 2 the
        // subtraction above wraps, but start is not used before this test has turned it down.
        if (start + cluster_bytes_ > volume_.size() || cluster < first_cluster) {
            return std::nullopt;
        }
        // The last cluster is taken only as far as the size goes: 2,500 bytes in clusters of 1,024
        // are taken as 1,024, 1,024 and 452.
        const std::size_t take = std::min<std::size_t>(cluster_bytes_, file.size - bytes.size());
        bytes.insert(bytes.end(), volume_.begin() + static_cast<std::ptrdiff_t>(start),
                     volume_.begin() + static_cast<std::ptrdiff_t>(start + take));
    }
    if (bytes.size() != file.size) {
        return std::nullopt;
    }
    return bytes;
}
