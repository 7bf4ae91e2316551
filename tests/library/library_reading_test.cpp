// Reading a clip library record by record: names and their trimming, SHP heads, the end of the
// library, zero padding, and damaged libraries.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bad_libraries.h"
#include "clip_library.h"
#include "library_files.h"
#include "test_library.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using test_library::append;
using test_library::Bytes;
using test_library::name_file;
using test_library::name_record;
using library_files::read_library;
using test_library::shp_record;
using test_library::standard_clip;
using test_support::ScratchDir;
using test_support::write_file;

// Copies by iterator over the string's full length, so NULs inside a name record survive. Going
// through c_str() would cut a record such as "\0CAT" plus blanks to nothing.
Bytes bytes_of(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// Expected rows of a DAT or POG clip. Such a record has no head and no closing byte, so the whole
// generated record, rebuilt from the same seed, is what the reader must return.
Bytes standard_rows(int seed)
{
    return standard_clip(seed);
}

// The rows of an SHP record without its head and last byte.
Bytes shp_rows(int row_bytes, int rows, int seed)
{
    // The width goes into the head, which is cut off below, so any width would do. The geometry
    // test relies on this: it compares these rows with records written under other widths, such as
    // 85 or 0.
    Bytes record = shp_record(row_bytes, rows, 8 * row_bytes, seed);
    // A record is 4 head bytes, row_bytes * rows bytes and one last byte. With no rows it is 5
    // bytes long, both iterators meet, and the result is empty.
    return Bytes(record.begin() + 4, record.end() - 1);
}

// Leaves the library open, so the caller has to close it. The base carries no extension: ART.DAT,
// ART.POG and ART.SHP are all opened through this one call.
LibraryNames open_in(const ScratchDir& dir, const std::string& base = "ART")
{
    const LibraryNames names = library_files::names_for((dir / base).string());
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. A failed open is recorded and the test carries on.
    EXPECT_EQ(open_clip_library(names), LibraryOpen::open);
    return names;
}

// Opens the library ART in dir, reads it clip after clip up to the read that stops, and closes it.
library_files::LibraryRead read_whole(const ScratchDir& dir)
{
    open_in(dir);
    // The result is kept in a local so that the library can be closed before the caller checks it.
    // A failing assertion in the caller therefore leaves no library open for the next test.
    library_files::LibraryRead read = read_library();
    close_clip_library();
    return read;
}

// Both texts are std::string and not const char*, since NULs within them count. Literals that
// contain a NUL need the s suffix, or they would end at the first one.
struct TrimCase {
    const char* title;
    std::string record;    // 16 bytes as in the name file
    std::string expected;  // the 17 bytes after trimming
};

// Blanks and NULs are cut from the end backwards until another character or the second position is
// reached; the first character stays whatever it is. So 16 blanks become one blank and 16 NULs,
// while "CAT\0DOG" keeps its inner NUL because the cutting stops at the G.
TEST(ClipNames, TrailingBlanksAndNulsAreCutDownToTheSecondCharacter)
{
    const TrimCase cases[] = {
        {"CAT and 13 blanks", "CAT             ", "CAT\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s},
        {"16 letters", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP\0"s},
        {"first byte NUL", "\0CAT            "s, "\0CAT\0\0\0\0\0\0\0\0\0\0\0\0\0"s},
        {"16 blanks keep one", std::string(16, ' '), " "s + std::string(16, '\0')},
        {"16 NULs", std::string(16, '\0'), std::string(17, '\0')},
        {"16 bytes 0xFF", std::string(16, '\xFF'), std::string(16, '\xFF') + "\0"s},
        {"blank inside, NUL padding", "BIG DOG\0\0\0\0\0\0\0\0\0"s, "BIG DOG\0\0\0\0\0\0\0\0\0\0"s},
        {"blanks and NULs mixed", "CAT/DOG \0 \0 \0 \0 "s, "CAT/DOG\0\0\0\0\0\0\0\0\0\0"s},
        {"blank run before the last letter", "A              B", "A              B\0"s},
        {"a dot and two blanks", "HAPPY.BIRTHDAY  ", "HAPPY.BIRTHDAY\0\0\0"s},
        {"a NUL inside is kept", "CAT\0DOG         "s, "CAT\0DOG\0\0\0\0\0\0\0\0\0\0"s},
        {"a tab is not a blank", "CAT\t"s + std::string(12, '\0'), "CAT\t"s + std::string(13, '\0')},
    };
    ScratchDir dir;
    Bytes names;
    Bytes data;
    for (const TrimCase& c : cases) {
        // The records are joined into one name file, so a literal miscounted by one byte would
        // shift all the names after it. The size checks stop the test at the faulty row of the
        // table instead.
        ASSERT_EQ(c.record.size(), 16u) << c.title;
        ASSERT_EQ(c.expected.size(), 17u) << c.title;
        append(names, bytes_of(c.record));
        append(data, standard_clip(1));
    }
    write_file(dir / "ART.NAM", names);
    write_file(dir / "ART.DAT", data);
    open_in(dir);
    // Names are read one after another without reading the rows in between, so this loop depends
    // on a name read moving on by one record on its own.
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.title);
        char name[clip_name_size];
        std::fill(std::begin(name), std::end(name), '#');  // no character of an earlier name may stay
        ASSERT_EQ(read_clip_name(name), ClipRead::ok);
        // The explicit length compares all 17 bytes, including those after the first NUL. A
        // comparison as a C string would miss leftover characters behind the name.
        EXPECT_EQ(std::string(name, clip_name_size), c.expected);
    }
    close_clip_library();
}

// Three names stand against two clips. The third name is still read, then the first row read finds
// no data, so "NO CLIP" is not among the clips and the outcome is a plain end, not damage.
TEST(LibraryEnd, NameFileLongerThanDataFileEndsAtTheFirstRowPastTheLastClip)
{
    ScratchDir dir;
    Bytes data = standard_clip(1);
    append(data, standard_clip(2));
    write_file(dir / "ART.DAT", data);
    Bytes names = name_record("CAT");
    append(names, name_record("DOG", '\0'));
    append(names, name_record("NO CLIP"));
    write_file(dir / "ART.NAM", names);

    const library_files::LibraryRead read = read_whole(dir);
    ASSERT_EQ(read.clips.size(), 2u);
    EXPECT_EQ(read.clips[0].name, "CAT");
    EXPECT_EQ(read.clips[0].rows, standard_rows(1));
    EXPECT_EQ(read.clips[1].name, "DOG");
    EXPECT_EQ(read.clips[1].rows, standard_rows(2));
    EXPECT_EQ(read.outcome, ClipRead::end);
    EXPECT_EQ(read.step, "row");
}

// The reader asks for a name before it asks for rows, so it stops at the missing third name. The
// third clip is in the data file but is never reached.
TEST(LibraryEnd, NameFileShorterThanDataFileHidesTheClipsBeyondTheLastName)
{
    ScratchDir dir;
    Bytes data;
    for (int seed = 1; seed <= 3; ++seed) {
        append(data, standard_clip(seed));
    }
    write_file(dir / "ART.DAT", data);
    write_file(dir / "ART.NAM", name_file({"CAT", "DOG"}));

    const library_files::LibraryRead read = read_whole(dir);
    ASSERT_EQ(read.clips.size(), 2u);
    EXPECT_EQ(read.clips[1].rows, standard_rows(2));
    EXPECT_EQ(read.outcome, ClipRead::end);
    EXPECT_EQ(read.step, "name");
}

TEST(LibraryEnd, OpeningAgainStartsOverAtTheFirstClipPastThePogHead)
{
    ScratchDir dir;
    // The filler makes a head mistaken for clip rows show up as wrong rows. It also shows that
    // reading does not depend on what the head contains.
    Bytes data(pog_head_size, 0xA5);
    append(data, standard_clip(4));
    append(data, standard_clip(5));
    write_file(dir / "ART.POG", data);
    write_file(dir / "ART.PNM", name_file({"STAR", "HEART"}));

    // Both rounds run in one process on the same files, so a file position or state left over from
    // the first would spoil the second.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        const library_files::LibraryRead read = read_whole(dir);
        ASSERT_EQ(read.clips.size(), 2u);
        EXPECT_EQ(read.clips[0].name, "STAR");
        EXPECT_EQ(read.clips[0].rows, standard_rows(4));
        EXPECT_EQ(read.clips[1].rows, standard_rows(5));
        EXPECT_EQ(read.outcome, ClipRead::end);
    }
}

struct ShpSize {
    int row_bytes, rows, width;
    // Last byte of the record, after the rows. It varies from case to case to show that the reader
    // accepts different values there.
    std::uint8_t tail;
    ClipGeometry geometry;  // data row bytes, rows, width / 4, 40 - data row bytes
};

// For the record with 11 row bytes, 52 rows and width 85, the expected geometry is 11, 52, 85 / 4
// = 21 and 40 - 11 = 29. Records of different sizes follow one another, so a wrong length for one
// would put the next head in the wrong place.
TEST(ShpLibrary, EachRecordHeadSetsTheGeometryOfItsOwnClip)
{
    const ShpSize sizes[] = {
        {11, 52, 88, 0x1A, {11, 52, 22, 29}},
        {2, 16, 16, 0x00, {2, 16, 4, 38}},
        {12, 60, 96, 0xFF, {12, 60, 24, 28}},
        {6, 30, 48, 0x80, {6, 30, 12, 34}},
        {4, 0, 32, 0x01, {4, 0, 8, 36}},       // no rows: a clip that shows nothing
        {1, 127, 8, 0x1A, {1, 127, 2, 39}},     // the most rows a head can hold
        {11, 52, 85, 0x1A, {11, 52, 21, 29}},   // width not a multiple of 4: the remainder goes
        {2, 3, 40, 0x1A, {2, 3, 10, 38}},       // wider than its rows
        {12, 2, 0, 0x1A, {12, 2, 0, 28}},       // no width
        {12, 1, 127, 0x1A, {12, 1, 31, 28}},    // the widest a head can hold
    };
    ScratchDir dir;
    Bytes data;
    Bytes names;
    int seed = 10;
    for (const ShpSize& s : sizes) {
        append(data, shp_record(s.row_bytes, s.rows, s.width, seed++, s.tail));
        // The seed has already been raised by the line above, so the record made from seed 10 is
        // named "CLIP 11". The names are not compared.
        append(names, name_record("CLIP " + std::to_string(seed)));
    }
    write_file(dir / "ART.SHP", data);
    write_file(dir / "ART.SDR", names);

    const library_files::LibraryRead read = read_whole(dir);
    ASSERT_EQ(read.clips.size(), std::size(sizes));
    EXPECT_EQ(read.outcome, ClipRead::end);
    EXPECT_EQ(read.step, "name");
    // Restarts the count so that shp_rows rebuilds the bytes each record was written with. The
    // seed must advance once per record here, as it did while writing.
    seed = 10;
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        const ShpSize& s = sizes[i];
        const ClipGeometry& g = read.clips[i].geometry;
        EXPECT_EQ(g.data_row_bytes, s.geometry.data_row_bytes);
        EXPECT_EQ(g.rows, s.geometry.rows);
        EXPECT_EQ(g.image_row_bytes, s.geometry.image_row_bytes);
        EXPECT_EQ(g.screen_column, s.geometry.screen_column);
        EXPECT_EQ(read.clips[i].rows, shp_rows(s.row_bytes, s.rows, seed++));
    }
}

TEST(ShpLibrary, ZeroPaddingAfterTheLastRecordIsThePlainEnd)
{
    Bytes records = shp_record(3, 4, 24, 1);
    append(records, shp_record(2, 2, 16, 2));
    // The records take 17 and 9 bytes, 26 together, so this is 102. The paddings fall short of a
    // 4-byte head, match it, exceed it, and fill the file up to 128 and 384 bytes.
    const std::size_t to_128 = 128 - records.size() % 128;
    const std::size_t paddings[] = {1, 3, 4, 5, 127, to_128, to_128 + 256};
    for (std::size_t padding : paddings) {
        SCOPED_TRACE("zero bytes: " + std::to_string(padding));
        ScratchDir dir;
        Bytes data = records;
        data.resize(data.size() + padding, 0);
        write_file(dir / "ART.SHP", data);
        // The third name is needed: with two, reading would stop at the missing name and never
        // look at the zeros. With it, the reader goes on to the next head and has to take the
        // padding for the end.
        write_file(dir / "ART.SDR", name_file({"ONE", "TWO", "THREE"}));

        const library_files::LibraryRead read = read_whole(dir);
        EXPECT_EQ(read.clips.size(), 2u);
        EXPECT_EQ(read.outcome, ClipRead::end) << read.damage;
        EXPECT_EQ(read.step, "head");
    }
}

TEST(DamagedLibrary, ReadingStopsAtTheDamageWithTheClipsBeforeItIntact)
{
    for (const bad_inputs::BadLibrary& c : bad_inputs::bad_libraries) {
        SCOPED_TRACE(c.base);
        const std::string base = std::string(ARTSPLIT_TEST_DATA) + "/bad/" + c.base;
        ASSERT_EQ(open_clip_library(library_files::names_for(base)), LibraryOpen::open);
        // Geometry as it stands after opening, needed for libraries whose very first head is bad:
        // there is no earlier clip to compare with then.
        const ClipGeometry before = clip_geometry;
        const library_files::LibraryRead read = read_library();
        close_clip_library();
        std::vector<std::string> names;
        for (const library_files::ClipSeen& clip : read.clips) {
            names.push_back(clip.name);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.step, c.step);
        EXPECT_EQ(read.damage, c.damage);
        // Limited to damage found in the head. Once a head has been accepted, the geometry may
        // already belong to the clip whose rows fail. The check runs after closing, so it also
        // relies on closing to leave clip_geometry alone.
        if (read.step == "head" && read.outcome == ClipRead::damaged) {
            // A head that cannot be a clip leaves the geometry as the last good clip had it.
            const ClipGeometry& last = read.clips.empty() ? before : read.clips.back().geometry;
            EXPECT_EQ(clip_geometry.data_row_bytes, last.data_row_bytes);
            EXPECT_EQ(clip_geometry.rows, last.rows);
            EXPECT_EQ(clip_geometry.image_row_bytes, last.image_row_bytes);
        }
    }
}

struct ReadErrorCase {
    const char* title;
    const char* failing_file;  // made a link to a file whose reads fail with EIO
    std::vector<std::string> good_files;
    const char* step;
    const char* damage;
};

// Opening still has to succeed, as open_in expects; the error must surface at the first read of
// the failing file. The step tells which read that was, and the message names the file and the
// system's reason.
TEST(DamagedLibrary, ReadErrorIsDamageWithTheSystemsMessage)
{
    const ReadErrorCase cases[] = {
        {"data file", "ART.DAT", {"ART.NAM"}, "row", "the data file cannot be read: Input/output error"},
        {"name file", "ART.NAM", {"ART.DAT"}, "name", "the name file cannot be read: Input/output error"},
        {"SHP head", "ART.SHP", {"ART.SDR"}, "head", "the data file cannot be read: Input/output error"},
    };
    for (const ReadErrorCase& c : cases) {
        SCOPED_TRACE(c.title);
        ScratchDir dir;
        // Reading the start of a process's own memory file fails: nothing is mapped there.
        fs::create_symlink("/proc/self/mem", dir / c.failing_file);
        for (const std::string& file : c.good_files) {
            // Gives the healthy partner one valid record, so that the reader gets as far as the
            // failing file. Names ending in .NAM or .SDR get a name record, those in .DAT a clip.
            write_file(dir / file, file.ends_with(".DAT") ? standard_clip(1) : name_record("CAT"));
        }
        const library_files::LibraryRead read = read_whole(dir);
        EXPECT_TRUE(read.clips.empty());
        EXPECT_EQ(read.outcome, ClipRead::damaged);
        EXPECT_EQ(read.step, c.step);
        EXPECT_EQ(read.damage, c.damage);
    }
}

}  // namespace
