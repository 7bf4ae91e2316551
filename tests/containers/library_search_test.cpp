// The search of containers for libraries, against containers made by independent writers (mtools,
// zip, lha, libarchive's own writer): every library found where it was put, by its content, with the
// bytes that went in; look-alikes of other kinds left; then hostile containers (names that lead
// outside, links and devices, bombs, deep nesting, damage, a cut), each bounded and told with the
// rest found.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

#include "library_search.h"
#include "test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;
using test_support::write_file;

// The files a container holds: paths with '/' between their names, and their bytes.
using Tree = std::vector<std::pair<std::string, Bytes>>;

// The tests that build containers call this first and skip when it is false. The skip covers a
// whole parameterised test, so cases that need libarchive alone are skipped along with the rest.
bool have_tools()
{
    return fs::exists("/usr/bin/mformat") && fs::exists("/usr/bin/mpartition") && fs::exists("/usr/bin/zip") &&
           fs::exists("/usr/bin/lha");
}

Bytes sample(const char* name)
{
    return read_file(fs::path(ARTSPLIT_SAMPLES) / name);
}

// Takes the low eight bits of successive mt19937 outputs. The C++ standard fixes that generator's
// sequence, and no distribution is used, so a seed and size give the same bytes on each platform
// and run. A failing case can therefore be repeated.
Bytes random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(generator());
    }
    return bytes;
}

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Runs args[0] with the remaining arguments in cwd; env looks the program up on the PATH.
// ASSERT_EQ needs a void function, and a failure returns from here alone: the test is marked
// failed while the calling writer carries on to its next step.
void run(const fs::path& cwd, std::vector<std::string> args, const std::map<std::string, std::string>& env = {})
{
    test_support::RunOptions options;
    options.args = std::move(args);
    options.cwd = cwd;
    options.env = env;
    const auto result = test_support::run_program("/usr/bin/env", options);
    ASSERT_EQ(result.exit_code, 0) << options.args.front() << ": " << result.out << result.err;
}

// Paths in the tree must be relative, since joining a folder with an absolute path would drop the
// folder. Parent folders are made first because the tree lists files and has no entries for
// folders.
void unpack(const fs::path& folder, const Tree& tree)
{
    for (const auto& [path, bytes] : tree) {
        fs::create_directories((folder / path).parent_path());
        write_file(folder / path, bytes);
    }
}

// ---- The writers ----

Bytes with_zip(const Tree& tree)
{
    // The files go into a subfolder and the archive beside it, so the output never lies among its
    // own input.
    test_support::ScratchDir work;
    unpack(work / "in", tree);
    std::vector<std::string> args{"zip", "-q", "-X", (work / "out.zip").string()};
    // Files are named one by one in the tree's order, not found by recursion. lying_bomb and
    // damaged_zip count on the order of the entries.
    for (const auto& entry : tree) {
        args.push_back(entry.first);
    }
    // Running inside the input folder makes the stored names relative to it, for example
    // ART/PARTY.POG, which is the place the search is expected to tell.
    run(work / "in", args);
    return read_file(work / "out.zip");
}

Bytes with_lha(const Tree& tree)
{
    // Same steps as with_zip: unpack the tree, name each file relative to the input folder, read
    // the archive back.
    test_support::ScratchDir work;
    unpack(work / "in", tree);
    std::vector<std::string> args{"lha", "a", (work / "out.lzh").string()};
    for (const auto& entry : tree) {
        args.push_back(entry.first);
    }
    run(work / "in", args);
    return read_file(work / "out.lzh");
}

// A FAT image made by mtools: a 1.44 MB floppy, or a FAT16 hard disk of 20 MB behind an MBR.
Bytes with_mtools(const Tree& tree, bool hard_disk)
{
    test_support::ScratchDir work;
    const fs::path image = work / "disk.img";
    // MTOOLSRC points into the scratch folder, so the drive letter c: is defined by the test and
    // nowhere else. The skip-check variable turns off mtools' own sanity checks of the disk's
    // geometry.
    const std::map<std::string, std::string> env{{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", (work / "mtoolsrc").string()}};
    std::string target = image.string();
    if (hard_disk) {
        // 21 MiB of zeros is 22020096 bytes, which leaves room for the partitioned geometry: 40
        // tracks of 16 heads and 63 sectors are 40320 sectors, or 20643840 bytes.
        write_file(image, Bytes(21 * 1024 * 1024, 0));
        write_file(work / "mtoolsrc", "drive c: file=\"" + image.string() + "\" partition=1\n");
        // The order matters: -I writes an empty partition table, and -c then creates the partition
        // in it.
        run(work.path(), {"mpartition", "-I", "c:"}, env);
        run(work.path(), {"mpartition", "-c", "-t", "40", "-h", "16", "-s", "63", "c:"}, env);
        // The partition starts after the first track, at byte 63 * 512 = 32256. The @@ suffix
        // makes the later mtools commands work from that offset and not from the MBR.
        target += "@@" + std::to_string(63 * 512);
        // 40257 is the 40320 sectors of the disk less the 63 ahead of the partition, and -H
        // records those 63 as hidden. With 4 sectors to a cluster there are about 10000 clusters,
        // which lies in the range of FAT16 (4085 to 65524).
        run(work.path(), {"mformat", "-i", target, "-T", "40257", "-h", "16", "-s", "63", "-H", "63", "-c", "4", "::"}, env);
    } else {
        // Here -C creates the image file itself, so nothing has to be written beforehand.
        run(work.path(), {"mformat", "-C", "-i", target, "-f", "1440", "::"}, env);
    }
    std::set<std::string> folders;
    for (const auto& [path, bytes] : tree) {
        // Walks the slashes from left to right, so a parent is made before its child:
        // ART/CARDS/BORDERS.SHP gives ART, then ART/CARDS. The set keeps mmd from being run twice
        // for one folder, which would fail as the name is taken.
        for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            if (folders.insert(path.substr(0, slash)).second) {
                run(work.path(), {"mmd", "-i", target, "::" + path.substr(0, slash)}, env);
            }
        }
        // One host file is rewritten for each entry, and mcopy gives it its name in the image.
        // Files are copied in the tree's order, so on a fresh floppy the first one gets the first
        // clusters; looping_floppy relies on this.
        write_file(work / "put", bytes);
        run(work.path(), {"mcopy", "-i", target, (work / "put").string(), "::" + path}, env);
    }
    return read_file(image);
}

// An entry for libarchive's writer: a file of bytes (or of that many zeros, streamed), or a link
// or a device.
struct Item {
    std::string path;
    Bytes bytes;
    // A hard link keeps the regular file type and is told apart by a link that is not empty; a
    // symbolic link and a character device have types of their own.
    unsigned type = AE_IFREG;
    std::string link;          // a symbolic link's target, or a hard link's for a file
    // When not zero this takes the place of bytes, both in the size the header tells and in the
    // data written.
    std::uint64_t zeros = 0;   // a file of this many zeros
};

// Writes the items in their order into memory. The setup function picks the format and any filter,
// and must do so before the archive is opened, as libarchive needs a format by then.
Bytes with_libarchive(const std::vector<Item>& items, const std::function<void(struct archive*)>& setup)
{
    Bytes out;
    struct archive* a = archive_write_new();
    setup(a);
    // A last block of 1 byte means no padding at the end, so the result ends where the archive's
    // own data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    // libarchive hands back the pointer given at opening, here the address of out, and takes the
    // returned count as the bytes written. Returning the full size tells it that nothing is left
    // over.
    const auto write = [](struct archive*, void* to, const void* buffer, std::size_t size) -> la_ssize_t {
        auto* bytes = static_cast<Bytes*>(to);
        bytes->insert(bytes->end(), static_cast<const std::uint8_t*>(buffer), static_cast<const std::uint8_t*>(buffer) + size);
        return static_cast<la_ssize_t>(size);
    };
    EXPECT_EQ(archive_write_open(a, &out, nullptr, write, nullptr), ARCHIVE_OK) << archive_error_string(a);
    const Bytes zeros(1 << 20, 0);
    for (const Item& item : items) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, item.path.c_str());
        archive_entry_set_filetype(entry, item.type);
        archive_entry_set_perm(entry, 0644);
        // A fixed time keeps the entries' headers from depending on when the files were made.
        archive_entry_set_mtime(entry, 1000000000, 0);
        // The symbolic link is tested first because it also has a link that is not empty; the
        // second branch would otherwise turn it into a hard link. The two links and the device get
        // no size, for they carry no data.
        if (item.type == AE_IFLNK) {
            archive_entry_set_symlink(entry, item.link.c_str());
        } else if (!item.link.empty()) {
            archive_entry_set_hardlink(entry, item.link.c_str());
        } else if (item.type == AE_IFCHR) {
            archive_entry_set_rdev(entry, makedev(1, 3));
        } else {
            archive_entry_set_size(entry, static_cast<la_int64_t>(item.zeros != 0 ? item.zeros : item.bytes.size()));
        }
        EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << item.path << ": " << archive_error_string(a);
        if (item.zeros != 0) {
            // Sends the zeros in pieces of at most 1 MiB from one shared buffer, so an entry of 64
            // MiB takes 64 writes and never stands in memory unpacked.
            for (std::uint64_t left = item.zeros; left > 0;) {
                const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
                archive_write_data(a, zeros.data(), n);
                left -= n;
            }
        } else if (!item.bytes.empty()) {
            archive_write_data(a, item.bytes.data(), item.bytes.size());
        }
        archive_entry_free(entry);
    }
    // Closing writes what the format keeps for the end, such as a ZIP's central directory, through
    // the callback into out. The bytes are complete only after this call, and freeing comes last.
    EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
    archive_write_free(a);
    return out;
}

std::vector<Item> items_of(const Tree& tree)
{
    std::vector<Item> items;
    for (const auto& [path, bytes] : tree) {
        items.push_back({path, bytes, AE_IFREG, "", 0});
    }
    return items;
}

void format_7z(struct archive* a) { archive_write_set_format_7zip(a); }
// The filter wraps the whole tar stream, so the search has two layers to undo, and its format is
// expected to name both: "tar (gzip)".
void format_tar_gz(struct archive* a)
{
    archive_write_set_format_ustar(a);
    archive_write_add_filter_gzip(a);
}
void format_iso(struct archive* a) { archive_write_set_format_iso9660(a); }
void format_zip(struct archive* a) { archive_write_set_format_zip(a); }
// Restricted pax writes plain ustar headers and adds extended ones only where an entry needs them.
void format_tar(struct archive* a) { archive_write_set_format_pax_restricted(a); }

// ---- The libraries put in ----

// A library as it is expected: its place, its files' paths in the tree, what it is.
struct Expected {
    // Folders from the outermost container inwards. The names of containers nested in it count as
    // folders too, so a library in a ZIP on a floppy has the ZIP's name in this list.
    std::vector<std::string> folders;
    // The path in the tree, not in the container: expect_libraries uses it as the key to the
    // original bytes and compares only its last part with the name found.
    std::string data;
    std::string names;
    LibraryKind kind;
    std::size_t clips;
    IdentityConfidence confidence;
    bool safe = true;
};

// "ART/CARDS/BORDERS.SHP" gives "BORDERS.SHP"; a path without a slash is returned whole.
std::string leaf_of(const std::string& path)
{
    return path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
}

// A DAT library of three clips under names of other kinds, found by its size and names alone.
Tree renamed_library()
{
    using namespace test_library;
    // Three clips of 11 * 52 = 572 bytes make 1716 bytes, and three names of 16 bytes make 48. The
    // two counts agree, which is what the search has to go by; tree_libraries expects it as
    // likely, not certain.
    return {{"CLIPS.BIN", dat_file({lopsided_clip(1), lopsided_clip(2), lopsided_clip(3)})},
            {"CLIPS.TXT", name_file({"ONE", "TWO", "THREE"})}};
}

// Files that look like libraries and are none: random bytes of a DAT's size with a name file of
// random bytes, a text file named .DAT with names beside it, a POG whose head counts more clips
// than it holds.
Tree look_alikes()
{
    using namespace test_library;
    // The bitmaps and the name file stay well formed, so the head is the one thing that speaks
    // against this pair.
    Bytes bad_count = pog_file({lopsided_clip(4), lopsided_clip(5)});
    bad_count[8] = 9;
    std::string text;
    // Each line is 41 bytes, so the loop stops after 42 of them at 1722 bytes. That is enough for
    // three clips but no whole number of them.
    while (text.size() < 3 * 572) {
        text += "Notes of another program, line by line.\r\n";
    }
    // 1716 bytes beside 48 bytes fits three clips and three names exactly, so sizes alone would
    // accept this pair; the random content has to rule it out.
    return {{"OTHER/GAME.DAT", random_bytes(3 * 572, 7)},
            {"OTHER/GAME.NAM", random_bytes(48, 8)},
            {"OTHER/NOTES.DAT", text_bytes(text)},
            {"OTHER/NOTES.NAM", name_file({"A", "B", "C"})},
            {"OTHER/COUNT.POG", bad_count},
            {"OTHER/COUNT.PNM", name_file({"A", "B"})}};
}

// Every kind in folders and subfolders, two libraries in one folder, a renamed one, and look-alikes.
Tree library_tree()
{
    // The look-alikes sit in a folder of their own and are absent from tree_libraries. As the
    // number of libraries must match exactly, taking one of them for a library fails the test.
    Tree tree{{"ART/ANIMALS.DAT", sample("ANIMALS.DAT")}, {"ART/ANIMALS.NAM", sample("ANIMALS.NAM")},
              {"ART/PARTY.POG", sample("PARTY.POG")},     {"ART/PARTY.PNM", sample("PARTY.PNM")},
              {"ART/CARDS/BORDERS.SHP", sample("BORDERS.SHP")}, {"ART/CARDS/BORDERS.SDR", sample("BORDERS.SDR")},
              {"README.TXT", text_bytes("Clips for the cards.\r\n")}};
    for (auto& entry : renamed_library()) {
        tree.push_back(entry);
    }
    for (auto& entry : look_alikes()) {
        tree.push_back(entry);
    }
    return tree;
}

// What library_tree holds, in the order of the places, below the given folders.
std::vector<Expected> tree_libraries(const std::vector<std::string>& above = {})
{
    // Puts the outer containers' folders in front: with DISKS and ART.ZIP above, ART becomes
    // DISKS, ART.ZIP, ART. The data and name paths below stay as they are, since they are keys
    // into the tree.
    const auto below = [&](std::vector<std::string> folders) {
        folders.insert(folders.begin(), above.begin(), above.end());
        return folders;
    };
    // The order is part of what is checked, as expect_libraries compares by position. It differs
    // from the order of library_tree, where CLIPS.BIN comes after the samples.
    return {{below({}), "CLIPS.BIN", "CLIPS.TXT", LibraryKind::DAT, 3, IdentityConfidence::likely},
            {below({"ART"}), "ART/ANIMALS.DAT", "ART/ANIMALS.NAM", LibraryKind::DAT, 15, IdentityConfidence::certain},
            {below({"ART"}), "ART/PARTY.POG", "ART/PARTY.PNM", LibraryKind::POG, 15, IdentityConfidence::certain},
            {below({"ART", "CARDS"}), "ART/CARDS/BORDERS.SHP", "ART/CARDS/BORDERS.SDR", LibraryKind::SHP, 16,
             IdentityConfidence::certain}};
}

std::string problems_text(const ContainerSearch& search)
{
    std::string text;
    for (const ContainerProblem& p : search.problems) {
        text += "[" + p.place + ": " + p.what + "] ";
    }
    return text;
}

// Braces keep the bounds of the names visible, so {A}{B} and {A/B} can be told apart in a failure
// message.
std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names) {
        text += "{" + name + "}";
    }
    return text;
}

// The libraries found are the expected ones, in order, with the bytes of the tree's files.
void expect_libraries(const ContainerSearch& search, const std::vector<Expected>& expected, const Tree& tree)
{
    // A map by path gives the original bytes of a library's two files whatever their order in the
    // tree.
    std::map<std::string, Bytes> files(tree.begin(), tree.end());
    // This must be an ASSERT, because the loop below indexes both lists by the same number. The
    // lambda is part of the failure message and runs only when the sizes differ.
    ASSERT_EQ(search.libraries.size(), expected.size()) << [&] {
        std::string found;
        for (const ContainedLibrary& l : search.libraries) {
            found += joined(l.folders) + l.data.leaf + " ";
        }
        return found;
    }() << problems_text(search);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ContainedLibrary& found = search.libraries[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(e.data);
        EXPECT_EQ(found.folders, e.folders);
        EXPECT_EQ(found.data.leaf, leaf_of(e.data));
        EXPECT_EQ(found.names.leaf, leaf_of(e.names));
        EXPECT_EQ(found.safe_place, e.safe);
        EXPECT_EQ(found.identity.kind, e.kind);
        EXPECT_EQ(found.identity.clips, e.clips);
        EXPECT_EQ(found.identity.confidence, e.confidence) << found.identity.damage;
        // Both pointers are checked before they are followed; a missing one ends the comparison
        // here.
        ASSERT_TRUE(found.data.bytes && found.names.bytes);
        EXPECT_EQ(*found.data.bytes, files[e.data]);
        EXPECT_EQ(*found.names.bytes, files[e.names]);
    }
}

// ---- Containers made by independent writers ----

struct WrittenCase {
    const char* name;
    // Held as a function, so the container is built while its test runs and not when the cases are
    // listed.
    std::function<Bytes(const Tree&)> write;
    const char* format;                // what the search calls it
    std::vector<std::string> above;    // the folders from the outer container to the tree
};

// GoogleTest finds this overload by the argument's type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const WrittenCase& c, std::ostream* os) { *os << c.name; }

class WrittenContainer : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(WrittenContainer, FindsEveryLibraryWithItsPlaceAndBytesAndLeavesTheLookAlikes)
{
    if (!have_tools()) {
        GTEST_SKIP() << "mtools, zip or lha is not installed";
    }
    const WrittenCase& c = GetParam();
    const Tree tree = library_tree();
    const Bytes container = c.write(tree);
    ASSERT_FALSE(container.empty());
    // The quick check on the bytes must agree with the full search, which sets is_container on its
    // own.
    EXPECT_TRUE(looks_like_container(container));

    const ContainerSearch search = search_container(container);
    EXPECT_TRUE(search.is_container);
    // rfind with position 0 can match only at the start, so the format must begin with the
    // expected words and may go on with more.
    EXPECT_EQ(search.format.rfind(c.format, 0), 0u) << search.format;
    // The look-alikes must be passed over in silence: a problem told about one of them fails the
    // case as well.
    EXPECT_TRUE(search.problems.empty()) << problems_text(search);
    expect_libraries(search, tree_libraries(c.above), tree);
}

// The last two cases nest one container in another. The format is then that of the outer one, and
// the inner container's file name, such as ART.ZIP, appears among the folders. The final lambda
// supplies the test names, which is why the case names hold letters, digits and underscores alone.
INSTANTIATE_TEST_SUITE_P(
    Writers, WrittenContainer,
    ::testing::Values(
        WrittenCase{"floppy1440", [](const Tree& files) { return with_mtools(files, false); }, "FAT12 disk image", {}},
        WrittenCase{"fat16mbr", [](const Tree& files) { return with_mtools(files, true); }, "FAT16 disk image", {}},
        WrittenCase{"zip", with_zip, "ZIP", {}},
        WrittenCase{"lha", with_lha, "LHA", {}},
        WrittenCase{"sevenzip", [](const Tree& files) { return with_libarchive(items_of(files), format_7z); }, "7z", {}},
        WrittenCase{"targz", [](const Tree& files) { return with_libarchive(items_of(files), format_tar_gz); }, "tar (gzip)", {}},
        WrittenCase{"iso9660", [](const Tree& files) { return with_libarchive(items_of(files), format_iso); }, "ISO 9660", {}},
        WrittenCase{"zip_on_floppy",
                    [](const Tree& files) { return with_mtools({{"DISKS/ART.ZIP", with_zip(files)}}, false); },
                    "FAT12 disk image", {"DISKS", "ART.ZIP"}},
        WrittenCase{"floppy_in_zip",
                    [](const Tree& files) { return with_zip({{"IMAGES/DISK1.IMG", with_mtools(files, false)}}); }, "ZIP",
                    {"IMAGES", "DISK1.IMG"}}),
    [](const ::testing::TestParamInfo<WrittenCase>& param_info) { return std::string(param_info.param.name); });

// ---- Hostile containers ----

Item item(const std::string& path, const Bytes& bytes)
{
    return {path, bytes, AE_IFREG, "", 0};
}

// A small library, its two files under a stem.
std::vector<Item> library_items(const std::string& stem, int seed = 1)
{
    using namespace test_library;
    // The data holds two clips of neighbouring seeds, so 1144 bytes with 32 bytes of names.
    // Libraries with different seeds have different data, which damaged_zip needs to find the
    // right one in the archive.
    return {item(stem + ".DAT", dat_file({lopsided_clip(seed), lopsided_clip(seed + 1)})),
            item(stem + ".NAM", name_file({"FIRST", "SECOND"}))};
}

std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Tree is made of standard types alone, so lookup by argument type would not find this operator;
// it is found because its users stand in the same namespace.
Tree operator+(Tree a, const Tree& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Carries over paths and bytes only. An item's type, link and count of zeros have no place in a
// Tree, so this suits plain files.
Tree tree_of(const std::vector<Item>& items)
{
    Tree tree;
    for (const Item& i : items) {
        tree.emplace_back(i.path, i.bytes);
    }
    return tree;
}

// Containers within containers, depth of them around a library, beside a library of its own.
Bytes nested_zips(int depth)
{
    // Built from the inside out. The library DEEP is zipped first, then wrapped as L10.ZIP, L9.ZIP
    // and so on down to L2.ZIP for a depth of 10, and the last call adds L1.ZIP beside OUTER. From
    // outside the path to DEEP.DAT runs through L1.ZIP first and L10.ZIP last.
    Bytes inner = with_libarchive(library_items("DEEP"), format_zip);
    for (int level = depth; level >= 2; --level) {
        inner = with_libarchive({item("L" + std::to_string(level) + ".ZIP", inner)}, format_zip);
    }
    return with_libarchive(library_items("OUTER") + std::vector<Item>{item("L1.ZIP", inner)}, format_zip);
}

// The place as problems tell it, joined by slashes: two levels give "L1.ZIP/L2.ZIP".
// nested_folders gives the same path as separate names, the form a library's folders have.
std::string nested_place(int levels)
{
    std::string place;
    for (int level = 1; level <= levels; ++level) {
        place += (level > 1 ? "/L" : "L") + std::to_string(level) + ".ZIP";
    }
    return place;
}

std::vector<std::string> nested_folders(int levels)
{
    std::vector<std::string> folders;
    for (int level = 1; level <= levels; ++level) {
        folders.push_back("L" + std::to_string(level) + ".ZIP");
    }
    return folders;
}

// Gives the offset of the first match. A missing sequence is recorded by an EXPECT, since an
// ASSERT cannot be used in a function that returns a value.
std::size_t find_bytes(const Bytes& in, const Bytes& what)
{
    const auto at = std::search(in.begin(), in.end(), what.begin(), what.end());
    EXPECT_NE(at, in.end());
    return static_cast<std::size_t>(at - in.begin());
}

// Reads little-endian, as ZIP stores its numbers: 50 4B 03 04 gives 0x04034B50. The top byte is
// widened to unsigned before its shift, because a byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit.
std::uint32_t get32(const Bytes& b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The counterpart of get32, lowest byte first: 1000 is written as E8 03 00 00.
void put32(Bytes& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// A ZIP by zip whose first entry, 8 MiB of zeros, claims in both its headers to unpack to 1000 bytes.
Bytes lying_bomb()
{
    Bytes zip = with_zip(Tree{{"BOMB.DAT", Bytes(8 << 20, 0)}} + tree_of(library_items("GOOD")));
    // The checks before each change make sure that the offsets hit what they are meant to: the
    // local header's signature at 0 and its unpacked size at 22. They also show that zip wrote the
    // true size here and did not leave it for a descriptor after the data.
    EXPECT_EQ(get32(zip, 0), 0x04034B50u);
    EXPECT_EQ(get32(zip, 22), 8u << 20);
    put32(zip, 22, 1000);  // the entry's size in its local header
    // The first central record belongs to BOMB.DAT, as it was named first. Its unpacked size lies
    // 24 bytes in, not 22, because the central record has an additional version field.
    const std::size_t central = find_bytes(zip, {'P', 'K', 1, 2});
    EXPECT_EQ(get32(zip, central + 24), 8u << 20);
    // With both headers at 1000 the entry claims less than the limit of 1 MiB in small_entries, so
    // the excess shows only while the data is being unpacked.
    put32(zip, central + 24, 1000);  // and in the central directory
    return zip;
}

// A stored ZIP with two libraries, bytes in the middle of BAD.DAT's data flipped.
Bytes damaged_zip()
{
    const std::vector<Item> items = library_items("GOOD") + library_items("BAD", 5);
    test_support::ScratchDir work;
    unpack(work / "in", tree_of(items));
    // -0 stores without compressing. The bytes of BAD.DAT then stand in the archive as they are,
    // so they can be found by content and changed without upsetting a compressed stream.
    std::vector<std::string> args{"zip", "-q", "-X", "-0", (work / "out.zip").string()};
    for (const Item& i : items) {
        args.push_back(i.path);
    }
    run(work / "in", args);
    Bytes zip = read_file(work / "out.zip");
    // Index 2 is BAD.DAT: the items are GOOD.DAT, GOOD.NAM, BAD.DAT, BAD.NAM.
    const std::size_t data = find_bytes(zip, items[2].bytes);
    // Eight of the 1144 data bytes change, while the sizes and headers stay as they were. The
    // checksum kept for the entry no longer fits its data.
    for (std::size_t i = 500; i < 508; ++i) {
        zip[data + i] ^= 0x5A;
    }
    return zip;
}

// A container cut at three quarters, inside its last entry.
Bytes cut(Bytes bytes)
{
    // The callers put a large file of random bytes last. It hardly compresses, so it fills most of
    // the container and the cut falls inside it, with the small library whole before it. A ZIP
    // also loses its central directory this way.
    bytes.resize(bytes.size() * 3 / 4);
    return bytes;
}

// A floppy whose first file's chain runs back into itself.
Bytes looping_floppy()
{
    // The looping file must come first. It is 1536 bytes, and with clusters of one sector it takes
    // clusters 2, 3 and 4 of the fresh floppy.
    Bytes image = with_mtools(Tree{{"LOOP.BIN", random_bytes(3 * 512, 3)}} + tree_of(library_items("GOOD")), false);
    constexpr std::size_t sector = 512, fats = 2, sectors_per_fat = 9;
    // Both copies of the FAT are changed, so they agree and neither offers a way out of the loop.
    // The copies start at sectors 1 and 10, behind the boot sector.
    for (std::size_t fat = 0; fat < fats; ++fat) {
        // A FAT12 entry takes a byte and a half, so cluster 4's starts at byte 6 of the table:
        // offset 518 in the image for the first copy and 5126 for the second.
        const std::size_t at = sector * (1 + fat * sectors_per_fat) + 4 * 3 / 2;  // cluster 4's entry, even: low 12 bits
        image[at] = 0x02;                                                      // points back to cluster 2
        // The high half of this byte belongs to cluster 5's entry and is kept. The low half
        // becomes 0, so the entry reads 0x002 and the chain runs 2, 3, 4, 2 without end.
        image[at + 1] = static_cast<std::uint8_t>((image[at + 1] & 0xF0) | 0x00);
    }
    return image;
}

// Starts from the default limits and changes what the given function sets, so a case states just
// the limit it is about.
SearchLimits limits_with(std::function<void(SearchLimits&)> change)
{
    SearchLimits limits;
    change(limits);
    return limits;
}

struct FoundPlace {
    std::vector<std::string> folders;
    std::string data;
    bool safe;
};

struct ToldProblem {
    std::string place;
    // An empty string is contained in any text, so a case that leaves this empty asks only that
    // something is told at the place.
    std::string what;  // a part of what is told
};

struct HostileCase {
    const char* name;
    std::function<Bytes()> make;
    SearchLimits limits;
    // The complete list in its order: a library found beyond these fails the case, as a missing
    // one does.
    std::vector<FoundPlace> found;
    // With entries here, each must be matched by some problem, and further problems are allowed.
    std::vector<ToldProblem> told;  // none: nothing may be told
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileContainer : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileContainer, IsBoundedAndToldAndTheRestFound)
{
    if (!have_tools()) {
        GTEST_SKIP() << "mtools, zip or lha is not installed";
    }
    const HostileCase& c = GetParam();
    // The container is made here, after the check for the tools, because several of the makers run
    // zip or mtools.
    const ContainerSearch search = search_container(c.make(), c.limits);
    EXPECT_TRUE(search.is_container);
    // Guards the indexing below and prints the problems told, which often explain why a library is
    // missing.
    ASSERT_EQ(search.libraries.size(), c.found.size()) << problems_text(search);
    for (std::size_t i = 0; i < c.found.size(); ++i) {
        const ContainedLibrary& library = search.libraries[i];
        SCOPED_TRACE(c.found[i].data);
        EXPECT_EQ(library.folders, c.found[i].folders);
        EXPECT_EQ(library.data.leaf, c.found[i].data);
        EXPECT_EQ(library.safe_place, c.found[i].safe);
        EXPECT_TRUE(library.identity.is_library());
        // What is handed on must keep to the entry limit of the case, whatever the container's
        // headers claimed.
        EXPECT_LE(library.data.bytes->size(), c.limits.entry_bytes);
    }
    if (c.told.empty()) {
        EXPECT_TRUE(search.problems.empty()) << problems_text(search);
    }
    // The place must match exactly, while the words need only contain the given part, so wording
    // around it may change.
    for (const ToldProblem& told : c.told) {
        EXPECT_TRUE(std::any_of(search.problems.begin(), search.problems.end(),
                                [&](const ContainerProblem& p) {
                                    return p.place == told.place && p.what.find(told.what) != std::string::npos;
                                }))
            << "nothing told at \"" << told.place << "\" of \"" << told.what << "\": " << problems_text(search);
    }
}

// 1 MiB lies well above the 1144 bytes of the small library and below the bombs of 8 and 64 MiB,
// so the library passes and the bombs do not.
const SearchLimits small_entries = limits_with([](SearchLimits& l) { l.entry_bytes = 1 << 20; });

INSTANTIATE_TEST_SUITE_P(
    Hostile, HostileContainer,
    ::testing::Values(
        HostileCase{"dot_dot", [] { return with_libarchive(library_items("../../EVIL"), format_zip); }, {},
                    {{{"..", ".."}, "EVIL.DAT", false}}, {}},
        HostileCase{"absolute", [] { return with_libarchive(library_items("/abs/EVIL"), format_tar); }, {},
                    {{{"abs"}, "EVIL.DAT", false}}, {}},
        HostileCase{"backslashes", [] { return with_libarchive(library_items("A\\..\\..\\EVIL"), format_zip); }, {},
                    {{{"A", "..", ".."}, "EVIL.DAT", false}}, {}},
        HostileCase{"links_and_devices",
                    [] {
                        using namespace test_library;
                        // Each link and the device gets a valid name file beside it, so the
                        // missing regular data is what keeps the pair from being a library. The
                        // case expects no problem told, so they are left in silence.
                        const Bytes names = name_file({"FIRST", "SECOND"});
                        return with_libarchive(
                            library_items("GOOD") +
                                std::vector<Item>{{"LINK.DAT", {}, AE_IFLNK, "/etc/passwd", 0}, item("LINK.NAM", names),
                                                  {"HARD.DAT", {}, AE_IFREG, "GOOD.DAT", 0}, item("HARD.NAM", names),
                                                  {"DEV.DAT", {}, AE_IFCHR, "", 0}, item("DEV.NAM", names)},
                            format_tar);
                    },
                    {}, {{{}, "GOOD.DAT", true}}, {}},
        HostileCase{"bomb", [] { return with_libarchive(std::vector<Item>{{"BOMB.DAT", {}, AE_IFREG, "", 64 << 20}} + library_items("GOOD"), format_zip); },
                    small_entries, {{{}, "GOOD.DAT", true}}, {{"BOMB.DAT", "limit"}}},
        HostileCase{"bomb_that_lies", lying_bomb, small_entries, {{{}, "GOOD.DAT", true}}, {{"BOMB.DAT", "limit"}}},
        HostileCase{"total_bytes",
                    [] { return with_libarchive(library_items("GOOD") + std::vector<Item>{item("A.BIN", random_bytes(300000, 1)),
                                                item("B.BIN", random_bytes(300000, 2))}, format_zip); },
                    limits_with([](SearchLimits& l) { l.total_bytes = 400000; }), {{{}, "GOOD.DAT", true}},
                    {{"B.BIN", "limit of 400000 bytes"}}},
        HostileCase{"entries", [] { return with_libarchive(library_items("GOOD") + library_items("MORE"), format_zip); },
                    limits_with([](SearchLimits& l) { l.entries = 3; }), {{{}, "GOOD.DAT", true}}, {{"", "more than 3"}}},
        HostileCase{"nested_ten_deep", [] { return nested_zips(10); }, {}, {{{}, "OUTER.DAT", true}},
                    {{nested_place(5), "not opened"}}},
        HostileCase{"nested_ten_deep_within_the_limit", [] { return nested_zips(10); },
                    limits_with([](SearchLimits& l) { l.depth = 10; }),
                    {{{}, "OUTER.DAT", true}, {nested_folders(10), "DEEP.DAT", true}}, {}},
        HostileCase{"damaged_entry", damaged_zip, {}, {{{}, "GOOD.DAT", true}}, {{"BAD.DAT", ""}}},
        HostileCase{"cut_zip",
                    [] { return cut(with_zip(tree_of(library_items("GOOD")) + Tree{{"FILLER.BIN", random_bytes(65536, 4)}})); },
                    {}, {{{}, "GOOD.DAT", true}}, {{"FILLER.BIN", ""}}},
        HostileCase{"cut_tar_gz",
                    [] { return cut(with_libarchive(library_items("GOOD") + std::vector<Item>{item("FILLER.BIN", random_bytes(512 * 1024, 4))},
                                                    format_tar_gz)); },
                    {}, {{{}, "GOOD.DAT", true}}, {{"FILLER.BIN", ""}}},
        HostileCase{"looping_chain", looping_floppy, {}, {{{}, "GOOD.DAT", true}}, {{"LOOP.BIN", ""}}}),
    [](const ::testing::TestParamInfo<HostileCase>& param_info) { return std::string(param_info.param.name); });

// ---- What is no container, and containers on disk ----

TEST(LooksLikeContainer, TakesNoLibraryFileTextOrStrayMark)
{
    // The buffers of 40000 bytes reach past offset 32768, where an ISO 9660 image keeps its first
    // volume descriptor, so a check at that place has bytes to look at. "PK" is two bytes of a
    // signature of four.
    const std::vector<std::pair<const char*, Bytes>> plain{
        {"empty", {}},
        {"a DAT", sample("ANIMALS.DAT")},
        {"a POG", sample("PARTY.POG")},
        {"an SHP", sample("BORDERS.SHP")},
        {"a name file", sample("ANIMALS.NAM")},
        {"text", text_bytes(std::string(40000, 'x'))},
        {"random bytes", random_bytes(40000, 9)},
        {"a ZIP's mark alone", text_bytes("PK")},
        {"zeros", Bytes(40000, 0)},
    };
    for (const auto& [what, bytes] : plain) {
        EXPECT_FALSE(looks_like_container(bytes)) << what;
        // The full search is run although the quick check said no: it must come to the same answer
        // and tell no problem, for a file that is no container is not an error.
        const ContainerSearch search = search_container(bytes);
        EXPECT_FALSE(search.is_container) << what;
        EXPECT_TRUE(search.libraries.empty() && search.problems.empty()) << what << ": " << problems_text(search);
    }
}

TEST(SearchContainerFile, SearchesARegularFileAndTellsWhatIsNone)
{
    test_support::ScratchDir work;
    write_file(work / "ART.ZIP", with_libarchive(library_items("GOOD"), format_zip));
    write_file(work / "EMPTY.ZIP", Bytes{});
    write_file(work / "ANIMALS.DAT", sample("ANIMALS.DAT"));
    fs::create_directory(work / "FOLDER.ZIP");
    // Opening a FIFO for reading normally waits for a writer, and none comes here. The search has
    // to tell the file's type without such an open, or the test would hang.
    ASSERT_EQ(mkfifo((work / "FIFO.ZIP").c_str(), 0600), 0);
    struct FileCase {
        const char* name;
        bool container;
        std::size_t libraries;
        const char* told;  // a part of the one problem told, or nothing
    };
    // An empty file and a bare library are simply no containers and tell nothing. A missing file,
    // a folder and a FIFO could not be searched at all, and each gives one problem.
    const std::vector<FileCase> cases{
        {"ART.ZIP", true, 1, nullptr},          {"EMPTY.ZIP", false, 0, nullptr},
        {"ANIMALS.DAT", false, 0, nullptr},     {"MISSING.ZIP", false, 0, "No such file"},
        {"FOLDER.ZIP", false, 0, "a folder"},   {"FIFO.ZIP", false, 0, "not a regular file"},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ContainerSearch search = search_container_file((work / c.name).string());
        EXPECT_EQ(search.is_container, c.container);
        EXPECT_EQ(search.libraries.size(), c.libraries);
        if (c.told == nullptr) {
            EXPECT_TRUE(search.problems.empty()) << problems_text(search);
        } else {
            ASSERT_EQ(search.problems.size(), 1u);
            // The place is empty because the problem concerns the file itself and no entry within
            // it.
            EXPECT_EQ(search.problems[0].place, "");
            EXPECT_NE(search.problems[0].what.find(c.told), std::string::npos) << search.problems[0].what;
        }
    }
}

}  // namespace
