// The bundled sample libraries: they open, read to the end, hold clips worth looking at, exercise the
// naming rules, show in ARTSPLIT, and are what our maker draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clip_library.h"
#include "library_files.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::read_file;

struct Sample {
    const char* data;
    const char* names;
    LibraryKind kind;
};

// The order matters: the test of record sizes takes the SHP library as samples[2].
const Sample samples[] = {
    {"ANIMALS.DAT", "ANIMALS.NAM", LibraryKind::DAT},
    {"PARTY.POG", "PARTY.PNM", LibraryKind::POG},
    {"BORDERS.SHP", "BORDERS.SDR", LibraryKind::SHP},
};

fs::path sample_path(const char* file)
{
    return fs::path(ARTSPLIT_SAMPLES) / file;
}

// Builds the name pair from the data file's path alone, so the matching name file is derived and
// not passed in. The checks are EXPECTs because the function returns a value; if opening fails,
// the test goes on with whatever the read gives.
library_files::LibraryRead read_sample(const Sample& sample)
{
    LibraryNames names{};
    EXPECT_TRUE(form_library_names(sample_path(sample.data).c_str(), names));
    EXPECT_EQ(open_clip_library(names), LibraryOpen::open);
    // library_kind is shared state of the reader, so it is checked here, while this sample is the
    // open library.
    EXPECT_EQ(library_kind, sample.kind);
    library_files::LibraryRead read = library_files::read_library();
    close_clip_library();
    return read;
}

// The cast is required: passing a negative char to the character functions is undefined, and char
// may be signed.
bool is_upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }
bool is_lower(char c) { return std::islower(static_cast<unsigned char>(c)) != 0; }

// One bit is one pixel and a set bit is ink, so the count of set bits over the rows is the inked
// area.
std::size_t ink_pixels(const library_files::ClipSeen& clip)
{
    std::size_t ink = 0;
    for (std::uint8_t byte : clip.rows) {
        ink += static_cast<std::size_t>(__builtin_popcount(byte));
    }
    return ink;
}

TEST(Samples, EachLibraryReadsEveryClipToTheEndOfItsFiles)
{
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.data);
        const Bytes data = read_file(sample_path(sample.data));
        const Bytes names = read_file(sample_path(sample.names));
        // A partial record at the end would be lost in the division below, and the count would
        // still look right.
        ASSERT_EQ(names.size() % name_record_size, 0u);
        const std::size_t name_count = names.size() / name_record_size;

        const library_files::LibraryRead read = read_sample(sample);
        EXPECT_EQ(read.outcome, ClipRead::end) << read.damage;
        EXPECT_GE(read.clips.size(), 12u);
        EXPECT_EQ(read.clips.size(), name_count);  // every name has its clip

        // The data file holds exactly these records: after the POG head, 572 bytes a clip; in SHP a
        // 4-byte head, the rows and one byte a record, then nothing but zeros up to a multiple of 128.
        std::size_t used = sample.kind == LibraryKind::POG ? pog_head_size : 0;
        for (const library_files::ClipSeen& clip : read.clips) {
            // A clip of 11 row bytes and 52 rows adds 572 bytes in DAT and POG, and 577 in SHP
            // with its head and last byte.
            used += clip.rows.size() + (sample.kind == LibraryKind::SHP ? shp_head_size + 1 : 0);
        }
        if (sample.kind == LibraryKind::POG) {
            // Other readers take the number of clips from the head, at offset 8.
            ASSERT_GE(data.size(), pog_head_size);
            // The count is stored low byte first. The shift binds tighter than the |, so this is
            // data[8] + 256 * data[9].
            EXPECT_EQ(data[8] | data[9] << 8, static_cast<int>(read.clips.size()));
        }
        if (sample.kind == LibraryKind::SHP) {
            EXPECT_EQ(data.size() % 128, 0u);
            // Has to be an ASSERT: the next check forms an iterator at offset used, which would
            // lie outside the data if the records came to more than the file.
            ASSERT_LE(used, data.size());
            EXPECT_TRUE(std::all_of(data.begin() + static_cast<std::ptrdiff_t>(used), data.end(),
                                    [](std::uint8_t b) { return b == 0; }));
        } else {
            EXPECT_EQ(used, data.size());
        }

        for (const library_files::ClipSeen& clip : read.clips) {
            SCOPED_TRACE(clip.name);
            // A picture, neither blank nor a block of ink.
            const std::size_t pixels = clip.rows.size() * 8;
            // More than a twentieth and less than three fifths of the pixels. For a clip of 88 x
            // 52, which has 4576 pixels, that means 229 to 2744 inked ones.
            EXPECT_GT(ink_pixels(clip), pixels / 20);
            EXPECT_LT(ink_pixels(clip), pixels * 3 / 5);
        }
    }
}

TEST(Samples, ShpLibraryHoldsRecordsOfSeveralSizes)
{
    const library_files::LibraryRead read = read_sample(samples[2]);
    std::set<std::pair<int, int>> sizes;
    int widest = 0;
    for (const library_files::ClipSeen& clip : read.clips) {
        SCOPED_TRACE(clip.name);
        // The set drops repeated sizes, so its size counts the different ones and not the clips.
        sizes.insert({clip.geometry.data_row_bytes, clip.geometry.rows});
        widest = std::max(widest, static_cast<int>(clip.geometry.data_row_bytes));
        // The image row is a quarter of the width, and a width of 8 times the row bytes makes that
        // twice the row bytes: 11 gives 88 / 4 = 22.
        EXPECT_EQ(clip.geometry.image_row_bytes, 2 * clip.geometry.data_row_bytes);  // width 8 x row bytes
    }
    EXPECT_GE(sizes.size(), 4u);
    EXPECT_EQ(widest, 12);
    EXPECT_TRUE(sizes.count({11, 52}));
    EXPECT_TRUE(sizes.count({2, 16}));
}

TEST(Samples, NamesExerciseTheNamingRules)
{
    std::vector<std::string> all;
    bool duplicate_in_a_library = false;
    bool nul_padding = false;
    bool blank_padding = false;  // the samples fill names with NULs, as artlib does
    for (const Sample& sample : samples) {
        // Declared inside the loop, so one name used in two different libraries does not count as
        // a duplicate.
        std::map<std::string, int> seen;
        // The loop binds to a member of the returned temporary, which keeps the whole result alive
        // until the loop ends.
        for (const library_files::ClipSeen& clip : read_sample(sample).clips) {
            all.push_back(clip.name);
            // True when a name comes up the second time; the |= keeps it true through the later
            // clips.
            duplicate_in_a_library |= ++seen[clip.name] == 2;
        }
        const Bytes names = read_file(sample_path(sample.names));
        // Looks at the last byte of each name record. A name shorter than the record leaves
        // padding there, so this byte tells NUL filling from blank filling. The trimmed names in
        // the clips no longer show it.
        for (std::size_t at = name_record_size - 1; at < names.size(); at += name_record_size) {
            nul_padding |= names[at] == 0;
            blank_padding |= names[at] == ' ';
        }
    }
    auto any = [&all](auto rule) { return std::any_of(all.begin(), all.end(), rule); };
    // Judges the first occurrence of the character, which must have a character on both sides:
    // "A/B" passes, "/AB" and "AB/" do not.
    auto inner = [](const std::string& name, char c) {
        const auto at = name.find(c);
        return at != std::string::npos && at > 0 && at + 1 < name.size();
    };
    EXPECT_TRUE(any([&](const std::string& n) { return inner(n, ' '); })) << "a blank inside";
    EXPECT_TRUE(any([&](const std::string& n) { return inner(n, '.'); })) << "a dot";
    EXPECT_TRUE(any([&](const std::string& n) { return inner(n, '/'); })) << "a slash";
    EXPECT_TRUE(any([&](const std::string& n) { return inner(n, '&'); })) << "an ampersand";
    EXPECT_TRUE(any([](const std::string& n) { return n.size() >= 8 && n.find_first_of(" ./&") == std::string::npos; }))
        << "eight letters or more";
    EXPECT_TRUE(any([](const std::string& n) { return n.size() == 15; })) << "fifteen characters";
    // Lower case here means at least one lower-case letter and no upper-case one, so digits and
    // signs are allowed. The mixed case below needs one of both.
    EXPECT_TRUE(any([](const std::string& n) { return std::any_of(n.begin(), n.end(), is_lower) && std::none_of(n.begin(), n.end(), is_upper); }))
        << "lower case";
    EXPECT_TRUE(any([](const std::string& n) { return std::any_of(n.begin(), n.end(), is_upper) && std::any_of(n.begin(), n.end(), is_lower); }))
        << "mixed case";
    EXPECT_TRUE(duplicate_in_a_library) << "two clips of one name";
    EXPECT_TRUE(nul_padding);
    EXPECT_FALSE(blank_padding);
}

// Runs the maker into an empty scratch directory and compares both files of each sample. A change
// to the maker's drawing or to a bundled sample therefore has to be made on both sides.
TEST(Samples, MakerDrawsTheBundledSamplesByteForByte)
{
    test_support::ScratchDir dir;
    test_support::RunOptions options;
    options.args = {dir.path().string()};
    const test_support::RunResult run = test_support::run_program(fs::path(ARTSPLIT_BUILD_DIR) / "makelib", options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const Sample& sample : samples) {
        for (const char* file : {sample.data, sample.names}) {
            SCOPED_TRACE(file);
            const auto mismatch = test_support::compare_with_golden(read_file(dir / file), sample_path(file));
            // The mismatch is dereferenced only when the check fails, which is when it holds a
            // value: the macro does not evaluate the streamed text on success.
            EXPECT_FALSE(mismatch.has_value()) << *mismatch;
        }
    }
}

// The first clip of each sample on ARTSPLIT's screen, and (88 x 52 libraries) the same screen again after
// the library starts over.
TEST(Samples, ArtsplitShowsEachClipAndStartsOverAtTheFirst)
{
    for (const Sample& sample : samples) {
        SCOPED_TRACE(sample.data);
        const library_files::LibraryRead read = read_sample(sample);
        ASSERT_FALSE(read.clips.empty());
        test_support::ScratchDir dir;
        std::string keys;
        // One SPACE per clip takes the program past the last clip and back to the first. With 12
        // clips there are 12 SPACEs and the ESC, so 13 snapshots, the last one showing the first
        // clip again.
        for (std::size_t i = 0; i < read.clips.size(); ++i) {
            keys += "SPACE ";
        }
        const test_support::RunResult run = test_support::run_program(
            test_support::artsplit_program(),
            test_support::headless_options(dir.path(), {sample_path(sample.data).string()}, keys + "ESC",
                                           dir / "shots"));
        ASSERT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");

        // One snapshot at each key: every clip once, then the first clip again.
        const std::vector<Bytes> frames = test_support::snapshots(dir / "shots");
        // An ASSERT, since front() and back() below need frames, and a wrong count would make
        // back() some other clip.
        ASSERT_EQ(frames.size(), read.clips.size() + 1);
        const Bytes& first = frames.front();
        const library_files::ClipSeen& clip = read.clips.front();
        const int row_bytes = clip.geometry.data_row_bytes;
        // The screen column counts steps of 4 pixels: for 11 row bytes it is 29, so the clip
        // starts at pixel 116.
        const int left = 4 * clip.geometry.screen_column;
        for (int r = 0; r < clip.geometry.rows; ++r) {
            for (int x = 0; x < 8 * row_bytes; ++x) {
                // The highest bit is the leftmost pixel. With 11 row bytes, pixel 10 of row 2 is
                // in byte 2 * 11 + 1 = 23, at bit 7 - 2 = 5.
                const bool ink = (clip.rows[static_cast<std::size_t>(r * row_bytes + x / 8)] >> (7 - x % 8)) & 1;
                // The clip's top row is screen row 40. Ink must appear as pixel value 0 and the
                // ground as 3.
                if (test_support::frame_pixel(first, left + x, 40 + r) != (ink ? 0 : 3)) {
                    ADD_FAILURE() << "pixel " << x << " of row " << r << " of " << clip.name;
                    // Ends the outer loop as well, so a misplaced picture gives one failure and
                    // not one for each wrong pixel. It must come after the message, which still
                    // needs r.
                    r = clip.geometry.rows;
                    break;
                }
            }
        }
        if (sample.kind != LibraryKind::SHP) {
            // Every clip fills the same rectangle, so the screen after starting over is the first one.
            EXPECT_EQ(frames.back(), first);
        }
    }
}

}  // namespace
