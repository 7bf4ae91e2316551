// A read-only reader of the FAT12 and FAT16 file systems of disk images: raw floppy images and small
// hard-disk images behind an MBR partition table. No Debian library reads FAT, so this one is ours;
// it stands on the C++ library alone.
//
// The image is outside input. Every field of the boot sector is checked before it is used, every
// cluster chain is followed at most once (a chain that loops, crosses another, points past the last
// cluster or does not fit its file's size is told, naming the file, and the rest is listed), folders
// that loop or nest too deep are bounded, and nothing is allocated that the image's size does not
// back: time and memory grow with the image alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum class FatType { fat12, fat16 };

// Why no file system could be read from an image.
enum class FatOpenError {
    none,
    no_boot_sector,           // the image is shorter than one sector, or sector 0 is no boot sector
                              // (its fields do not hold, it starts with no jump) and its partition
                              // table holds no partition of a FAT type
    partition_outside_image,  // the FAT partition starts at sector 0 or past the image's end
    bad_bytes_per_sector,     // not a power of two from 512 to 4096
    bad_sectors_per_cluster,  // not a power of two
    bad_reserved_sectors,     // none
    bad_fat_count,            // not 1 to 4
    bad_root_entries,         // none (a FAT32 volume)
    bad_total_sectors,        // none, or too few for the file system's own areas and one cluster
    bad_sectors_per_fat,      // none, or too few for the volume's clusters
    too_many_clusters,        // more than FAT16 holds (a FAT32 volume)
    areas_outside_image,      // the FATs or the root folder reach past the image's end
};

const char* to_string(FatOpenError error);

// A file of the volume. Its path joins the names of its folders and its own with '/': the long name
// where VFAT entries hold one, else the 8.3 name as it is stored (DOS names are upper case).
struct FatFile {
    std::string path;
    std::uint32_t size = 0;
    // False when a name on its path holds a '/', a '\', a control byte, is empty or is "." or "..":
    // the path is kept as it was read, and no caller may make a file from it (it could lead outside
    // the folder the caller writes into).
    bool safe_path = true;
    // False when its cluster chain is damaged: its problem is among the volume's problems, and
    // read_file gives nothing for it.
    bool sound = true;
    std::vector<std::uint32_t> clusters;  // its chain, in order (as far as it was sound)
};

// Damage found while listing: the path of the file or folder it concerns (empty for the volume
// itself) and what it is.
struct FatProblem {
    std::string path;
    std::string what;
};

class FatVolume {
public:
    FatType type() const { return type_; }
    // Where the file system starts in the image: 0 for a raw image, else its partition's start.
    std::uint64_t offset() const { return offset_; }
    std::uint32_t cluster_count() const { return cluster_count_; }
    std::uint32_t cluster_bytes() const { return cluster_bytes_; }
    // Every file, folder by folder in the order of their entries; folders themselves are not listed.
    const std::vector<FatFile>& files() const { return files_; }
    const std::vector<FatProblem>& problems() const { return problems_; }

    // The bytes of a sound file of this volume; nothing for a damaged one.
    std::optional<std::vector<std::uint8_t>> read_file(const FatFile& file) const;

private:
    friend struct FatOpened open_fat_volume(std::span<const std::uint8_t> image);
    friend class FatLister;

    std::span<const std::uint8_t> volume_;  // from the boot sector to the image's end
    FatType type_ = FatType::fat12;
    std::uint64_t offset_ = 0;
    std::uint32_t cluster_bytes_ = 0;
    std::uint64_t data_start_ = 0;     // bytes from the boot sector
    std::uint32_t cluster_count_ = 0;  // clusters 2 .. cluster_count_ + 1
    std::vector<FatFile> files_;
    std::vector<FatProblem> problems_;
};

struct FatOpened {
    std::optional<FatVolume> volume;
    FatOpenError error = FatOpenError::none;
};

// Reads the file system of a disk image held in memory: a boot sector at its start (a damaged one, which
// starts with a jump, is told as such), else the first partition of type 0x01, 0x04, 0x06 or 0x0E in
// its MBR partition table. The volume refers to the
// image's bytes, which must outlive it. Lists every file at once.
FatOpened open_fat_volume(std::span<const std::uint8_t> image);

// How deep folders may nest below the root: a folder deeper than this is told and not listed.
inline constexpr int fat_folder_depth_limit = 32;
