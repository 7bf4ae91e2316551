// artexport on folders whose libraries have lost their extensions: found by their content beside
// the libraries found by their names, listed (as tables and as JSON) and exported like them, and
// the look-alikes beside them (a text .DAT, random whole records, prose) not taken.
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "export_test_library.h"
#include "test_support.h"

namespace fs = std::filesystem;
using export_test::describe;
using export_test::list_table;
using export_test::lopsided_clip;
using export_test::python_on_json;
using export_test::TestClip;
using test_support::Bytes;
using test_support::RunResult;
using test_support::ScratchDir;

namespace {

// A file of the folder and its bytes.
struct File {
    std::string leaf;
    Bytes bytes;
};

Bytes text_bytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Bytes that look like nothing: whole 572-byte records of a simple generator's noise.
Bytes noise_records(int records)
{
    Bytes bytes;
    unsigned state = 12345;
    for (int i = 0; i < records * 572; ++i) {
        state = state * 1103515245U + 12345U;
        bytes.push_back(static_cast<std::uint8_t>(state >> 16));
    }
    return bytes;
}

// Each library of a --json document in one line:
// place|data|names|kind|clips|whole|damage|confidence|found_by|number:name:width:rows,...
std::vector<std::string> json_summary(const fs::path& folder, const std::string& document)
{
    const char* script = "import json, sys\n"
                         "for l in json.load(open(sys.argv[1], encoding='utf-8')):\n"
                         "    clips = ','.join('%d:%s:%d:%d' % (c['number'], c['name'], c['width'], c['rows'])"
                         " for c in l['clip_list'])\n"
                         "    print('|'.join(str(l[k]) for k in ('place', 'data', 'names', 'kind', 'clips', 'whole',"
                         " 'damage', 'confidence', 'found_by')) + '|' + clips)\n";
    const std::string out = python_on_json(folder, document, script);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return lines;
}

const std::vector<TestClip> zoo = {lopsided_clip("CAT", 1), lopsided_clip("DOG", 2)};
const std::vector<TestClip> clips = {lopsided_clip("HEN", 3), lopsided_clip("OWL", 4), lopsided_clip("EMU", 5)};
const std::vector<TestClip> small = {lopsided_clip("FOX", 6, 4, 20), lopsided_clip("YAK", 7, 3, 12)};

}  // namespace

TEST(ArtexportFoundByContent, ListsRenamedLibrariesBesideTheNamedOnesAndLeavesLookAlikes)
{
    struct Case {
        std::string what;
        std::vector<File> files;
        int exit_code;
        std::string out;                // of --list
        std::vector<std::string> json;  // json_summary of --list --json
    };
    const std::string zoo_json =
        "./ZOO.DAT|./ZOO.DAT|./ZOO.NAM|DAT|2|True|None|certain|name|1:CAT:88:52,2:DOG:88:52";
    const std::string clips_json =
        "./CLIPS.BIN|./CLIPS.BIN|./CLIPS.TXT|DAT|3|True|None|likely|content|1:HEN:88:52,2:OWL:88:52,3:EMU:88:52";
    const Bytes whole_dat = export_test::dat_file(clips);
    const Bytes cut_dat(whole_dat.begin(), whole_dat.begin() + 900);
    // A POG head that holds its count (16 bits at offset 8), as the content is told by.
    Bytes counted_pog = export_test::pog_file(zoo);
    counted_pog[8] = static_cast<std::uint8_t>(zoo.size());
    counted_pog[9] = 0;
    const Case cases[] = {
        {"a renamed DAT after the library found by its name",
         {{"ZOO.DAT", export_test::dat_file(zoo)}, {"ZOO.NAM", export_test::name_file(zoo)},
          {"CLIPS.BIN", export_test::dat_file(clips)}, {"CLIPS.TXT", export_test::name_file(clips)}},
         0,
         list_table("./ZOO.DAT", zoo) + "\n" +
             list_table("./CLIPS.BIN (with CLIPS.TXT, found by content: DAT library, likely)", clips),
         {zoo_json, clips_json}},
        // Nothing of a library's extension: before, no library at all.
        {"only a renamed library",
         {{"CLIPS.BIN", export_test::dat_file(clips)}, {"CLIPS.TXT", export_test::name_file(clips)}},
         0, list_table("./CLIPS.BIN (with CLIPS.TXT, found by content: DAT library, likely)", clips), {clips_json}},
        // POG and SHP prove their kinds by their own heads, whatever they are called.
        {"a renamed POG and SHP",
         {{"GR.LIB", counted_pog}, {"GR.IDX", export_test::name_file(zoo)},
          {"SLIB.XYZ", export_test::shp_file(small)}, {"SLIB.TXT", export_test::name_file(small)}},
         0,
         list_table("./GR.LIB (with GR.IDX, found by content: POG library, certain)", zoo) + "\n" +
             list_table("./SLIB.XYZ (with SLIB.TXT, found by content: SHP library, certain)", small),
         {"./GR.LIB|./GR.LIB|./GR.IDX|POG|2|True|None|certain|content|1:CAT:88:52,2:DOG:88:52",
          "./SLIB.XYZ|./SLIB.XYZ|./SLIB.TXT|SHP|2|True|None|certain|content|1:FOX:32:20,2:YAK:24:12"}},
        // Random whole records with prose beside them, a cut renamed library, a record of noise
        // alone: none is a library.
        {"look-alikes of other extensions",
         {{"CLIPS.BIN", export_test::dat_file(clips)}, {"CLIPS.TXT", export_test::name_file(clips)},
          {"NOISE.BIN", noise_records(2)}, {"NOISE.TXT", text_bytes("Two records of noise.\r\nNot names.\r\n")},
          {"CUT.BIN", cut_dat},
          {"CUT.TXT", export_test::name_file(clips)}, {"ALONE.BIN", noise_records(1)}},
         0, list_table("./CLIPS.BIN (with CLIPS.TXT, found by content: DAT library, likely)", clips), {clips_json}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir scratch;
        for (const File& file : c.files) {
            test_support::write_file(scratch / file.leaf, file.bytes);
        }
        const RunResult listed = export_test::run_artexport({"--list", "."}, scratch.path());
        EXPECT_EQ(listed.exit_code, c.exit_code) << describe(listed);
        EXPECT_EQ(listed.out, c.out);
        const RunResult json = export_test::run_artexport({"--list", "--json", "."}, scratch.path());
        EXPECT_EQ(json.exit_code, c.exit_code) << describe(json);
        EXPECT_EQ(json_summary(scratch.path(), json.out), c.json);
    }
}

// Another program's text .DAT beside a library is told of as today, by its name (a library of that
// extension whose name file is missing), and is not taken as a library by its content: the renamed
// library beside it is found all the same, and JSON tells the .DAT's state.
TEST(ArtexportFoundByContent, ATextDatBesideIsToldOfAsBeforeAndNotTaken)
{
    ScratchDir scratch;
    test_support::write_file(scratch / "CLIPS.BIN", export_test::dat_file(clips));
    test_support::write_file(scratch / "CLIPS.TXT", export_test::name_file(clips));
    test_support::write_file(scratch / "README.DAT", text_bytes("Settings of another program\r\ncolour=7\r\n"));
    test_support::write_file(scratch / "README.TXT", export_test::name_file(clips));
    const RunResult listed = export_test::run_artexport({"--list", "."}, scratch.path());
    EXPECT_EQ(listed.exit_code, 1) << describe(listed);
    EXPECT_EQ(listed.out, "./README.DAT:\n\n" +
                              list_table("./CLIPS.BIN (with CLIPS.TXT, found by content: DAT library, likely)", clips));
    EXPECT_EQ(listed.err, "artexport: ./README.NAM: No such file or directory\n");
    const RunResult json = export_test::run_artexport({"--list", "--json", "."}, scratch.path());
    EXPECT_EQ(json.exit_code, 1) << describe(json);
    EXPECT_EQ(json_summary(scratch.path(), json.out),
              (std::vector<std::string>{"./README.DAT|./README.DAT||None|0|False|the library could not be opened|none|name|",
                                        "./CLIPS.BIN|./CLIPS.BIN|./CLIPS.TXT|DAT|3|True|None|likely|content|1:HEN:88:52,"
                                        "2:OWL:88:52,3:EMU:88:52"}));
}

// A folder's export takes a renamed library into a folder of its own, with the same files as the
// library under its proper names gives.
TEST(ArtexportFoundByContent, ARenamedLibraryIsExportedAsTheSameLibraryNamedProperly)
{
    ScratchDir scratch;
    fs::create_directories(scratch / "disk");
    test_support::write_file(scratch / "disk/CLIPS.BIN", export_test::dat_file(clips));
    test_support::write_file(scratch / "disk/CLIPS.TXT", export_test::name_file(clips));
    export_test::write_dat_library(scratch.path(), "PROPER", clips);
    const RunResult folder = export_test::run_artexport({"-q", "-f", "png,pcx", "-o", "out", "disk"}, scratch.path());
    ASSERT_EQ(folder.exit_code, 0) << describe(folder);
    const RunResult proper = export_test::run_artexport({"-q", "-f", "png,pcx", "-o", "proper", "PROPER.DAT"}, scratch.path());
    ASSERT_EQ(proper.exit_code, 0) << describe(proper);
    std::vector<std::string> expected;
    for (const std::string& file : export_test::files_under(scratch / "proper")) {
        expected.push_back("CLIPS/" + file);
    }
    expected.insert(expected.begin(), "CLIPS/");
    EXPECT_EQ(export_test::files_under(scratch / "out"), expected);
    for (const std::string& file : export_test::files_under(scratch / "proper")) {
        EXPECT_EQ(test_support::read_file(scratch / "out/CLIPS" / file), test_support::read_file(scratch / "proper" / file))
            << file;
    }
}

// JSON: the names' code page 437 bytes as the characters the PC shows (0x82 e acute, 0xE9 theta), quotes and backslashes
// escaped, so that the document parses; --json without --list is a usage error.
TEST(ArtexportJson, NamesAreUtf8OfTheirPcCharactersAndJsonNeedsList)
{
    ScratchDir scratch;
    const std::vector<TestClip> named = {lopsided_clip("CAF\x82 \"A\"", 1), lopsided_clip("A\\B \xE9", 2)};
    export_test::write_dat_library(scratch.path(), "ODD", named);
    const RunResult json = export_test::run_artexport({"--list", "--json", "ODD.DAT"}, scratch.path());
    ASSERT_EQ(json.exit_code, 0) << describe(json);
    EXPECT_EQ(json_summary(scratch.path(), json.out),
              (std::vector<std::string>{"ODD.DAT|ODD.DAT|ODD.NAM|DAT|2|True|None|certain|name|"
                                        "1:CAF\xC3\xA9 \"A\":88:52,2:A\\B \xCE\x98:88:52"}));
    // A path that is not UTF-8 is read as code page 437 too; one that is stays as it is.
    fs::create_directories(scratch / "disk");
    export_test::write_dat_library(scratch / "disk", "\x82T\xC3\xA9", {lopsided_clip("CAT", 1)});
    const RunResult paths = export_test::run_artexport({"--list", "--json", "disk/\x82T\xC3\xA9.DAT"}, scratch.path());
    ASSERT_EQ(paths.exit_code, 0) << describe(paths);
    EXPECT_EQ(json_summary(scratch.path(), paths.out),
              (std::vector<std::string>{"disk/\xC3\xA9T\xE2\x94\x9C\xE2\x8C\x90.DAT|disk/\xC3\xA9T\xE2\x94\x9C\xE2\x8C\x90.DAT|"
                                        "disk/\xC3\xA9T\xE2\x94\x9C\xE2\x8C\x90.NAM|DAT|1|True|None|certain|name|1:CAT:88:52"}));
    export_test::write_dat_library(scratch / "disk", "T\xC3\xA9", {lopsided_clip("CAT", 1)});
    const RunResult utf8 = export_test::run_artexport({"--list", "--json", "disk/T\xC3\xA9.DAT"}, scratch.path());
    EXPECT_EQ(json_summary(scratch.path(), utf8.out),
              (std::vector<std::string>{"disk/T\xC3\xA9.DAT|disk/T\xC3\xA9.DAT|disk/T\xC3\xA9.NAM|DAT|1|True|None|certain|"
                                        "name|1:CAT:88:52"}));
    const RunResult alone = export_test::run_artexport({"--json", "ODD.DAT"}, scratch.path());
    EXPECT_EQ(alone.exit_code, 2) << describe(alone);
    EXPECT_EQ(alone.out, "");
    EXPECT_TRUE(export_test::contains(alone.err, "--json")) << alone.err;
}
