// Opening a clip library: the order POG, DAT, SHP, the name file of each kind, letter case, and the
// failures: as the library finder tells them, and as ARTSPLIT keeps them in its program-wide state.
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "clip_library.h"
#include "dos_files.h"
#include "library_finder.h"
#include "library_files.h"
#include "test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_library::Bytes;
using test_support::ScratchDir;
using test_support::write_file;

// The three seeds differ, so the first row read, compared with clip_byte() for the expected seed,
// tells which kind of data file was opened.
constexpr int pog_seed = 1;
constexpr int dat_seed = 2;
constexpr int shp_seed = 3;

// The contents a file of the library gets from its extension, so that what was read tells which file
// it came from: each data file its own clip, each name file its own name.
Bytes contents_for(const std::string& file_name)
{
    // Takes what follows the last dot, so "Art.Pnm" gives "Pnm". A name without a dot would be
    // taken whole, since npos + 1 is 0.
    std::string extension = file_name.substr(file_name.rfind('.') + 1);
    for (char& c : extension) {
        // Upper case gives "art.dat" the same contents as "ART.DAT". The cast to unsigned char is
        // needed because toupper() is undefined for negative values other than EOF.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    if (extension == "POG") {
        // These bytes stand before the clip, so the row check on a POG holds only when reading
        // starts after them.
        Bytes pog{'O', 'U', 'R', ' ', 'H', 'E', 'A', 'D', 0x01, 0xFF};  // ten bytes of head
        test_library::append(pog, test_library::standard_clip(pog_seed));
        return pog;
    }
    if (extension == "DAT") {
        return test_library::standard_clip(dat_seed);
    }
    if (extension == "SHP") {
        // 11 bytes a row is 88 pixels, so the same 11-byte row check serves every kind of library.
        return test_library::shp_record(11, 52, 88, shp_seed);
    }
    // Every other extension gets a name record that carries it: ART.SDR holds "FROM SDR", which
    // shows which name file was paired with the data.
    return test_library::name_record("FROM " + extension);
}

// Writes the files (a leading "/" makes a folder of that name instead).
void make_files(const ScratchDir& dir, const std::vector<std::string>& files)
{
    for (const std::string& file : files) {
        // front() needs a name that is not empty. "/ART.POG" makes a folder ART.POG inside the
        // scratch folder, not at the root.
        if (file.front() == '/') {
            fs::create_directory(dir / file.substr(1));
        } else {
            write_file(dir / file, contents_for(file));
        }
    }
}

// Counts the entries of /proc/self/fd, which Linux keeps for the running process. The descriptor
// that the listing itself uses can be among them, so only differences between two calls mean
// anything.
long open_descriptors()
{
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
}

// The outcome decides which fields are compared: kind, first_name and first_seed after a
// successful opening, otherwise error and missing_name. The kind given in a failing row is only a
// filler.
struct OpenCase {
    const char* title;
    std::vector<std::string> files;
    const char* argument;       // in the scratch folder
    LibraryOpen outcome;
    LibraryKind kind;           // when open
    const char* first_name;     // when open
    int first_seed;             // when open
    const char* missing_name;   // when no_name_file, in the scratch folder
    int error;                  // errno when not open
};

const std::vector<OpenCase>& open_cases()
{
    static const std::vector<OpenCase> cases = {
        {"DAT and NAM", {"ART.DAT", "ART.NAM"}, "ART.DAT", LibraryOpen::open, LibraryKind::DAT, "FROM NAM", dat_seed, "", 0},
        {"SHP and SDR", {"ART.SHP", "ART.SDR"}, "ART.DAT", LibraryOpen::open, LibraryKind::SHP, "FROM SDR", shp_seed, "", 0},
        {"POG hides DAT and SHP", {"ART.POG", "ART.PNM", "ART.DAT", "ART.NAM", "ART.SHP", "ART.SDR"}, "ART.SHP",
         LibraryOpen::open, LibraryKind::POG, "FROM PNM", pog_seed, "", 0},
        {"DAT hides SHP", {"ART.DAT", "ART.NAM", "ART.SHP", "ART.SDR"}, "ART.SHP", LibraryOpen::open, LibraryKind::DAT,
         "FROM NAM", dat_seed, "", 0},
        {"POG without PNM hides a whole DAT library", {"ART.POG", "ART.DAT", "ART.NAM"}, "ART.DAT",
         LibraryOpen::no_name_file, LibraryKind::POG, "", 0, "ART.PNM", ENOENT},
        {"SHP without SDR", {"ART.SHP", "ART.NAM"}, "ART.SHP", LibraryOpen::no_name_file, LibraryKind::SHP, "", 0,
         "ART.SDR", ENOENT},
        {"name files only", {"ART.NAM", "ART.PNM", "ART.SDR"}, "ART.DAT", LibraryOpen::no_data_file, LibraryKind::DAT,
         "", 0, "", ENOENT},
        {"a folder named ART.POG is passed by", {"/ART.POG", "ART.DAT", "ART.NAM"}, "ART.POG", LibraryOpen::open,
         LibraryKind::DAT, "FROM NAM", dat_seed, "", 0},
        {"the failure told is the SHP open's", {"/ART.SHP"}, "ART.DAT", LibraryOpen::no_data_file, LibraryKind::DAT,
         "", 0, "", EISDIR},
        {"a folder POG before a missing SHP", {"/ART.POG"}, "ART.DAT", LibraryOpen::no_data_file, LibraryKind::DAT, "",
         0, "", ENOENT},
        {"a folder as the name file", {"ART.DAT", "/ART.NAM"}, "ART.DAT", LibraryOpen::no_name_file, LibraryKind::DAT,
         "", 0, "ART.NAM", EISDIR},
        {"lower-case files", {"art.dat", "art.nam"}, "ART.DAT", LibraryOpen::open, LibraryKind::DAT, "FROM NAM",
         dat_seed, "", 0},
        {"mixed-case files", {"art.pog", "Art.Pnm"}, "ART.POG", LibraryOpen::open, LibraryKind::POG, "FROM PNM",
         pog_seed, "", 0},
        {"a lower-case argument", {"ART.SHP", "ART.SDR"}, "art.shp", LibraryOpen::open, LibraryKind::SHP, "FROM SDR",
         shp_seed, "", 0},
        {"the missing name as formed, not as on disk", {"art.dat"}, "ART.DAT", LibraryOpen::no_name_file,
         LibraryKind::DAT, "", 0, "ART.NAM", ENOENT},
    };
    return cases;
}

// A case is shown by its title in the test's messages.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.title;
}

// The file of files (no folder) whose extension is extension, whatever the case of its letters.
std::string file_on_disk(const std::vector<std::string>& files, const std::string& extension)
{
    for (const std::string& file : files) {
        std::string upper = file;
        for (char& c : upper) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        if (file.front() != '/' && upper.ends_with("." + extension)) {
            return file;
        }
    }
    return "";
}

const char* data_extension(LibraryKind kind)
{
    return kind == LibraryKind::POG ? "POG" : kind == LibraryKind::DAT ? "DAT" : "SHP";
}

const char* name_extension(LibraryKind kind)
{
    return kind == LibraryKind::POG ? "PNM" : kind == LibraryKind::DAT ? "NAM" : "SDR";
}

// Each case's files in a scratch folder, and the names formed from its argument, as both the finder
// and ARTSPLIT's opening take them.
class LibraryOpeningCase : public ::testing::TestWithParam<OpenCase> {
protected:
    void SetUp() override
    {
        make_files(dir_, GetParam().files);
        ASSERT_TRUE(form_library_names((dir_ / GetParam().argument).c_str(), names_));
    }

    ScratchDir dir_;
    LibraryNames names_{};
};

// The finder's answer: the kind and the two files as they are on disk, or the file that failed and
// why; the reader it was handed is open at the first clip only when both files opened.
TEST_P(LibraryOpeningCase, TheFinderTellsWhatItFoundOrWhichFileFailedAndWhy)
{
    const OpenCase& c = GetParam();
    ClipReader reader;
    const Outcome<FoundLibrary> found = open_library_files(names_, reader);
    ASSERT_EQ(found.ok(), c.outcome == LibraryOpen::open);
    if (c.outcome != LibraryOpen::open) {
        const Failure& failure = found.failure();
        EXPECT_EQ(failure.error, c.error) << std::strerror(failure.error);
        EXPECT_EQ(failure.detail, "");
        if (c.outcome == LibraryOpen::no_data_file) {
            EXPECT_EQ(failure.clip, ClipError::no_data_file);
            EXPECT_EQ(failure.file, "");
        } else {
            EXPECT_EQ(failure.clip, ClipError::no_name_file);
            EXPECT_EQ(failure.file, (dir_ / c.missing_name).string());
        }
        Clip clip;
        EXPECT_EQ(reader.read_clip(clip), ClipRead::end);  // nothing open to read, the data file closed again
        return;
    }
    EXPECT_EQ(found->kind, c.kind);
    EXPECT_EQ(found->data_file, (dir_ / file_on_disk(c.files, data_extension(c.kind))).string());
    EXPECT_EQ(found->name_file, (dir_ / file_on_disk(c.files, name_extension(c.kind))).string());
    Clip clip;
    ASSERT_EQ(reader.read_clip(clip), ClipRead::ok) << reader.damage();
    EXPECT_EQ(clip.name, c.first_name);
    EXPECT_EQ(reader.kind(), c.kind);
}

// ARTSPLIT's opening of the same: the data file in the order POG, DAT, SHP with the name file of its
// kind, what it found kept in its program-wide state.
TEST_P(LibraryOpeningCase, ArtsplitTakesTheDataFileInTheOrderPogDatShpWithTheNameFileOfItsKind)
{
    const OpenCase& c = GetParam();
    missing_name_file[0] = '\0';
    errno = 0;
    const LibraryOpen outcome = open_clip_library(names_);
    const int error = errno;
    ASSERT_EQ(outcome, c.outcome);
    if (outcome != LibraryOpen::open) {
        EXPECT_EQ(error, c.error) << std::strerror(error);
        const std::string missing = outcome == LibraryOpen::no_name_file ? (dir_ / c.missing_name).string() : "";
        EXPECT_EQ(std::string(missing_name_file), missing);
        return;
    }
    EXPECT_EQ(library_kind, c.kind);
    char name[clip_name_size];
    ASSERT_EQ(read_clip_name(name), ClipRead::ok);
    EXPECT_STREQ(name, c.first_name);
    ASSERT_EQ(read_clip_head(), ClipRead::ok);
    ASSERT_EQ(read_clip_row(), ClipRead::ok);
    for (int b = 0; b < 11; ++b) {
        EXPECT_EQ(data_row_buffer[b], test_library::clip_byte(c.first_seed, 0, b)) << "byte " << b;
    }
    close_clip_library();
}

// The case's title as a test name: letters and digits, the rest as underscores.
std::string case_name(const ::testing::TestParamInfo<OpenCase>& info)
{
    std::string name = info.param.title;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LibraryOpeningCase, ::testing::ValuesIn(open_cases()), case_name);

// A data file that is there but is no file to read is passed over for the next kind; when no data
// file opens, it is the one told of, with its own failure rather than the SHP open's.
TEST(LibraryFinder, ADataFileThatCannotBeReadIsPassedOverAndToldWhenNoneOpens)
{
    ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "ART.POG").c_str(), 0600), 0);
    const LibraryNames names = library_files::names_for((dir / "ART").string());
    ClipReader reader;

    const Outcome<FoundLibrary> alone = open_library_files(names, reader);
    ASSERT_FALSE(alone.ok());
    EXPECT_EQ(alone.failure().clip, ClipError::no_data_file);
    EXPECT_EQ(alone.failure().file, (dir / "ART.POG").string());
    EXPECT_EQ(alone.failure().error, error_not_regular_file);

    make_files(dir, {"ART.DAT", "ART.NAM"});
    const Outcome<FoundLibrary> beside = open_library_files(names, reader);
    ASSERT_TRUE(beside.ok());
    EXPECT_EQ(beside->kind, LibraryKind::DAT);
    EXPECT_EQ(beside->data_file, (dir / "ART.DAT").string());
}

// Needs a file system that tells case apart, or the second write of each pair would replace the
// first. Seeds 2 and 7 and the two names show which file of each pair was opened.
TEST(LibraryOpening, ExactlyNamedFileWinsOverOneThatDiffersInCase)
{
    ScratchDir dir;
    write_file(dir / "ART.DAT", test_library::standard_clip(dat_seed));
    write_file(dir / "art.dat", test_library::standard_clip(7));
    write_file(dir / "ART.NAM", test_library::name_record("UPPER"));
    write_file(dir / "art.nam", test_library::name_record("lower"));

    ASSERT_EQ(open_clip_library(library_files::names_for((dir / "ART").string())), LibraryOpen::open);
    char name[clip_name_size];
    ASSERT_EQ(read_clip_name(name), ClipRead::ok);
    EXPECT_STREQ(name, "UPPER");
    ASSERT_EQ(read_clip_row(), ClipRead::ok);
    EXPECT_EQ(data_row_buffer[0], test_library::clip_byte(dat_seed, 0, 0));
    close_clip_library();
}

TEST(LibraryOpening, FailedOpeningsAndReopeningsLeaveNoFileOpen)
{
    ScratchDir dir;
    write_file(dir / "ART.DAT", test_library::standard_clip(dat_seed));
    // It has a base name of its own because a POG comes first: as ART.POG it would hide ART.DAT
    // and make the openings below fail for want of a PNM.
    write_file(dir / "ONLY.POG", contents_for("ONLY.POG"));
    write_file(dir / "ART.NAM", test_library::name_record("CAT"));
    // Counted after the files are written and before any opening, as the base for all the counts
    // below.
    const long before = open_descriptors();

    // The POG opened and its PNM did not: the POG must be closed again.
    ASSERT_EQ(open_clip_library(library_files::names_for((dir / "ONLY").string())), LibraryOpen::no_name_file);
    EXPECT_EQ(open_descriptors(), before);

    const LibraryNames art = library_files::names_for((dir / "ART").string());
    // Repeated so that a descriptor left behind by one round would show in the next round's count.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(open_clip_library(art), LibraryOpen::open);
        // One descriptor for the data file and one for the name file.
        EXPECT_EQ(open_descriptors(), before + 2);
        close_clip_library();
    }
    // Opening again without closing first still holds only one pair.
    ASSERT_EQ(open_clip_library(art), LibraryOpen::open);
    // The second opening has to let go of the first pair; otherwise the count would be before + 4.
    ASSERT_EQ(open_clip_library(art), LibraryOpen::open);
    EXPECT_EQ(open_descriptors(), before + 2);
    close_clip_library();
    // A single close is enough after two openings, as only the last pair is still held.
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
