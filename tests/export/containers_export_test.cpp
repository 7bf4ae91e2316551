// artexport on archives and disk images made by independent writers (mtools, zip, python3's
// zipfile), and on folder trees: every library inside exported as from the unpacked folder, listed
// and drawn with its place, names that lead outside the output folder made safe, links to folders
// not followed.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "export_test_library.h"
#include "test_support.h"

namespace fs = std::filesystem;
using export_test::contains;
using export_test::describe;
using export_test::files_under;
using export_test::list_table;
using export_test::lopsided_clip;
using export_test::python_on_json;
using export_test::TestClip;
using test_support::RunResult;
using test_support::ScratchDir;

namespace {

const std::vector<TestClip> zoo = {lopsided_clip("CAT", 1), lopsided_clip("DOG", 2)};
const std::vector<TestClip> small = {lopsided_clip("FOX", 6, 4, 20), lopsided_clip("YAK", 7, 3, 12)};

bool have_tools()
{
    for (const char* tool : {"/usr/bin/mformat", "/usr/bin/mmd", "/usr/bin/mcopy", "/usr/bin/zip", "/usr/bin/unzip"}) {
        if (!fs::exists(tool)) {
            return false;
        }
    }
    return true;
}

// Runs a shell script in cwd, as a user would type it; mtools takes any image.
void shell(const fs::path& cwd, const std::string& script)
{
    test_support::RunOptions options;
    options.args = {"-ec", script};
    options.cwd = cwd;
    options.env = {{"MTOOLS_SKIP_CHECK", "1"}};
    const RunResult result = test_support::run_program("/bin/sh", options);
    ASSERT_EQ(result.exit_code, 0) << script << "\n" << describe(result);
}

// ZOO.DAT + ZOO.NAM and SLIB.SHP + SLIB.SDR in folder, with a file of another program beside them.
void write_libraries(const fs::path& folder)
{
    fs::create_directories(folder);
    export_test::write_dat_library(folder, "ZOO", zoo);
    export_test::write_shp_library(folder, "SLIB", small);
    test_support::write_file(folder / "README.TXT", std::string("Two libraries.\r\n"));
}

// Each library of a --json document in one line: place|container|data|names|kind|clips|whole|found_by,
// then each problem inside a container.
std::string json_summary(const fs::path& folder, const std::string& document)
{
    return python_on_json(folder, document,
                          "import json, sys\n"
                          "for l in json.load(open(sys.argv[1], encoding='utf-8')):\n"
                          "    print('|'.join(str(l[k]) for k in ('place', 'container', 'data', 'names', 'kind', 'clips',"
                          " 'whole', 'found_by')))\n"
                          "    for p in l['container_problems']:\n"
                          "        print('  ' + p['place'] + ': ' + p['what'])\n");
}

// Every file under a and b the same, byte for byte.
void expect_same_files(const fs::path& a, const fs::path& b)
{
    const std::vector<std::string> files = files_under(a);
    ASSERT_EQ(files, files_under(b));
    EXPECT_FALSE(files.empty());
    for (const std::string& file : files) {
        if (file.back() != '/') {
            EXPECT_EQ(test_support::read_file(a / file), test_support::read_file(b / file)) << file;
        }
    }
}

}  // namespace

TEST(ArtexportContainers, ExportListAndDrawEveryLibraryInsideAsFromTheUnpackedFolder)
{
    if (!have_tools()) {
        GTEST_SKIP() << "mtools, zip or unzip is missing";
    }
    struct Case {
        std::string container;  // the file given to artexport
        std::string outer;      // the file the libraries' container is, as JSON names it
        std::string mirror;     // the folders of the libraries' place, and of their output folders
        std::string make;       // a script that makes the container from the folder ART
        std::string unpack;     // a script that unpacks it again into the folder unpacked, ART in it
    };
    const std::string floppy = "mformat -C -f 1440 -i DISK1.IMG ::\n";
    const Case cases[] = {
        {"DISK1.IMG", "DISK1.IMG", "DISK1.IMG/ART", floppy + "mmd -i DISK1.IMG ::ART\nmcopy -i DISK1.IMG ART/* ::ART/\n",
         "mkdir unpacked\nmcopy -s -i DISK1.IMG ::ART unpacked/\n"},
        {"CLIPS.ZIP", "CLIPS.ZIP", "CLIPS.ZIP/ART", "zip -qr CLIPS.ZIP ART\n", "unzip -q CLIPS.ZIP -d unpacked\n"},
        {"DISK1.IMG", "DISK1.IMG", "DISK1.IMG/CLIPS.ZIP/ART", "zip -qr CLIPS.ZIP ART\n" + floppy + "mcopy -i DISK1.IMG CLIPS.ZIP ::\n",
         "mcopy -i DISK1.IMG ::CLIPS.ZIP .\nunzip -q CLIPS.ZIP -d unpacked\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mirror);
        ScratchDir work;
        write_libraries(work / "ART");
        shell(work.path(), c.make);
        fs::remove_all(work / "ART");
        shell(work.path(), c.unpack);
        if (c.container != "CLIPS.ZIP") {
            fs::remove(work / "CLIPS.ZIP");
        }

        // The files of each library inside, under the folders of its place, as of the unpacked one.
        const RunResult exported = export_test::run_artexport({"-f", "png,pcx,svg", "-o", "out", c.container}, work.path());
        EXPECT_EQ(exported.exit_code, 0) << describe(exported);
        const RunResult unpacked = export_test::run_artexport({"-f", "png,pcx,svg", "-o", "ref", "unpacked/ART"}, work.path());
        ASSERT_EQ(unpacked.exit_code, 0) << describe(unpacked);
        expect_same_files(work / "out" / c.mirror, work / "ref");
        std::vector<std::string> expected;  // nothing beside the folders of the place
        for (std::size_t slash = 0; slash != std::string::npos; slash = c.mirror.find('/', slash + 1)) {
            expected.push_back(c.mirror.substr(0, c.mirror.find('/', slash + 1)) + "/");
        }
        for (const std::string& file : files_under(work / "ref")) {
            expected.push_back(c.mirror + "/" + file);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(files_under(work / "out"), expected);

        const RunResult listed = export_test::run_artexport({"--list", c.container}, work.path());
        EXPECT_EQ(listed.exit_code, 0) << describe(listed);
        EXPECT_EQ(listed.out, list_table(c.mirror + "/SLIB.SHP (with SLIB.SDR, found by content: SHP library, certain)", small) +
                                  "\n" +
                                  list_table(c.mirror + "/ZOO.DAT (with ZOO.NAM, found by content: DAT library, certain)", zoo));
        const RunResult json = export_test::run_artexport({"--list", "--json", c.container}, work.path());
        EXPECT_EQ(json.exit_code, 0) << describe(json);
        EXPECT_EQ(json_summary(work.path(), json.out),
                  c.mirror + "/SLIB.SHP|" + c.outer + "|" + c.mirror + "/SLIB.SHP|" + c.mirror +
                      "/SLIB.SDR|SHP|2|True|content\n" + c.mirror + "/ZOO.DAT|" + c.outer + "|" + c.mirror +
                      "/ZOO.DAT|" + c.mirror + "/ZOO.NAM|DAT|2|True|content\n");

        // The sheet of the container is the sheet of a folder tree of the same names: a heading for
        // each library that names its place.
        ScratchDir twin;
        shell(twin.path(), "mkdir -p '" + c.mirror + "'\ncp -r '" + (work / "unpacked/ART").string() + "'/. '" +
                               c.mirror + "'/\n");
        const RunResult sheet = export_test::run_artexport({"--sheet", "sheet.png", c.container}, work.path());
        EXPECT_EQ(sheet.exit_code, 0) << describe(sheet);
        const std::string top = c.mirror.substr(0, c.mirror.find('/'));
        const RunResult tree_sheet = export_test::run_artexport({"--sheet", "sheet.png", top}, twin.path());
        EXPECT_EQ(tree_sheet.exit_code, 0) << describe(tree_sheet);
        EXPECT_TRUE(contains(sheet.err, "drew 4 clips of 2 libraries on the sheet sheet.png")) << sheet.err;
        EXPECT_EQ(test_support::read_file(work / "sheet.png"), test_support::read_file(twin / "sheet.png"));

        // The gallery's page links each library's pictures in the folders of its place.
        const RunResult gallery = export_test::run_artexport({"--gallery", "web", c.container}, work.path());
        EXPECT_EQ(gallery.exit_code, 0) << describe(gallery);
        const test_support::Bytes page_bytes = test_support::read_file(work / "web/index.html");
        const std::string page(page_bytes.begin(), page_bytes.end());
        EXPECT_TRUE(contains(page, "href=\"" + c.mirror + "/ZOO/CAT.png\"")) << page;
        EXPECT_TRUE(contains(page, c.mirror + "/SLIB.SHP")) << page;
        EXPECT_TRUE(fs::is_regular_file(work / "web" / c.mirror / "ZOO/CAT.png"));
    }
}

TEST(ArtexportContainers, EntryNamesThatLeadOutsideAreExportedUnderSafeNamesInsideTheOutputFolder)
{
    ScratchDir work;
    export_test::write_dat_library(work.path(), "ZOO", zoo);
    // python3's zipfile writes the names as they are given; a ZipInfo keeps even a leading "/".
    test_support::RunOptions options;
    options.args = {"-c",
                    "import zipfile\n"
                    "with zipfile.ZipFile('EVIL.ZIP', 'w') as z:\n"
                    "    for name, leaf in (('../../EVIL', 'ZOO'), ('/ABS/ROOT', 'ZOO')):\n"
                    "        z.writestr(zipfile.ZipInfo(name + '.DAT'), open(leaf + '.DAT', 'rb').read())\n"
                    "        z.writestr(zipfile.ZipInfo(name + '.NAM'), open(leaf + '.NAM', 'rb').read())\n"};
    options.cwd = work.path();
    const RunResult made = test_support::run_program("/usr/bin/python3", options);
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::create_directories(work / "a/b");
    const std::vector<std::string> before = files_under(work.path());

    const RunResult exported = export_test::run_artexport({"-o", "out", "../../EVIL.ZIP"}, work / "a/b");
    EXPECT_EQ(exported.exit_code, 0) << describe(exported);
    std::vector<std::string> outside;
    for (const std::string& file : files_under(work.path())) {
        if (file.rfind("a/b/out/", 0) != 0) {
            outside.push_back(file);
        }
    }
    EXPECT_EQ(outside, before);  // nothing new beside the output folder
    // ".." and the empty name before "/" are no names to make a folder of: each is called after the
    // library's number in the run, as a library of such a name is.
    const std::vector<std::string> out = files_under(work / "a/b/out");
    for (const char* file : {"EVIL.ZIP/library-001/library-001/EVIL/CAT.png", "EVIL.ZIP/ABS/ROOT/DOG.png"}) {
        EXPECT_NE(std::find(out.begin(), out.end(), file), out.end()) << file << "\n" << describe(exported);
    }
}

TEST(ArtexportContainers, AFolderTreeIsWalkedWithoutFollowingLinksToFoldersToALimitedDepth)
{
    ScratchDir work;
    export_test::write_dat_library(work.path(), "ZOO", zoo);
    fs::create_directory(work / "SUB");
    export_test::write_shp_library(work / "SUB", "SLIB", small);
    fs::create_directory_symlink("..", work / "SUB/LOOP");  // a loop
    fs::create_directory_symlink("SUB", work / "LINK");

    const RunResult listed = export_test::run_artexport({"--list", "."}, work.path());
    EXPECT_EQ(listed.exit_code, 0) << describe(listed);
    EXPECT_EQ(listed.out, list_table("./ZOO.DAT", zoo) + "\n" + list_table("./SUB/SLIB.SHP", small));
    const RunResult exported = export_test::run_artexport({"-f", "pcx", "-o", "out", "."}, work.path());
    EXPECT_EQ(exported.exit_code, 0) << describe(exported);
    EXPECT_EQ(files_under(work / "out"), (std::vector<std::string>{"SUB/", "SUB/SLIB/", "SUB/SLIB/FOX.pcx",
                                                                   "SUB/SLIB/YAK.pcx", "ZOO/", "ZOO/CAT.pcx", "ZOO/DOG.pcx"}));

    // A library below more folders than are searched is told of and left; the rest is listed.
    fs::path deep = work / "SUB";
    for (int i = 0; i < 16; ++i) {
        deep /= "D";
    }
    fs::create_directories(deep);
    export_test::write_dat_library(deep, "LOST", zoo);
    const RunResult too_deep = export_test::run_artexport({"--list", "."}, work.path());
    EXPECT_EQ(too_deep.exit_code, 1) << describe(too_deep);
    EXPECT_EQ(too_deep.out, listed.out);
    const std::string told = (deep.lexically_relative(work.path())).string();
    EXPECT_TRUE(contains(too_deep.err, "artexport: ./" + told + ": more than 16 folders deep; it is not searched"))
        << too_deep.err;
}

TEST(ArtexportContainers, TheContainerIsOneOfTheLibrariesOwnFilesAndItsDamageIsTold)
{
    if (!have_tools()) {
        GTEST_SKIP() << "mtools, zip or unzip is missing";
    }
    ScratchDir work;
    write_libraries(work.path());
    shell(work.path(), "zip -q0 CLIPS.ZIP ZOO.DAT ZOO.NAM README.TXT\n");
    const test_support::Bytes zip = test_support::read_file(work / "CLIPS.ZIP");

    const RunResult sheet = export_test::run_artexport({"--sheet", "CLIPS.ZIP", "CLIPS.ZIP"}, work.path());
    EXPECT_EQ(sheet.exit_code, 1) << describe(sheet);
    EXPECT_TRUE(contains(sheet.err, "artexport: CLIPS.ZIP: this is the library's own archive or disk image; the sheet is "
                                    "not drawn over it"))
        << sheet.err;
    EXPECT_EQ(test_support::read_file(work / "CLIPS.ZIP"), zip);

    // A stored entry whose bytes no longer match their check: told with its place, the library
    // beside it found all the same, and the exit code that a damaged library gives.
    test_support::Bytes damaged = zip;
    const std::string text = "Two libraries.";
    const auto at = std::search(damaged.begin(), damaged.end(), text.begin(), text.end());
    ASSERT_NE(at, damaged.end());
    *at ^= 0x20;
    test_support::write_file(work / "CLIPS.ZIP", damaged);
    const RunResult json = export_test::run_artexport({"--list", "--json", "CLIPS.ZIP"}, work.path());
    EXPECT_EQ(json.exit_code, 1) << describe(json);
    EXPECT_TRUE(contains(json.err, "artexport: CLIPS.ZIP/README.TXT: ")) << json.err;
    const std::string summary = json_summary(work.path(), json.out);
    EXPECT_EQ(summary.substr(0, summary.find('\n') + 1), "CLIPS.ZIP/ZOO.DAT|CLIPS.ZIP|CLIPS.ZIP/ZOO.DAT|CLIPS.ZIP/ZOO.NAM|DAT|2|True|content\n");
    EXPECT_TRUE(contains(summary, "\n  CLIPS.ZIP/README.TXT: ")) << summary;
}

// libarchive is loaded only when an archive is read: artexport links none of it, and a copy of
// artexport with no archive module beside it says of each archive why its entries cannot be read,
// while a disk image, which needs no libarchive, is read as ever.
TEST(ArtexportContainers, TheArchiveModuleIsLoadedOnlyForAnArchiveAndItsAbsenceIsTold)
{
    if (!have_tools()) {
        GTEST_SKIP() << "mtools, zip or unzip is missing";
    }
    test_support::RunOptions ldd;
    ldd.args = {export_test::artexport_program().string()};
    const RunResult linked = test_support::run_program("/usr/bin/ldd", ldd);
    EXPECT_FALSE(contains(linked.out, "libarchive")) << linked.out;

    ScratchDir work;
    write_libraries(work.path());
    shell(work.path(), "zip -q CLIPS.ZIP ZOO.DAT ZOO.NAM\n"
                       "mformat -C -f 1440 -i DISK1.IMG ::\n"
                       "mcopy -i DISK1.IMG ZOO.DAT ZOO.NAM ::\n");
    fs::copy_file(export_test::artexport_program(), work / "artexport");
    fs::permissions(work / "artexport", fs::perms::owner_all);
    test_support::RunOptions options;
    options.cwd = work.path();
    options.args = {"--list", "CLIPS.ZIP"};
    const RunResult zip = test_support::run_program(work / "artexport", options);
    EXPECT_EQ(zip.exit_code, 1) << describe(zip);
    EXPECT_EQ(zip.err.rfind("artexport: CLIPS.ZIP: its entries cannot be read: no archive module: " +
                                (work / "artsplit-archive.so").string() + ": cannot open shared object file",
                            0),
              0u)
        << zip.err;
    EXPECT_EQ(zip.out, "");

    options.args = {"--list", "DISK1.IMG"};
    const RunResult image = test_support::run_program(work / "artexport", options);
    EXPECT_EQ(image.exit_code, 0) << describe(image);
    EXPECT_EQ(image.out.substr(0, image.out.find(':')), "DISK1.IMG/ZOO.DAT (with ZOO.NAM, found by content");
}
