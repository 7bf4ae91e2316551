// Clip libraries that the artexport tests write into their scratch folders: lopsided clips of any
// size, in DAT, POG and SHP libraries.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace export_test {

using test_support::Bytes;

// One clip as a library holds it: rows of row_bytes bytes, bit 7 the leftmost pixel, set for ink.
// width is the SHP head's width in pixels (8 x row_bytes unless a test says otherwise).
struct TestClip {
    std::string name;  // up to 16 bytes; padded with NULs in the name file
    int row_bytes = 11;
    int rows = 52;
    int width = 88;
    Bytes bits;

    bool ink(int x, int y) const
    {
        return (bits[static_cast<std::size_t>(y * row_bytes + x / 8)] & (0x80 >> (x % 8))) != 0;
    }
};

// A clip that no mirror, flip or swap of rows leaves the same: a full top row, a wedge from the
// left that grows by three pixels a row, and a dot near the right end of every odd row.
TestClip lopsided_clip(const std::string& name, int seed, int row_bytes = 11, int rows = 52);

// Two lopsided clips of two sizes, "ANT" a whole 88 x 52 and "BEE" 32 x 30: a library in which each
// clip's drawing is told from the other's, for the tests of how clips are drawn.
std::vector<TestClip> ant_and_bee();

Bytes name_file(const std::vector<TestClip>& clips);
Bytes dat_file(const std::vector<TestClip>& clips);
Bytes pog_file(const std::vector<TestClip>& clips);  // with its 10-byte head
Bytes shp_file(const std::vector<TestClip>& clips);  // heads from each clip's size, tail byte 0x1A

// BASE.DAT + BASE.NAM, BASE.POG + BASE.PNM, or BASE.SHP + BASE.SDR in folder.
void write_dat_library(const std::filesystem::path& folder, const std::string& base, const std::vector<TestClip>& clips);
void write_pog_library(const std::filesystem::path& folder, const std::string& base, const std::vector<TestClip>& clips);
void write_shp_library(const std::filesystem::path& folder, const std::string& base, const std::vector<TestClip>& clips);

// The artexport program built beside the tests.
std::filesystem::path artexport_program();

// Runs artexport with args in the folder cwd.
test_support::RunResult run_artexport(const std::vector<std::string>& args, const std::filesystem::path& cwd);

// A run's exit code and both its outputs, for a failed expectation's message.
std::string describe(const test_support::RunResult& result);

// The --list table of clips under its title, as artexport prints one library of several.
std::string list_table(const std::string& title, const std::vector<TestClip>& clips);

// What a python3 script prints of a JSON document (artexport's --json), the document written to
// list.json in folder and its path the script's one argument, read there by python3's own parser.
std::string python_on_json(const std::filesystem::path& folder, const std::string& document, const std::string& script);

// Whether part stands anywhere in text.
bool contains(const std::string& text, const std::string& part);

// Every file and folder under folder (recursively), as paths relative to it, folders with a
// trailing "/", sorted.
std::vector<std::string> files_under(const std::filesystem::path& folder);

}  // namespace export_test
