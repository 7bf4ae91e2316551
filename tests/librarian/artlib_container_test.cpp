// artlib check of a disk image or an archive, as a user runs it: every library inside told under its
// place with the same findings as check of its files unpacked, the container left as it was; a
// container holding no library, a file that is neither; and the commands that change a library
// refusing a container.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_pictures.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::entries;
using test_support::read_file;
using test_support::RunOptions;
using test_support::RunResult;
using test_support::ScratchDir;
using test_support::write_file;

// Builds real disk images and ZIPs with outside tools, runs the built artlib on them as a separate
// process, and compares its exit code, output and the files left behind. The helpers at the top
// make, spoil and read containers; the sample libraries are loaded once and shared unchanged by
// the tests. What check must say about a library inside a container is not written out in full:
// the same files are written to a plain folder, checked there, and that output, with the place
// inside put in, must turn up in the container's output.
RunResult run_artlib(const std::vector<std::string>& args, const fs::path& cwd)
{
    RunOptions options;
    options.args = args;
    options.cwd = cwd;
    return test_support::run_program(fs::path(ARTSPLIT_BUILD_DIR) / "artlib", options);
}

std::string describe(const RunResult& result)
{
    return "exit " + std::to_string(result.exit_code) + "\nstdout:\n" + result.out + "\nstderr:\n" + result.err;
}

// The tests are skipped unless all four programs are there, since both kinds of container are
// needed.
bool have_tools()
{
    return fs::exists("/usr/bin/mformat") && fs::exists("/usr/bin/mmd") && fs::exists("/usr/bin/mcopy") &&
           fs::exists("/usr/bin/zip");
}

Bytes sample(const char* leaf)
{
    return read_file(fs::path(ARTSPLIT_SAMPLES) / leaf);
}

// Takes its bytes by value, so the sample passed in stays whole. A size beyond the end would pad
// with zeros rather than cut.
Bytes cut(Bytes bytes, std::size_t size)
{
    bytes.resize(size);
    return bytes;
}

// A file in a container: its place inside ('/' between folders), and its bytes.
struct Entry {
    std::string place;
    Bytes bytes;
};

enum class Container { floppy, zip };

// Runs the tool through env, which finds it by name on the path. ASSERT_EQ needs a function
// returning void and leaves only this one, so a caller goes on after a failure, with the test
// already marked as failed.
void run_or_fail(const std::string& tool, const std::vector<std::string>& args, const fs::path& cwd)
{
    RunOptions options;
    options.args = {tool};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.cwd = cwd;
    // MTOOLSRC names a file in the working folder that is not made here, which keeps a user's own
    // mtools settings from steering the result.
    options.env = {{"MTOOLS_SKIP_CHECK", "1"}, {"MTOOLSRC", (cwd / "no-mtoolsrc").string()}};
    const RunResult result = test_support::run_program("/usr/bin/env", options);
    ASSERT_EQ(result.exit_code, 0) << tool << ": " << result.out << result.err;
}

// Makes the container at path holding the entries: a 1.44 MB FAT12 image through mtools, or a ZIP
// through zip, each an independent writer.
void make_container(Container container, const fs::path& path, const std::vector<Entry>& files)
{
    // The tools run with this folder as their current one, so path has to be absolute to reach the
    // caller's folder.
    const ScratchDir work;
    if (container == Container::floppy) {
        run_or_fail("mformat", {"-C", "-f", "1440", "-i", path.string(), "::"}, work.path());
        std::set<std::string> folders;
        for (const Entry& file : files) {
            // Makes every folder on the way, parents first: "A/B/C.DAT" gives "A", then "A/B". The
            // set lets each be made once, as mmd would meet an existing folder the second time.
            for (std::size_t slash = file.place.find('/'); slash != std::string::npos;
                 slash = file.place.find('/', slash + 1)) {
                if (folders.insert(file.place.substr(0, slash)).second) {
                    run_or_fail("mmd", {"-i", path.string(), "::" + file.place.substr(0, slash)}, work.path());
                }
            }
            // One file is written over for each entry; the name in the image comes from the target
            // given to mcopy, not from this file.
            write_file(work / "put", file.bytes);
            run_or_fail("mcopy", {"-i", path.string(), (work / "put").string(), "::" + file.place}, work.path());
        }
        return;
    }
    for (const Entry& file : files) {
        // For a place without a folder the parent is the work folder itself, which is already
        // there and does no harm.
        fs::create_directories((work / file.place).parent_path());
        write_file(work / file.place, file.bytes);
    }
    // Stored, not compressed, so that a test can spoil an entry's bytes where they stand.
    run_or_fail("zip", {"-q", "-0", "-r", "-X", path.string(), "."}, work.path());
}

// Gives the ZIP as bytes, so that it can be an entry of another container. The ZIP is written to a
// folder other than the one make_container packs, and so never packs itself.
Bytes zip_of(const std::vector<Entry>& files)
{
    const ScratchDir work;
    make_container(Container::zip, work / "made.zip", files);
    return read_file(work / "made.zip");
}

// The container with the first byte of the entry spoilt where the container stores it as it is.
void spoil(const fs::path& container, const Entry& entry)
{
    Bytes bytes = read_file(container);
    // Finds the first run equal to the entry's whole content, so the entry must not be empty, must
    // be stored uncompressed and in one piece, and must not have the same bytes earlier in the
    // container. The flip below then changes one bit: the 'r' (0x72) of "read me" becomes 'R'
    // (0x52), and the size stays the same.
    const auto at = std::search(bytes.begin(), bytes.end(), entry.bytes.begin(), entry.bytes.end());
    ASSERT_NE(at, bytes.end()) << entry.place;
    *at ^= 0x20;
    write_file(container, bytes);
}

// A library inside a container: its two files' places and bytes, and how sure its identification is.
struct Inside {
    std::string data;
    std::string names;
    // The word the heading must give after the name file: "certain" or "likely".
    const char* sureness;
    Bytes data_bytes;
    Bytes names_bytes;
};

std::string leaf(const std::string& place)
{
    // Without a '/' rfind gives npos, and adding 1 wraps to 0, so the whole place is returned:
    // "CUT.DAT" stays as it is, while "ART/CUT.DAT" gives "CUT.DAT".
    return place.substr(place.rfind('/') + 1);
}

// Each line of text, whose first words are prefix then the leaf, with the leaf taken for place.
std::string placed(const std::string& text, const std::string& prefix, const std::string& leaf,
                   const std::string& place)
{
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        // The next line starts at end, so every line of text has to close with a newline. Empty
        // text gives an empty result.
        const std::size_t end = text.find('\n', at) + 1;
        std::string line = text.substr(at, end - at);
        EXPECT_EQ(line.rfind(prefix + leaf + ": ", 0), 0u) << line;
        // With prefix "artlib: ", leaf "CUT.DAT" and place "OLD.ZIP/CUT.DAT", a line "artlib:
        // CUT.DAT: x" becomes "artlib: OLD.ZIP/CUT.DAT: x".
        out += prefix + place + line.substr(prefix.size() + leaf.size());
        at = end;
    }
    return out;
}

// These are set up in the order they stand, before any test runs; the cut versions are made from
// the whole ones and must come after them.
const Bytes animals = sample("ANIMALS.DAT");
const Bytes animal_names = sample("ANIMALS.NAM");
// Five whole records and part of a sixth, with the names of six.
const Bytes cut_animals = cut(animals, 5 * 572 + 300);
// 96 bytes, 16 for each name.
const Bytes cut_animal_names = cut(animal_names, 6 * 16);
const Bytes party = sample("PARTY.POG");
const Bytes party_names = sample("PARTY.PNM");
const Bytes borders = sample("BORDERS.SHP");
const Bytes border_names = sample("BORDERS.SDR");

class ArtlibContainer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test's body from running at all.
        if (!have_tools()) {
            GTEST_SKIP() << "needs mtools and zip";
        }
    }

    // Fresh for each test, as the framework builds a new fixture object every time.
    ScratchDir scratch;
};

// Each case makes one container and checks it in a folder of its own, so the listing of that
// folder afterwards shows any file left behind.
TEST_F(ArtlibContainer, CheckTellsEveryLibraryInsideAsCheckTellsItUnpacked)
{
    const struct {
        const char* name;
        Container container;
        const char* leaf;
        std::vector<Entry> files;
        std::vector<Inside> libraries;  // in the order of their places
        std::vector<std::string> damaged;  // the entries spoilt, each a problem told with its place
        // 1 as soon as one library or one entry is damaged, even beside whole libraries; 0 only
        // when everything inside is whole.
        int exit_code;
    } cases[] = {
        {"a floppy with a whole and a damaged DAT library", Container::floppy, "DISK1.IMG",
         {{"README.TXT", {'h', 'i', '\n'}},
          {"ART/GRLIB1.DAT", animals},
          {"ART/GRLIB1.NAM", animal_names},
          {"ART/CUT.DAT", cut_animals},
          {"ART/CUT.NAM", cut_animal_names}},
         {{"ART/CUT.DAT", "ART/CUT.NAM", "likely", cut_animals, cut_animal_names}, {"ART/GRLIB1.DAT", "ART/GRLIB1.NAM", "certain", animals, animal_names}},
         {},
         1},
        {"a ZIP on a floppy", Container::floppy, "DISK2.IMG",
         {{"ZIPS/OLD.ZIP", zip_of({{"ART/PARTY.POG", party}, {"ART/PARTY.PNM", party_names}})}},
         {{"ZIPS/OLD.ZIP/ART/PARTY.POG", "ZIPS/OLD.ZIP/ART/PARTY.PNM", "certain", party, party_names}},
         {},
         0},
        {"a ZIP with a damaged entry beside a whole library", Container::zip, "SPOILT.ZIP",
         {{"README.TXT", {'r', 'e', 'a', 'd', ' ', 'm', 'e', '\n'}},
          {"BORDERS.SHP", borders},
          {"BORDERS.SDR", border_names}},
         {{"BORDERS.SHP", "BORDERS.SDR", "certain", borders, border_names}},
         {"README.TXT"},
         1},
        {"a ZIP of a POG and an SHP library, whole", Container::zip, "CLIPS.ZIP",
         {{"PARTY/PARTY.POG", party},
          {"PARTY/PARTY.PNM", party_names},
          {"BORDERS.SHP", borders},
          {"BORDERS.SDR", border_names}},
         {{"BORDERS.SHP", "BORDERS.SDR", "certain", borders, border_names}, {"PARTY/PARTY.POG", "PARTY/PARTY.PNM", "certain", party, party_names}},
         {},
         0},
        {"a ZIP of a damaged DAT library", Container::zip, "OLD.ZIP",
         {{"CUT.DAT", cut_animals}, {"CUT.NAM", cut_animal_names}},
         {{"CUT.DAT", "CUT.NAM", "likely", cut_animals, cut_animal_names}},
         {},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir here;
        const fs::path container = here / c.leaf;
        make_container(c.container, container, c.files);
        for (const std::string& place : c.damaged) {
            // The result of the search is used at once, so each damaged place must be spelt
            // exactly as one of the case's files.
            spoil(container, *std::find_if(c.files.begin(), c.files.end(),
                                           [&](const Entry& file) { return file.place == place; }));
        }
        // Taken after the spoiling, so that only what artlib itself does can make a difference
        // later.
        const Bytes before = read_file(container);
        const std::set<std::string> around = entries(here.path());

        const RunResult result = run_artlib({"check", c.leaf}, here.path());
        EXPECT_EQ(result.exit_code, c.exit_code) << describe(result);
        std::size_t whole = 0;
        std::size_t heading_at = 0;
        for (const Inside& library : c.libraries) {
            SCOPED_TRACE(library.data);
            const std::string place = std::string(c.leaf) + "/" + library.data;
            const std::string heading = place + ": ";
            const std::size_t at = result.out.find(heading);
            // Fatal, because the position is used below; it ends the whole test, later cases
            // included.
            ASSERT_NE(at, std::string::npos) << describe(result);
            EXPECT_GE(at, heading_at) << "the libraries are told in the order of their places";
            heading_at = at;
            const std::string kind = library.data.substr(library.data.rfind('.') + 1);
            // For the first floppy's whole library the line must begin "DISK1.IMG/ART/GRLIB1.DAT:
            // DAT library with name file GRLIB1.NAM, certain".
            EXPECT_EQ(result.out.substr(at).rfind(heading + kind + " library with name file " + leaf(library.names) +
                                                      ", " + library.sureness,
                                                  0),
                      0u)
                << describe(result);

            // The same files unpacked, and check of them: the same findings under the place inside.
            const ScratchDir unpacked;
            write_file(unpacked / leaf(library.data), library.data_bytes);
            write_file(unpacked / leaf(library.names), library.names_bytes);
            const RunResult alone = run_artlib({"check", leaf(library.data)}, unpacked.path());
            // Counts whole libraries by the exit code of the check outside the container, so the
            // summary below is held to artlib's own verdict on the plain files.
            whole += alone.exit_code == 0 ? 1 : 0;
            // Searching for an empty text always succeeds, so the two searches below would prove
            // nothing if the lone check had said nothing at all.
            EXPECT_NE(alone.out + alone.err, "");
            EXPECT_NE(result.out.find(placed(alone.out, "", leaf(library.data), place)), std::string::npos)
                << describe(alone) << describe(result);
            EXPECT_NE(result.err.find(placed(alone.err, "artlib: ", leaf(library.data), place)), std::string::npos)
                << describe(alone) << describe(result);
        }
        const std::size_t count = c.libraries.size();
        // One whole library beside one spoilt entry gives " of 1 clip library, 1 whole, 1 problem
        // met inside". The words before " of " are left unchecked.
        const std::string summary = " of " + std::to_string(count) + (count == 1 ? " clip library, " : " clip libraries, ") +
                                    std::to_string(whole) + " whole" +
                                    (c.damaged.empty() ? "" : ", " + std::to_string(c.damaged.size()) +
                                                                  (c.damaged.size() == 1 ? " problem" : " problems") +
                                                                  " met inside") +
                                    "\n";
        EXPECT_TRUE(result.out.ends_with(summary)) << result.out;
        // The summary line starts with the container's own name; a library's line has a '/' after
        // that name and cannot match.
        EXPECT_NE(result.out.rfind("\n" + std::string(c.leaf) + ": "), std::string::npos) << result.out;
        for (const std::string& place : c.damaged) {
            EXPECT_NE(result.err.find("artlib: " + std::string(c.leaf) + "/" + place + ": "), std::string::npos)
                << result.err;
        }
        // Read only: the container and its folder are as they were.
        EXPECT_EQ(read_file(container), before);
        EXPECT_EQ(entries(here.path()), around);
    }
}

// Every changing command is tried on both kinds of container, and the bytes and the folder are
// compared after each one, so a change shows up under the command that made it.
TEST_F(ArtlibContainer, ACommandThatChangesALibraryRefusesAContainerAndLeavesIt)
{
    // A real picture for add, so that a missing file cannot be the reason for its refusal.
    write_file(scratch / "CAT.pbm", librarian_test::netpbm_file('1', 88, 52, 1, [](int x, int y) {
                   return (x + y) % 3 == 0 ? librarian_test::Rgba{0, 0, 0, 255} : librarian_test::Rgba{255, 255, 255, 255};
               }));
    make_container(Container::floppy, scratch / "DISK1.IMG",
                   {{"ART/GRLIB1.DAT", animals}, {"ART/GRLIB1.NAM", animal_names}});
    make_container(Container::zip, scratch / "CLIPS.ZIP", {{"GRLIB1.DAT", animals}, {"GRLIB1.NAM", animal_names}});
    for (const char* container : {"DISK1.IMG", "CLIPS.ZIP"}) {
        const Bytes before = read_file(scratch / container);
        const std::set<std::string> around = entries(scratch.path());
        const std::vector<std::vector<std::string>> mends = {
            {"rename", container, "1", "NEW NAME"}, {"remove", container, "1"},
            {"move", container, "1", "2"},          {"add", container, "CAT.pbm"},
            {"convert", container, "NEW.POG"},
        };
        for (const std::vector<std::string>& mend : mends) {
            SCOPED_TRACE(mend[0] + " " + container);
            const RunResult result = run_artlib(mend, scratch.path());
            EXPECT_EQ(result.exit_code, 1) << describe(result);
            EXPECT_EQ(result.out, "");
            // The whole of stderr is compared, so a second message would fail as well.
            EXPECT_EQ(result.err, std::string("artlib: ") + container +
                                      ": an archive or a disk image, inside which artlib cannot write; unpack the "
                                      "library to change it. Nothing is changed\n");
            EXPECT_EQ(read_file(scratch / container), before);
            EXPECT_EQ(entries(scratch.path()), around);
        }
    }
}

// Nothing found is a failure with exit code 1, told in one line on stderr and with nothing on
// stdout.
TEST_F(ArtlibContainer, AContainerOfNoLibraryAndAFileThatIsNeitherAreTold)
{
    const Bytes text = {'n', 'o', ' ', 'c', 'l', 'i', 'p', 's', '\n'};
    make_container(Container::floppy, scratch / "EMPTY.IMG", {{"DOCS/README.TXT", text}});
    // Another program's .DAT, which no name file vouches for, is no library.
    make_container(Container::zip, scratch / "OTHER.ZIP", {{"GAME.DAT", cut(animals, 572 * 2)}});
    write_file(scratch / "NOTES.TXT", text);
    const struct {
        const char* leaf;
        // Only the beginning of the message; for the two containers the rest of the line is left
        // open, while the last case gives its line up to the newline.
        std::string told;
    } cases[] = {
        {"EMPTY.IMG", "artlib: EMPTY.IMG: no clip library in this "},
        {"OTHER.ZIP", "artlib: OTHER.ZIP: no clip library in this "},
        {"NOTES.TXT", "artlib: NOTES.TXT: neither a clip library nor an archive or a disk image that artlib reads\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        const RunResult result = run_artlib({"check", c.leaf}, scratch.path());
        EXPECT_EQ(result.exit_code, 1) << describe(result);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind(c.told, 0), 0u) << result.err;
        // The first newline is also the last character, which makes it a single finished line.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
}

}  // namespace
