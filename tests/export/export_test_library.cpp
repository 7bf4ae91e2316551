// Clip libraries written by the artexport tests.
#include "export_test_library.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "test_library.h"

namespace export_test {

namespace fs = std::filesystem;

// Draws test clips as packed one-bit rows, turns lists of them into the bytes of DAT, POG and SHP
// libraries, and runs artexport on request. The layouts of data and names come from test_library;
// the code here converts clips for it and pairs each data file with a name file built from the
// same list, so both keep one clip order. The remaining helpers turn results into text that tests
// can compare.
TestClip lopsided_clip(const std::string& name, int seed, int row_bytes, int rows)
{
    // The bits start at zero because the loop below only sets ink; the default 11 x 52 clip takes
    // 572 bytes.
    TestClip clip{name, row_bytes, rows, 8 * row_bytes, Bytes(static_cast<std::size_t>(row_bytes * rows), 0)};
    const int width = 8 * row_bytes;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            // With seed 1 and width 88, row 1 has ink at x 0 to 3 and a dot at 84. The wedge wraps
            // at the width: in row 29 it is 88 % 88 = 0 pixels long, leaving only the dot at 86.
            const bool ink = y == 0 || x < (3 * y + seed) % width || (y % 2 == 1 && x == width - 2 - (y + seed) % 5);
            if (ink) {
                clip.bits[static_cast<std::size_t>(y * row_bytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return clip;
}

std::vector<TestClip> ant_and_bee()
{
    return {lopsided_clip("ANT", 1), lopsided_clip("BEE", 7, 4, 30)};
}

namespace {

// The clips as the test libraries' one writer takes them.
std::vector<test_library::Clip> bitmaps_of(const std::vector<TestClip>& clips)
{
    std::vector<test_library::Clip> bitmaps;
    for (const TestClip& clip : clips) {
        // The name stays behind, as it goes into the separate name file; width follows bits here,
        // unlike in TestClip.
        bitmaps.push_back({clip.row_bytes, clip.rows, clip.bits, clip.width});
    }
    return bitmaps;
}

}  // namespace

Bytes name_file(const std::vector<TestClip>& clips)
{
    Bytes out;
    for (const TestClip& clip : clips) {
        test_library::append(out, test_library::name_record(clip.name, '\0'));
    }
    return out;
}

Bytes dat_file(const std::vector<TestClip>& clips)
{
    return test_library::dat_file(bitmaps_of(clips));
}

Bytes pog_file(const std::vector<TestClip>& clips)
{
    Bytes out{'P', 'O', 'G', 0xFF, 0x00, 0x7E, 0x81, 0x0A, 0x1A, 0x00};  // a head of anything at all
    // The DAT bytes follow unchanged, so each clip lies 10 bytes further in than in a DAT file.
    test_library::append(out, dat_file(clips));
    return out;
}

Bytes shp_file(const std::vector<TestClip>& clips)
{
    return test_library::shp_file(bitmaps_of(clips));
}

void write_dat_library(const fs::path& folder, const std::string& base, const std::vector<TestClip>& clips)
{
    test_support::write_file(folder / (base + ".DAT"), dat_file(clips));
    test_support::write_file(folder / (base + ".NAM"), name_file(clips));
}

void write_pog_library(const fs::path& folder, const std::string& base, const std::vector<TestClip>& clips)
{
    test_support::write_file(folder / (base + ".POG"), pog_file(clips));
    test_support::write_file(folder / (base + ".PNM"), name_file(clips));
}

void write_shp_library(const fs::path& folder, const std::string& base, const std::vector<TestClip>& clips)
{
    test_support::write_file(folder / (base + ".SHP"), shp_file(clips));
    test_support::write_file(folder / (base + ".SDR"), name_file(clips));
}

fs::path artexport_program()
{
    return fs::path(ARTSPLIT_BUILD_DIR) / "artexport";
}

test_support::RunResult run_artexport(const std::vector<std::string>& args, const fs::path& cwd)
{
    test_support::RunOptions options;
    options.args = args;
    options.cwd = cwd;
    return test_support::run_program(artexport_program(), options);
}

std::string describe(const test_support::RunResult& result)
{
    return "exit " + std::to_string(result.exit_code) + "\nstdout:\n" + result.out + "\nstderr:\n" + result.err;
}

std::string list_table(const std::string& title, const std::vector<TestClip>& clips)
{
    std::string text = title + ":\n  No.  Name              Size\n";
    int number = 0;
    for (const TestClip& clip : clips) {
        char line[80];
        // The size comes from row_bytes, not clip.width, so a test that changes the SHP width does
        // not change this row. The name is padded to 16 columns but not cut there.
        std::snprintf(line, sizeof line, "%5d  %-16s  %d x %d\n", ++number, clip.name.c_str(), clip.row_bytes * 8, clip.rows);
        text += line;
    }
    return text;
}

std::string python_on_json(const fs::path& folder, const std::string& document, const std::string& script)
{
    test_support::write_file(folder / "list.json", document);
    test_support::RunOptions options;
    options.args = {"-c", script, (folder / "list.json").string()};
    const test_support::RunResult parsed = test_support::run_program("/usr/bin/python3", options);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value; after a
    // failure the output is still returned.
    EXPECT_EQ(parsed.exit_code, 0) << parsed.err;
    return parsed.out;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

std::vector<std::string> files_under(const fs::path& folder)
{
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        // is_directory follows links, so a link to a folder needs the second test to be listed
        // without the slash.
        const bool folder_entry = it->is_directory() && !it->is_symlink();
        out.push_back(it->path().lexically_relative(folder).string() + (folder_entry ? "/" : ""));
    }
    // Directory iteration has no specified order, so sorting makes the list comparable.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace export_test
