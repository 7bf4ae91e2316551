// The FAT12 and FAT16 reader against images made by mtools, an independent writer: floppies, a FAT16
// image raw and behind an MBR, every file's bytes compared with what mtools copies out; then images
// patched into damage (chains that loop, cross, run past the end or do not fit their size, bad boot
// sector fields, a folder that holds itself, folders nested too deep, an image cut short, names that
// could lead outside a folder), each told and bounded with the good files still listed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fat_volume.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

// All three programs must be there, so a machine without mpartition skips even the tests that need
// no partition table.
bool have_mtools()
{
    return fs::exists("/usr/bin/mformat") && fs::exists("/usr/bin/mcopy") && fs::exists("/usr/bin/mpartition");
}

// Bytes that show a shift or a swap: no period short of 251.
Bytes pattern(std::size_t size, std::uint8_t seed)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        // 7 and the prime 251 share no factor, so the values within each run of 251 bytes are all
        // different, and i / 251 moves the next run up by one: with seed 1, byte 0 is 1 and byte
        // 251 is 2. Clusters read in the wrong order therefore compare unequal, and two seeds give
        // different bytes at the same offset.
        bytes[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 251) % 251);
    }
    return bytes;
}

// Little-endian, as FAT stores its fields. Neither this nor put16 checks bounds, so at + 1 must
// lie inside b.
std::uint32_t get16(const Bytes& b, std::size_t at) { return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8); }
void put16(Bytes& b, std::size_t at, std::uint32_t v)
{
    // The casts keep the low 16 bits of v; higher ones are dropped without notice.
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// An image file that mtools writes into, at an offset when it lies behind a partition table.
class MtoolsImage {
public:
    // Offset 0 stands for a file system that fills the whole image, with no partition table before
    // it.
    explicit MtoolsImage(std::uint64_t offset = 0) : offset_(offset) {}

    // Runs one mtools program on the image; the test fails with its output when it does.
    void run(const std::string& tool, std::vector<std::string> args) const
    {
        test_support::RunOptions options;
        options.args.push_back(tool);
        options.args.insert(options.args.end(), args.begin(), args.end());
        // MTOOLSRC points into the scratch folder, so that drive letters come from the file that
        // the partitioned case writes there and not from the user's own settings.
        options.env = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", (dir_ / "mtoolsrc").string()}};
        const auto result = test_support::run_program("/usr/bin/env", options);
        // ASSERT_EQ leaves only this function: the test is marked failed, but the caller goes on
        // to its next step.
        ASSERT_EQ(result.exit_code, 0) << tool << ": " << result.out << result.err;
    }

    std::string target() const
    {
        // mtools takes the start of a file system as "@@" and a byte offset after the image's
        // name, such as disk.img@@32256 for a partition at sector 63.
        return offset_ == 0 ? image().string() : image().string() + "@@" + std::to_string(offset_);
    }

    void format(std::vector<std::string> args) const
    {
        std::vector<std::string> all{"-C", "-i", target()};
        if (offset_ != 0) {
            // -C makes mformat create the image file. Behind a partition table the file exists
            // already and must keep its table, so the option goes; it is taken off the front, so
            // it has to stay first in the list.
            all.erase(all.begin());
        }
        all.insert(all.end(), args.begin(), args.end());
        all.push_back("::");
        run("mformat", all);
    }

    void folder(const std::string& path) const { run("mmd", {"-i", target(), "::" + path}); }
    void put(const std::string& path, const Bytes& bytes) const
    {
        // The same host file is written over for each call; the name inside the image comes from
        // path alone.
        write_file(dir_ / "put", bytes);
        run("mcopy", {"-i", target(), (dir_ / "put").string(), "::" + path});
    }
    void remove(const std::string& path) const { run("mdel", {"-i", target(), "::" + path}); }
    Bytes take(const std::string& path) const
    {
        const fs::path out = dir_ / "take";
        // The file of an earlier call goes first, so that a copy that fails gives empty bytes and
        // not the previous file's.
        fs::remove(out);
        run("mcopy", {"-n", "-i", target(), "::" + path, out.string()});
        return fs::exists(out) ? read_file(out) : Bytes{};
    }

    fs::path image() const { return dir_ / "disk.img"; }
    const fs::path& dir() const { return dir_.path(); }

private:
    test_support::ScratchDir dir_;
    std::uint64_t offset_;
};

// The pointers lead into the volume's own list, so the volume must outlive the map. If two files
// have the same path, the later one stays.
std::map<std::string, const FatFile*> by_path(const FatVolume& volume)
{
    std::map<std::string, const FatFile*> files;
    for (const FatFile& file : volume.files()) {
        files[file.path] = &file;
    }
    return files;
}

std::string problems_text(const FatVolume& volume)
{
    std::string text;
    for (const FatProblem& p : volume.problems()) {
        text += "[" + p.path + ": " + p.what + "] ";
    }
    return text;
}

// ---- Good images ----

struct GoodCase {
    const char* name;
    std::vector<std::string> format;  // mformat's options
    bool partitioned;                  // behind an MBR made by mpartition
    FatType type;
    std::uint32_t cluster_bytes;       // what the format gives
};

class GoodImage : public ::testing::TestWithParam<GoodCase> {};

// Builds an image with mtools while noting in expected what it should hold, then opens the raw
// bytes and compares type, paths and contents. Contents are checked twice, against the pattern and
// against mcopy's output, so a mistake in how the image was filled shows apart from one in the
// reader.
TEST_P(GoodImage, ListsEveryFileWithTheBytesThatMtoolsCopiesOut)
{
    if (!have_mtools()) {
        GTEST_SKIP() << "mtools is not installed";
    }
    const GoodCase& c = GetParam();
    // The partition starts after one track of 63 sectors, at byte 32256. This has to agree with
    // the -s given to mpartition and the -H given to mformat.
    constexpr std::uint64_t partition_start = 63 * 512;
    MtoolsImage disk(c.partitioned ? partition_start : 0);
    if (c.partitioned) {
        // mpartition works on an image that is already there. 40 cylinders of 16 heads and 63
        // sectors are 40320 sectors, which fit in the 43008 of 21 MB; less the first track they
        // leave 40257, the -T of the fat16mbr case.
        write_file(disk.image(), Bytes(21 * 1024 * 1024, 0));
        write_file(disk.dir() / "mtoolsrc", "drive c: file=\"" + disk.image().string() + "\" partition=1\n");
        // -I writes an empty partition table and -c then adds the partition to it, so the order
        // matters, and both must come before the format.
        disk.run("mpartition", {"-I", "c:"});
        disk.run("mpartition", {"-c", "-t", "40", "-h", "16", "-s", "63", "c:"});
    }
    disk.format(c.format);
    disk.folder("ART");
    disk.folder("ART/CARDS");
    const std::uint32_t cluster = c.cluster_bytes;
    // The sizes sit on the edges of cluster counting: four clusters and a part, one byte into a
    // second cluster, no byte and so no cluster, and exactly one full cluster.
    std::map<std::string, Bytes> expected{
        {"ART/GRLIB1.DAT", pattern(cluster * 4 + 100, 1)},
        {"ART/CARDS/Birthday Greetings.pog", pattern(cluster + 1, 2)},
        {"EMPTY.TXT", {}},
        {"ONE.BIN", pattern(cluster, 3)},
    };
    for (const auto& [path, bytes] : expected) {
        disk.put(path, bytes);
    }
    // A hole of three clusters that the next file fills before it goes on past B.BIN.
    disk.put("A.BIN", pattern(cluster * 3, 4));
    disk.put("B.BIN", pattern(cluster * 2, 5));
    // A.BIN is not put in expected: its deleted entry is still in the root folder, and a reader
    // that listed it would fail the comparison of the path sets.
    disk.remove("A.BIN");
    expected["B.BIN"] = pattern(cluster * 2, 5);
    // Seven bytes short of six clusters, so the file cannot fit in the hole of three and its chain
    // has to go on elsewhere.
    expected["FRAG.BIN"] = pattern(cluster * 6 - 7, 6);
    disk.put("FRAG.BIN", expected["FRAG.BIN"]);
    // A lower-case name that fits 8.3 is stored upper case.
    disk.put("readme.txt", pattern(10, 7));
    expected["README.TXT"] = pattern(10, 7);

    const Bytes image = read_file(disk.image());
    const FatOpened opened = open_fat_volume(image);
    ASSERT_EQ(opened.error, FatOpenError::none) << to_string(opened.error);
    const FatVolume& volume = *opened.volume;
    EXPECT_EQ(volume.type(), c.type);
    EXPECT_EQ(volume.cluster_bytes(), c.cluster_bytes);
    // The reader gets only the image's bytes, so the right offset here means that it found the
    // partition through the table by itself.
    EXPECT_EQ(volume.offset(), c.partitioned ? partition_start : 0);
    EXPECT_TRUE(volume.problems().empty()) << problems_text(volume);

    std::set<std::string> listed;
    for (const FatFile& file : volume.files()) {
        listed.insert(file.path);
    }
    std::set<std::string> wanted;
    for (const auto& entry : expected) {
        wanted.insert(entry.first);
    }
    EXPECT_EQ(listed, wanted);
    for (const FatFile& file : volume.files()) {
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(file.sound);
        EXPECT_TRUE(file.safe_path);
        const auto bytes = volume.read_file(file);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(file.size, bytes->size());
        EXPECT_EQ(*bytes, expected[file.path]);
        // take also returns empty bytes when nothing was copied, so for an empty file the
        // comparison would prove nothing.
        if (!bytes->empty()) {
            EXPECT_EQ(*bytes, disk.take(file.path));
        }
    }
    // The fragmented file really is: its chain jumps over B.BIN's clusters.
    const auto files = by_path(volume);
    ASSERT_TRUE(files.count("FRAG.BIN"));
    const auto& chain = files.at("FRAG.BIN")->clusters;
    ASSERT_EQ(chain.size(), 6u);
    // adjacent_find stops at the first pair that is not consecutive and returns end when the whole
    // chain is in one run. A chain of 10, 11, 12, 15, 16, 17 stops at 12, which is what the test
    // wants.
    EXPECT_FALSE(std::adjacent_find(chain.begin(), chain.end(), [](auto a, auto b) { return b != a + 1; }) == chain.end());
    EXPECT_TRUE(files.at("EMPTY.TXT")->clusters.empty());
    EXPECT_EQ(files.at("ONE.BIN")->clusters.size(), 1u);
}

// The cluster sizes follow from the formats: -c 4 gives 4 sectors of 512 bytes, 2048. The type
// follows from the number of clusters: about 10000 in the two hard disk images is above FAT12's
// limit of 4084, while the floppies stay below it. Each name becomes part of a test's name, so it
// may hold only letters, digits and underscores and must be unique.
INSTANTIATE_TEST_SUITE_P(
    Mtools, GoodImage,
    ::testing::Values(GoodCase{"floppy360", {"-f", "360", "-v", "LABEL"}, false, FatType::fat12, 1024},
                      GoodCase{"floppy1440", {"-f", "1440"}, false, FatType::fat12, 512},
                      GoodCase{"fat16raw", {"-T", "40960", "-h", "16", "-s", "63", "-c", "4"}, false, FatType::fat16, 2048},
                      GoodCase{"fat16mbr", {"-T", "40257", "-h", "16", "-s", "63", "-H", "63", "-c", "4"}, true,
                               FatType::fat16, 2048}),
    [](const ::testing::TestParamInfo<GoodCase>& param_info) { return std::string(param_info.param.name); });

// ---- Damaged images ----

// A 1.44 MB floppy with files whose places the damage cases patch, and the places found by the
// format's own definition (boot sector fields, root folder entries, FAT12 entries).
class DamagedImage : public ::testing::Test {
protected:
    // These offsets hold only for the layout that "-f 1440" gives; another format in SetUp needs
    // other values.
    static constexpr std::size_t sector = 512;
    static constexpr std::size_t fat_at = 1 * sector;        // one reserved sector
    static constexpr std::size_t root_at = 19 * sector;      // two FATs of nine sectors
    // 224 entries of 32 bytes fill 14 sectors, and 19 + 14 is 33. The disk's 2880 sectors leave
    // 2847 clusters of one sector, numbered 2 to 2848.
    static constexpr std::size_t data_at = 33 * sector;      // 224 root entries
    static constexpr std::size_t cluster = 512;

    void SetUp() override
    {
        if (!have_mtools()) {
            GTEST_SKIP() << "mtools is not installed";
        }
        disk_.format({"-f", "1440"});
        disk_.folder("ART");
        // Three clusters each, so that a chain has a first, a middle and a last link to patch.
        disk_.put("ART/A.DAT", pattern(cluster * 3, 1));
        disk_.put("ART/B.DAT", pattern(cluster * 3, 2));
        disk_.put("GOOD.TXT", pattern(cluster * 2 + 5, 3));
        disk_.put("NAMED.TXT", pattern(40, 4));
        disk_.put("Long name one.txt", pattern(41, 5));
        // Patches change this copy in memory, not the file on disk. A test that writes more with
        // mtools must read the image again, which also drops its patches.
        image_ = read_file(disk_.image());
    }

    // The offset of the entry whose 11-byte name is name in the folder that starts at folder.
    std::size_t entry(std::size_t folder, const std::string& name, std::size_t entries = 224) const
    {
        // A folder is a row of 32-byte entries that begin with the name, padded with spaces to 8 +
        // 3 characters. The root has 224 of them; a folder of one cluster has 512 / 32 = 16, which
        // callers must pass. On a miss the folder's start is returned, so that a following patch
        // still lands inside the image while the test fails.
        for (std::size_t at = folder; at < folder + entries * 32; at += 32) {
            if (std::equal(name.begin(), name.end(), image_.begin() + static_cast<std::ptrdiff_t>(at))) {
                return at;
            }
        }
        ADD_FAILURE() << "no entry " << name;
        return folder;
    }
    // Cluster numbers begin at 2: cluster 2 is at data_at, byte 16896, and cluster 3 at 17408. n
    // is unsigned, so 0 or 1 would wrap to a huge offset.
    std::size_t cluster_at(std::uint32_t n) const { return data_at + (n - 2) * cluster; }
    std::uint32_t first_cluster(std::size_t entry_at) const { return get16(image_, entry_at + 26); }
    // Looked up anew in image_ at each call, so a patch to ART's entry changes the answer for this
    // and for a_first and b_first.
    std::size_t art() const { return cluster_at(first_cluster(entry(root_at, "ART        "))); }
    std::uint32_t a_first() const { return first_cluster(entry(art(), "A       DAT", 16)); }
    std::uint32_t b_first() const { return first_cluster(entry(art(), "B       DAT", 16)); }

    // Sets a cluster's entry in both FATs.
    void set_fat(std::uint32_t n, std::uint32_t value)
    {
        // Both copies get the value, so the outcome does not depend on which one the reader uses.
        for (const std::size_t fat : {fat_at, fat_at + 9 * sector}) {
            // Entries are 12 bits, two in three bytes. Cluster 4 begins at byte 6 and takes the
            // low 12 bits of the pair there; cluster 5 begins at byte 7 and takes the high 12. The
            // other four bits belong to the neighbour and are kept. value must not exceed 0xFFF.
            const std::size_t at = fat + n * 3 / 2;
            const std::uint32_t pair = get16(image_, at);
            put16(image_, at, (n & 1) != 0 ? (pair & 0x000F) | value << 4 : (pair & 0xF000) | value);
        }
    }

    // The listing after a patch: the files named sound are sound with their bytes, the ones named
    // damaged are not, and each damaged one is named by a problem that holds the words given.
    void expect_listing(const std::set<std::string>& damaged, const std::string& words)
    {
        const FatOpened opened = open_fat_volume(image_);
        ASSERT_EQ(opened.error, FatOpenError::none) << to_string(opened.error);
        const FatVolume& volume = *opened.volume;
        const auto files = by_path(volume);
        const std::map<std::string, Bytes> sound{{"ART/A.DAT", pattern(cluster * 3, 1)},
                                                  {"ART/B.DAT", pattern(cluster * 3, 2)},
                                                  {"GOOD.TXT", pattern(cluster * 2 + 5, 3)},
                                                  {"NAMED.TXT", pattern(40, 4)},
                                                  {"Long name one.txt", pattern(41, 5)}};
        // Only the five files of SetUp are checked; others in the listing are ignored. With an
        // empty damaged set, words is not used and the call just demands that all five are intact.
        for (const auto& [path, bytes] : sound) {
            SCOPED_TRACE(path);
            ASSERT_TRUE(files.count(path)) << "not listed";
            if (damaged.count(path)) {
                EXPECT_FALSE(files.at(path)->sound);
                EXPECT_FALSE(volume.read_file(*files.at(path)).has_value());
                // Path and words must be in the same problem; a fitting text about another file
                // does not count.
                const bool told = std::any_of(volume.problems().begin(), volume.problems().end(), [&](const FatProblem& p) {
                    return p.path == path && p.what.find(words) != std::string::npos;
                });
                EXPECT_TRUE(told) << problems_text(volume);
            } else {
                EXPECT_TRUE(files.at(path)->sound);
                EXPECT_EQ(volume.read_file(*files.at(path)), bytes);
            }
        }
    }

    MtoolsImage disk_;
    Bytes image_;
};

TEST_F(DamagedImage, ChainsThatLoopCrossRunPastTheEndOrMissTheirSizeAreToldAndTheRestListed)
{
    const Bytes good = image_;
    struct Case {
        const char* name;
        std::function<void()> patch;
        std::set<std::string> damaged;
        const char* words;
    };
    // Taken from the undamaged image, before a patch can change where the entries lead. On the
    // fresh disk A.DAT lies in clusters a, a + 1 and a + 2, which the patches below rely on.
    const std::uint32_t a = a_first();
    const std::uint32_t b = b_first();
    const std::size_t a_entry = entry(art(), "A       DAT", 16);
    // In "crossed", B's chain becomes b, a + 1, a + 2: three clusters, just what its size needs,
    // so only the sharing gives it away, and both owners count as damaged. 0xFF0 is 4080 and, like
    // 4000, lies beyond the last cluster, 2848. Byte 26 of an entry is the first cluster and byte
    // 28 the size: a size of 1 needs one cluster where the chain has three, and a chain that ends
    // at a has one where 1536 bytes need three.
    const std::vector<Case> cases{
        {"loop", [&] { set_fat(a + 2, a); }, {"ART/A.DAT"}, "loops back to cluster"},
        {"loop onto itself", [&] { set_fat(a, a); }, {"ART/A.DAT"}, "loops back to cluster"},
        {"crossed", [&] { set_fat(b, a + 1); }, {"ART/A.DAT", "ART/B.DAT"}, "cross"},
        {"past the last cluster", [&] { set_fat(a + 1, 0xFF0); }, {"ART/A.DAT"}, "past the last cluster"},
        {"reserved cluster 1", [&] { set_fat(a, 1); }, {"ART/A.DAT"}, "points to cluster 1"},
        {"free cluster", [&] { set_fat(a + 1, 0); }, {"ART/A.DAT"}, "free cluster"},
        {"bad cluster", [&] { set_fat(a, 0xFF7); }, {"ART/A.DAT"}, "marked bad"},
        {"shorter than its size", [&] { set_fat(a, 0xFFF); }, {"ART/A.DAT"}, "ends after 1 clusters"},
        {"longer than its size", [&] { put16(image_, a_entry + 28, 1); }, {"ART/A.DAT"}, "runs on past the 1 clusters"},
        {"size without clusters", [&] { put16(image_, a_entry + 26, 0); }, {"ART/A.DAT"}, "no cluster for its"},
        {"first cluster past the end", [&] { put16(image_, a_entry + 26, 4000); }, {"ART/A.DAT"}, "past the last cluster"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The patches write to image_ when they are called, so each one starts from an undamaged
        // copy and damage does not add up.
        image_ = good;
        c.patch();
        expect_listing(c.damaged, c.words);
    }
}

TEST_F(DamagedImage, BadBootSectorFieldsAreRefusedEachWithItsReason)
{
    const Bytes good = image_;
    using Patch = std::pair<std::size_t, std::vector<std::uint8_t>>;
    // Each patch is an offset in the boot sector and the bytes to put there, low byte first. The
    // loop reads patches[0] for its trace, so a case needs at least one.
    struct Case {
        std::vector<Patch> patches;
        FatOpenError error;
    };
    // One sector of FAT holds only 341 entries of 12 bits. 0x20 is 32 sectors, one fewer than the
    // 33 before the data. With the 16-bit count at 0 the 32-bit one at offset 32 counts: 0x20000
    // is 131072 sectors, too many clusters for FAT16 at one sector each. The 2 MB root case sets
    // 64 sectors per cluster, which brings that down to 1983 clusters that nine FAT sectors can
    // map, so only the missing room in the image is left to refuse.
    const std::vector<Case> cases{
        {{{11, {0x00, 0x01}}}, FatOpenError::bad_bytes_per_sector},  // 256
        {{{11, {0x00, 0x03}}}, FatOpenError::bad_bytes_per_sector},  // 768
        {{{11, {0x00, 0x20}}}, FatOpenError::bad_bytes_per_sector},  // 8192
        {{{13, {0x00}}}, FatOpenError::bad_sectors_per_cluster},
        {{{13, {0x03}}}, FatOpenError::bad_sectors_per_cluster},
        {{{14, {0x00, 0x00}}}, FatOpenError::bad_reserved_sectors},
        {{{16, {0x00}}}, FatOpenError::bad_fat_count},
        {{{16, {0x05}}}, FatOpenError::bad_fat_count},
        {{{17, {0x00, 0x00}}}, FatOpenError::bad_root_entries},
        {{{19, {0x00, 0x00}}}, FatOpenError::bad_total_sectors},  // and the 32-bit count is 0 too
        {{{19, {0x20, 0x00}}}, FatOpenError::bad_total_sectors},  // fewer than the areas
        {{{22, {0x00, 0x00}}}, FatOpenError::bad_sectors_per_fat},
        {{{22, {0x01, 0x00}}}, FatOpenError::bad_sectors_per_fat},  // too small for 2847 clusters
        {{{19, {0xFF, 0xFF}}}, FatOpenError::bad_sectors_per_fat},  // 65502 clusters: FAT16, 9 sectors
        {{{19, {0x00, 0x00}}, {32, {0x00, 0x00, 0x02, 0x00}}}, FatOpenError::too_many_clusters},
        // A root folder of 2 MB in a file system of 64 MB: past the image's end.
        {{{17, {0xFF, 0xFF}}, {13, {0x40}}, {19, {0x00, 0x00}}, {32, {0x00, 0x00, 0x02, 0x00}}},
         FatOpenError::areas_outside_image},
        {{{0, {0x00}}}, FatOpenError::none},  // a boot sector at offset 0 needs no jump when it holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.patches[0].first << " error " << to_string(c.error));
        image_ = good;
        for (const auto& [at, bytes] : c.patches) {
            std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(at));
        }
        const FatOpened opened = open_fat_volume(image_);
        EXPECT_EQ(opened.error, c.error) << to_string(opened.error);
        // A volume comes back exactly when there is no error, so callers may test either.
        EXPECT_EQ(opened.volume.has_value(), c.error == FatOpenError::none);
    }
}

TEST_F(DamagedImage, AnImageCutShortListsWhatItHolds)
{
    // A file that lies past half of the disk, after a filler that takes the clusters before it.
    disk_.put("FILLER.BIN", pattern(800 * 1024, 6));
    disk_.put("LATE.DAT", pattern(cluster * 2, 7));
    image_ = read_file(disk_.image());
    // Half is 1440 sectors, which reach to cluster 1408. The filler alone takes 1600 clusters, so
    // LATE.DAT lies wholly in the lost half, while the five files of SetUp, written before it, are
    // in the half that stays.
    image_.resize(image_.size() / 2);
    expect_listing({}, "");
    const FatOpened opened = open_fat_volume(image_);
    ASSERT_TRUE(opened.volume);
    const auto files = by_path(*opened.volume);
    ASSERT_TRUE(files.count("LATE.DAT"));
    EXPECT_FALSE(files.at("LATE.DAT")->sound);
    const auto& problems = opened.volume->problems();
    ASSERT_FALSE(problems.empty());
    // An empty path marks a problem of the whole image rather than of one file, and it is told
    // first.
    EXPECT_EQ(problems[0].path, "");
    EXPECT_NE(problems[0].what.find("the image ends 737280 bytes before"), std::string::npos) << problems[0].what;

    // These cuts reach into the areas before the data and are refused outright, unlike the loss of
    // file data above. 511 is one byte short of a boot sector; root_at + 100 ends inside the root
    // folder.
    for (const auto& [size, error] : std::vector<std::pair<std::size_t, FatOpenError>>{
             {0, FatOpenError::no_boot_sector}, {511, FatOpenError::no_boot_sector},
             {root_at + 100, FatOpenError::areas_outside_image}}) {
        SCOPED_TRACE(size);
        Bytes cut(image_.begin(), image_.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(open_fat_volume(cut).error, error);
    }
}

TEST_F(DamagedImage, AFolderThatHoldsItselfIsReadOnce)
{
    disk_.folder("ART/SELF");
    disk_.folder("LOOP");
    disk_.folder("LOOP/BACK");
    image_ = read_file(disk_.image());
    // ART/SELF names ART's own cluster; LOOP/BACK names LOOP's.
    put16(image_, entry(art(), "SELF       ", 16) + 26, first_cluster(entry(root_at, "ART        ")));
    // Taken before the patch to BACK, which lies in this cluster.
    const std::size_t loop = cluster_at(first_cluster(entry(root_at, "LOOP       ")));
    put16(image_, entry(loop, "BACK       ", 16) + 26, first_cluster(entry(root_at, "LOOP       ")));
    expect_listing({}, "");
    const FatOpened opened = open_fat_volume(image_);
    ASSERT_TRUE(opened.volume);
    std::set<std::string> told;
    for (const FatProblem& p : opened.volume->problems()) {
        if (p.what.find("reached before") != std::string::npos) {
            told.insert(p.path);
        }
    }
    EXPECT_EQ(told, (std::set<std::string>{"ART/SELF", "LOOP/BACK"}));
    // Reading a folder again through its inner entry would list its files a second time, such as
    // ART/SELF/A.DAT, and the count would exceed the five of SetUp.
    EXPECT_EQ(opened.volume->files().size(), 5u);
}

TEST_F(DamagedImage, FoldersNestedTooDeepAreBounded)
{
    std::string path = "D";
    std::vector<std::string> args{"-i", disk_.target()};
    for (int depth = 1; depth <= fat_folder_depth_limit + 2; ++depth) {
        // Parents come before their children, so a single mmd can create the whole chain.
        args.push_back("::" + path);
        path += "/D";
    }
    disk_.run("mmd", args);
    disk_.put("D/D/IN.TXT", pattern(3, 8));
    image_ = read_file(disk_.image());
    expect_listing({}, "");
    const FatOpened opened = open_fat_volume(image_);
    ASSERT_TRUE(opened.volume);
    EXPECT_TRUE(by_path(*opened.volume).count("D/D/IN.TXT"));
    std::string deepest = "D";
    // Gives a path of limit + 1 folders, the first one past the limit. With a limit of 3, five
    // folders are made and D/D/D/D is the one told; the fifth is not reached, hence a single
    // problem.
    for (int depth = 2; depth <= fat_folder_depth_limit + 1; ++depth) {
        deepest += "/D";
    }
    ASSERT_EQ(opened.volume->problems().size(), 1u) << problems_text(*opened.volume);
    EXPECT_EQ(opened.volume->problems()[0].path, deepest);
    EXPECT_NE(opened.volume->problems()[0].what.find("nest deeper"), std::string::npos);
}

TEST_F(DamagedImage, NamesThatCouldLeadOutsideAFolderAreFlagged)
{
    const Bytes good = image_;
    disk_.folder("SUB");
    disk_.put("SUB/IN.TXT", pattern(3, 9));
    // Kept beside the image without SUB, so that each case starts from the one it needs.
    const Bytes with_sub = read_file(disk_.image());
    struct Case {
        const char* name;
        bool with_sub;
        std::function<void()> patch;
        std::string path;  // the flagged file's path as read
    };
    // Writes the bytes straight into the entry, since mtools would not store such names. A name of
    // 11 bytes leaves the rest of the entry as it was.
    const auto set_name = [&](std::size_t at, const std::string& name) {
        std::copy(name.begin(), name.end(), image_.begin() + static_cast<std::ptrdiff_t>(at));
    };
    // In the slash case the patched name is the folder's, yet the file within it must be flagged:
    // the whole path counts. The control byte's literal is split because "\x01ED" would be read as
    // one long hexadecimal escape.
    const std::vector<Case> cases{
        {"backslash", false, [&] { set_name(entry(root_at, "NAMED   TXT"), "NA\\ED   TXT"); }, "NA\\ED.TXT"},
        {"control byte", false, [&] { set_name(entry(root_at, "NAMED   TXT"), "NA\x01" "ED   TXT"); }, "NA\x01" "ED.TXT"},
        {"slash in a folder's name", true, [&] { set_name(entry(root_at, "SUB        "), "S/B        "); }, "S/B/IN.TXT"},
        {"dot dot folder by long name", false,
         [&] {
             // The long name's first entry comes just before the short one: "..", then the end.
             const std::size_t short_entry = entry(root_at, "LONGNA~1TXT");
             // Long names hold 16-bit characters from byte 1 of an entry on, so these three writes
             // set the first two characters and the zero that ends the name. The short entry stays
             // untouched, and with it the checksum that ties the two together.
             put16(image_, short_entry - 32 + 1, '.');
             put16(image_, short_entry - 32 + 3, '.');
             put16(image_, short_entry - 32 + 5, 0);
         },
         ".."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image_ = c.with_sub ? with_sub : good;
        c.patch();
        const FatOpened opened = open_fat_volume(image_);
        ASSERT_TRUE(opened.volume);
        const auto files = by_path(*opened.volume);
        ASSERT_TRUE(files.count(c.path)) << "not listed as read";
        EXPECT_FALSE(files.at(c.path)->safe_path);
        // The flag concerns the name alone: the contents are whole, and the file is still listed
        // under the path as read.
        EXPECT_TRUE(files.at(c.path)->sound);
        // Flagging must not spread to files whose own paths are harmless.
        for (const FatFile& file : opened.volume->files()) {
            if (file.path != c.path) {
                EXPECT_TRUE(file.safe_path) << file.path;
            }
        }
    }
}

}  // namespace
