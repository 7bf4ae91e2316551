// The headless display as a program meets it: the keys script, snapshots, the adapter setting and
// refused settings, through the test program run with its environment.
#include "pc.h"
#include "png_reader.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <map>

namespace {

namespace fs = std::filesystem;
using test_support::Bytes;
using test_support::RunOptions;

// Takes the map by value so that callers can pass a braced list; every other option keeps its
// default, and a test that needs a working folder as well sets it on the result.
RunOptions with_env(std::map<std::string, std::string> env)
{
    RunOptions options;
    options.env = std::move(env);
    return options;
}

TEST(HeadlessDisplay, TheKeysScriptIsReadKeyByKeyThenEscForEver)
{
    // Nine tokens make eleven codes, since DOWN and F10 are extended keys that each take two
    // reads: 0, then the scan code (80 and 68). The thirteen reads therefore use up the script and
    // go two past its end, where both give 27.
    auto result = probe::run({"start", "key", "key", "key", "key", "key", "key", "key", "key", "key", "key", "key",
                              "key", "key"},
                             with_env({{"PCDISPLAY_KEYS", "P p 7 * ESC ENTER DOWN F10 #200"}}));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(probe::lines_of(result.out),
              (std::vector<std::string>{"started", "key 80", "key 112", "key 55", "key 42", "key 27", "key 13",
                                        "key 0", "key 80", "key 0", "key 68", "key 200", "key 27", "key 27"}));
}

TEST(HeadlessDisplay, KeyPressedReportsAKeyAndLeavesIt)
{
    // The key is still 120 after two reports, so a report takes nothing from the script. The third
    // report comes when the script is already used up and is still 1, because the ESC that follows
    // the script counts as a waiting key.
    auto result = probe::run({"start", "pressed", "pressed", "key", "pressed", "key"},
                             with_env({{"PCDISPLAY_KEYS", "x"}}));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(probe::lines_of(result.out),
              (std::vector<std::string>{"started", "pressed 1", "pressed 1", "key 120", "pressed 1", "key 27"}));
}

TEST(HeadlessDisplay, WithNoDisplayToBeHadTheHeadlessOneIsChosen)
{
    // Unset and empty mean the same: the first display that can start. With no screen and no
    // terminal (standard input is a pipe here), that is the headless one.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "PCDISPLAY empty" : "PCDISPLAY unset");
        RunOptions options;
        // The screen variables are removed so that a desktop session around the test run offers no
        // window. PCDISPLAY_KEYS goes too: with no script the very first read must give 27.
        options.unset_env = {"PCDISPLAY", "PCDISPLAY_KEYS", "DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        if (empty) {
            options.env = {{"PCDISPLAY", ""}};
        }
        auto result = probe::run({"start", "key"}, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(probe::lines_of(result.out), (std::vector<std::string>{"started", "key 27"}));
    }
}

// The pixels that the test program's "draw" sets, from its own table.
const std::map<std::pair<int, int>, int> drawn_pixels = {
    {{0, 0}, 1}, {{319, 0}, 2}, {{0, 1}, 3}, {{1, 1}, 2}, {{100, 50}, 2}, {{101, 51}, 3}, {{318, 199}, 1}, {{319, 199}, 3},
};

// Checks all 64000 pixels, not just the listed ones: a pixel missing from drawn_pixels must be 0,
// so a stray write elsewhere on the screen fails too. A failed ASSERT leaves this helper only; the
// calling test goes on.
void expect_drawn_frame(const Bytes& frame)
{
    // The size is checked first because the loop below reads pixels from all over the frame. At
    // four pixels to a byte the picture needs 16000 bytes; the frame is the full 16384 of the
    // adapter's memory.
    ASSERT_EQ(frame.size(), 16384u);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            auto found = drawn_pixels.find({x, y});
            int expected = found == drawn_pixels.end() ? 0 : found->second;
            ASSERT_EQ(test_support::frame_pixel(frame, x, y), expected) << "pixel (" << x << ", " << y << ")";
        }
    }
}

// Ties a PNG to the raw frame of the same moment: each pixel's value in the frame, 0 to 3, picks
// the colour that the PNG must show there.
void expect_png_of(const fs::path& file, const Bytes& frame, const Palette& colours)
{
    std::optional<png_reader::Picture> picture = png_reader::decode(test_support::read_file(file));
    ASSERT_TRUE(picture.has_value()) << file;
    ASSERT_EQ(picture->width, 320);
    ASSERT_EQ(picture->height, 200);
    EXPECT_EQ(picture->colour_type, 2);  // RGB
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            // Three bytes to a pixel, row after row without padding: pixel (319, 199) is number
            // 63999 and starts at byte 191997, the last three of 192000.
            std::size_t at = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
            Rgb shown{picture->rgb[at], picture->rgb[at + 1], picture->rgb[at + 2]};
            ASSERT_EQ(shown, colours[static_cast<std::size_t>(test_support::frame_pixel(frame, x, y))])
                << file << " pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(HeadlessDisplay, SnapshotsAreTakenAtEveryReadAndEveryReportedKey)
{
    test_support::ScratchDir scratch;
    // Neither folder exists yet, so the display has to make both levels, and the blank in the name
    // must survive.
    fs::path shots = scratch / "shots" / "run one";
    // Four of these steps take a snapshot: the first key shows the drawing (0001), then come the
    // report (0002) and the key (0003) after the fill, and the last key after the palette change
    // (0004). Drawing, filling and changing colours write nothing by themselves.
    auto result = probe::run({"start", "mode5", "draw", "key", "fill", "0xAA", "pressed", "key", "palette", "key"},
                             with_env({{"PCDISPLAY_KEYS", "a b"}, {"PCDISPLAY_SNAPSHOT", shots.string()}}));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(probe::lines_of(result.out),
              (std::vector<std::string>{"started", "key 97", "pressed 1", "key 98", "key 27"}));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(shots)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory iterator gives its entries in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"0001.fb", "0001.png", "0002.fb", "0002.png", "0003.fb", "0003.png",
                                               "0004.fb", "0004.png"}));

    const Palette mode_5{{{0, 0, 0}, {85, 255, 255}, {255, 85, 85}, {255, 255, 255}}};
    const Palette chosen{{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}, {100, 110, 120}}};  // the program's "palette"
    Bytes first = test_support::read_file(shots / "0001.fb");
    expect_drawn_frame(first);
    expect_png_of(shots / "0001.png", first, mode_5);
    // The .fb files hold screen memory without colours, so 0004 equals 0003 there although the
    // palette has changed. 0xAA is four pixels of value 2, so only the PNGs differ: (255, 85, 85)
    // in 0003 and (70, 80, 90) in 0004.
    for (const char* stem : {"0002", "0003", "0004"}) {
        SCOPED_TRACE(stem);
        EXPECT_EQ(test_support::read_file(shots / (std::string(stem) + ".fb")), Bytes(16384, 0xAA));
    }
    expect_png_of(shots / "0003.png", Bytes(16384, 0xAA), mode_5);
    expect_png_of(shots / "0004.png", Bytes(16384, 0xAA), chosen);
}

TEST(HeadlessDisplay, WithoutTheSettingNoSnapshotIsWritten)
{
    test_support::ScratchDir scratch;
    RunOptions options;
    // The program runs inside the empty scratch folder, so a snapshot written to a relative path
    // would be found there.
    options.cwd = scratch.path();
    options.unset_env = {"PCDISPLAY_SNAPSHOT"};
    auto result = probe::run({"start", "mode5", "draw", "key"}, options);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(HeadlessDisplay, TheAdapterSettingChoosesTheVideoBitsOfTheEquipmentWord)
{
    struct Case {
        const char* value;  // nullptr: unset
        bool monochrome;
    };
    const Case cases[] = {{nullptr, false}, {"", false}, {"color", false}, {"mono", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        RunOptions options;
        if (c.value == nullptr) {
            options.unset_env = {"PCDISPLAY_ADAPTER"};
        } else {
            options.env = {{"PCDISPLAY_ADAPTER", c.value}};
        }
        auto result = probe::run({"start", "equipment"}, options);
        ASSERT_EQ(result.exit_code, 0) << result.err;
        std::vector<std::string> lines = probe::lines_of(result.out);
        ASSERT_EQ(lines.size(), 2u);
        // The word is read from its "0x" on; stoul accepts that prefix in base 16. The line count
        // is checked before this because lines[1] is the answer to "equipment", after "started".
        unsigned long word = std::stoul(lines[1].substr(lines[1].find("0x")), nullptr, 16);
        // Bits 4 and 5 of the equipment word give the video adapter: both set (0x30) means
        // monochrome. Either colour value, 0x10 or 0x20, passes the other branch.
        if (c.monochrome) {
            EXPECT_EQ(word & 0x30, 0x30ul) << lines[1];
        } else {
            EXPECT_NE(word & 0x30, 0x30ul) << lines[1];
            EXPECT_NE(word & 0x30, 0ul) << lines[1];  // a colour adapter, not "none"
        }
    }
}

TEST(HeadlessDisplay, ASettingWithAValueItDoesNotTakeEndsTheProgramBeforeAnyFileIsTouched)
{
    struct Case {
        const char* setting;
        const char* value;
        std::vector<std::string> named;  // what the one line must say
    };
    // Values are matched with regard to case, so "Headless", "MONO" and "Sixel" are refused like
    // unknown words. For the keys script the line quotes the bad token, "FOO", and not the whole
    // script.
    const Case cases[] = {
        {"PCDISPLAY", "bogus", {"PCDISPLAY", "\"bogus\"", "headless"}},
        {"PCDISPLAY", "Headless", {"PCDISPLAY", "\"Headless\"", "headless"}},
        {"PCDISPLAY_ADAPTER", "vga", {"PCDISPLAY_ADAPTER", "\"vga\"", "mono", "color"}},
        {"PCDISPLAY_ADAPTER", "MONO", {"PCDISPLAY_ADAPTER", "\"MONO\"", "mono", "color"}},
        {"PCDISPLAY_TERMINAL", "bogus", {"PCDISPLAY_TERMINAL", "\"bogus\"", "kitty", "sixel", "iterm", "symbols", "sextants", "halfblocks"}},
        {"PCDISPLAY_TERMINAL", "Sixel", {"PCDISPLAY_TERMINAL", "\"Sixel\"", "kitty", "sixel", "iterm", "symbols", "sextants", "halfblocks"}},
        {"PCDISPLAY_KEYS", "a b FOO", {"PCDISPLAY_KEYS", "\"FOO\"", "ESC", "F1 to F10", "0 to 255"}},
        {"PCDISPLAY_KEYS", "#300", {"PCDISPLAY_KEYS", "\"#300\"", "0 to 255"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + "=" + c.value);
        test_support::ScratchDir scratch;
        fs::path shots = scratch / "shots";
        // The snapshot setting is valid in every case. That the folder is still missing afterwards
        // shows that the refusal comes before it is made.
        RunOptions options = with_env({{c.setting, c.value}, {"PCDISPLAY_SNAPSHOT", shots.string()}});
        options.cwd = scratch.path();
        auto result = probe::run({"start", "key"}, options);
        EXPECT_EQ(result.exit_code, 2);
        EXPECT_EQ(result.out, "");
        std::vector<std::string> lines = probe::lines_of(result.err);
        ASSERT_EQ(lines.size(), 1u) << result.err;
        // rfind with position 0 can match only at the start, so this asks whether the line begins
        // with the setting's name.
        EXPECT_EQ(lines[0].rfind(std::string(c.setting) + ": ", 0), 0u) << lines[0];
        for (const std::string& part : c.named) {
            EXPECT_NE(lines[0].find(part), std::string::npos) << part << " missing from: " << lines[0];
        }
        EXPECT_FALSE(fs::exists(shots));
        EXPECT_TRUE(fs::is_empty(scratch.path()));
    }
}

TEST(HeadlessDisplay, ARefusedSettingsValueIsShownWithItsControlBytesEscaped)
{
    // Values that would retitle the window, clear the screen or ring the bell, were they written raw.
    struct Case {
        const char* setting;
        std::string value;
        std::string shown;  // quoted in the line
    };
    test_support::ScratchDir scratch;
    test_support::write_file(scratch / "taken", std::string("a file, not a folder"));
    const std::string taken = (scratch / "taken").string();
    // The first four values are refused for what they say. The last names a folder beneath a
    // regular file, which cannot be made whatever its name, so the path itself ends up in the
    // message.
    const Case cases[] = {
        {"PCDISPLAY", "\x1b]0;owned\x07", "\\x1B]0;owned\\x07"},
        {"PCDISPLAY_ADAPTER", "mono\x1b[2J", "mono\\x1B[2J"},
        {"PCDISPLAY_TERMINAL", "\asixel\r", "\\x07sixel\\x0D"},
        {"PCDISPLAY_KEYS", "a \x1b[?1049h b", "\\x1B[?1049h"},
        {"PCDISPLAY_SNAPSHOT", taken + "/\x1b]2;x\x07", taken + "/\\x1B]2;x\\x07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        auto result = probe::run({"start", "key"}, with_env({{c.setting, c.value}}));
        EXPECT_EQ(result.exit_code, 2);
        // Exactly one newline, and that at the end: a line break let through from a value would
        // make a second one.
        ASSERT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        ASSERT_TRUE(result.err.ends_with("\n"));
        const std::string line = result.err.substr(0, result.err.size() - 1);
        EXPECT_EQ(line.rfind(std::string(c.setting) + ": ", 0), 0u) << line;
        EXPECT_NE(line.find("\"" + c.shown + "\""), std::string::npos) << line;
        // The cast matters where char is signed: a byte of 128 or more would be negative there and
        // count as a control byte.
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char ch) { return static_cast<unsigned char>(ch) < 0x20; }))
            << line;
    }
}

TEST(HeadlessDisplay, ASnapshotFolderThatCannotBeMadeIsRefusedTheSameWay)
{
    // A regular file already stands where the folder should go. The refusal has the same form as
    // for a bad value: exit code 2, nothing on standard output, and one line that starts with the
    // setting and names the path.
    test_support::ScratchDir scratch;
    test_support::write_file(scratch / "taken", std::string("a file, not a folder"));
    auto result = probe::run({"start", "key"}, with_env({{"PCDISPLAY_SNAPSHOT", (scratch / "taken").string()}}));
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    std::vector<std::string> lines = probe::lines_of(result.err);
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind("PCDISPLAY_SNAPSHOT: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("taken"), std::string::npos) << lines[0];
}

}  // namespace
