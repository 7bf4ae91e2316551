// The keyboard: read_key and key_pressed over a display, with extended keys and the keys script.
#include "backend.h"
#include "displays.h"
#include "pc.h"

#include <gtest/gtest.h>

#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A display that hands out the keys it is given and writes down what the PC asks of it.
class RecordingBackend : public DisplayBackend {
public:
    std::deque<KeyStroke> keys;
    std::vector<std::string> calls;
    std::uint8_t presented_first_byte = 0;
    Palette presented_colours{};
    int last_timeout_ms = -1;

    void set_mode(std::uint8_t mode) override { calls.push_back("mode " + std::to_string(mode)); }
    void present(const std::uint8_t* frame, const Palette& colours) override
    {
        calls.push_back("present");
        presented_first_byte = frame[0];
        presented_colours = colours;
    }
    KeyStroke wait_key() override
    {
        calls.push_back("wait");
        KeyStroke key = keys.empty() ? KeyStroke::character(27) : keys.front();
        if (!keys.empty()) {
            keys.pop_front();
        }
        return key;
    }
    bool key_waiting(int timeout_ms) override
    {
        calls.push_back("poll");
        last_timeout_ms = timeout_ms;
        return !keys.empty();
    }
};

class Keyboard : public ::testing::Test {
protected:
    void TearDown() override { replace_display_backend(nullptr); }

    RecordingBackend& use_recorder()
    {
        auto backend = std::make_unique<RecordingBackend>();
        RecordingBackend& recorder = *backend;
        replace_display_backend(std::move(backend));
        return recorder;
    }

    void use_script(const std::string& keys)
    {
        DisplaySettings settings;
        settings.keys = keys;
        StartedDisplay started = start_headless_backend(settings);
        ASSERT_TRUE(started) << started.failure().detail;
        replace_display_backend(std::move(*started));
    }
};

TEST_F(Keyboard, AnExtendedKeyGivesZeroThenItsScanCodeOnTheNextRead)
{
    RecordingBackend& recorder = use_recorder();
    recorder.keys = {KeyStroke::character('a'), KeyStroke::extended(0x50), KeyStroke::character('b')};
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(read_key(), 0);
    EXPECT_EQ(read_key(), 0x50);
    EXPECT_EQ(read_key(), 'b');
    // The scan code came from the PC's own memory of the key: the display was waited on three times.
    EXPECT_EQ(std::count(recorder.calls.begin(), recorder.calls.end(), "wait"), 3);
}

TEST_F(Keyboard, TheScreenIsShownInItsCurrentColoursBeforeEveryWait)
{
    RecordingBackend& recorder = use_recorder();
    recorder.keys = {KeyStroke::character('x')};
    bios_set_mode(mode_cga_320x200);
    frame_buffer[0] = 0xE4;
    const Palette chosen{{{0, 0, 0}, {0, 0, 170}, {170, 0, 0}, {170, 170, 170}}};
    set_palette(chosen);
    recorder.calls.clear();
    EXPECT_EQ(read_key(), 'x');
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"present", "wait"}));
    EXPECT_EQ(recorder.presented_first_byte, 0xE4);
    EXPECT_EQ(recorder.presented_colours, chosen);
}

TEST_F(Keyboard, SelectingAModeTellsTheDisplay)
{
    RecordingBackend& recorder = use_recorder();
    bios_set_mode(mode_cga_320x200);
    bios_set_mode(mode_text_80x25);
    bios_set_mode(7);
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"mode 5", "mode 3"}));
}

TEST_F(Keyboard, KeyPressedLeavesTheKeyForTheNextRead)
{
    RecordingBackend& recorder = use_recorder();
    EXPECT_FALSE(key_pressed());
    EXPECT_GT(recorder.last_timeout_ms, 0);     // it waits a little, in the display, rather than spin
    EXPECT_LE(recorder.last_timeout_ms, 100);   // and not so long that a program feels slow
    recorder.keys = {KeyStroke::character('q')};
    EXPECT_TRUE(key_pressed());
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(read_key(), 'q');
    EXPECT_FALSE(key_pressed());
}

TEST_F(Keyboard, TheScanCodeStillToBeReadCountsAsAKeyWaiting)
{
    RecordingBackend& recorder = use_recorder();
    recorder.keys = {KeyStroke::extended(0x3B)};
    EXPECT_EQ(read_key(), 0);
    recorder.calls.clear();
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(recorder.calls, std::vector<std::string>{});  // known without asking the display
    EXPECT_EQ(read_key(), 0x3B);
    EXPECT_FALSE(key_pressed());
}

TEST_F(Keyboard, TheHeadlessDisplayPlaysItsScriptThenGivesEscForEver)
{
    struct ScriptCase {
        const char* script;
        std::vector<int> expected;
    };
    const ScriptCase cases[] = {
        {"a DOWN #0 #72 F10 b", {'a', 0, 0x50, 0, 0x48, 0, 0x44, 'b', 27, 27}},
        // A raw 0 as the last token: the script has run out at the read after it, which gives ESC.
        {"a #0", {'a', 0, 27, 27}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.script);
        use_script(c.script);
        for (int code : c.expected) {
            EXPECT_TRUE(key_pressed());
            EXPECT_EQ(read_key(), code);
        }
        EXPECT_TRUE(key_pressed());  // once the script has run out, ESC is always waiting
    }
}

TEST_F(Keyboard, TheHeadlessDisplayRefusesABadScriptAndSaysWhy)
{
    DisplaySettings settings;
    settings.keys = "a NOPE";
    const StartedDisplay started = start_headless_backend(settings);
    ASSERT_FALSE(started);
    EXPECT_NE(started.failure().detail.find("\"NOPE\""), std::string::npos) << started.failure().detail;
}

// Snapshots are written where the program meets the keyboard, whichever display shows the screen.
class KeyboardWithSnapshots : public Keyboard {
protected:
    test_support::ScratchDir scratch;

    void SetUp() override
    {
        setenv("PCDISPLAY", "headless", 1);
        setenv("PCDISPLAY_SNAPSHOT", (scratch / "shots").c_str(), 1);
        pc_start("keyboard_test", standard_displays());
    }

    void TearDown() override
    {
        // Start again without snapshots, so that the tests after this one write none.
        unsetenv("PCDISPLAY_SNAPSHOT");
        replace_display_backend(nullptr);
        pc_start("keyboard_test", standard_displays());
        Keyboard::TearDown();
    }

    std::size_t snapshots_taken() const
    {
        std::size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(scratch / "shots")) {
            count += entry.path().extension() == ".fb" ? 1 : 0;
        }
        return count;
    }
};

TEST_F(KeyboardWithSnapshots, OnlyAKeyPressedThatReportsAKeyTakesASnapshot)
{
    RecordingBackend& recorder = use_recorder();
    EXPECT_FALSE(key_pressed());
    EXPECT_FALSE(key_pressed());
    EXPECT_EQ(snapshots_taken(), 0u);
    recorder.keys = {KeyStroke::extended(0x48)};
    EXPECT_TRUE(key_pressed());
    EXPECT_EQ(snapshots_taken(), 1u);
    EXPECT_EQ(read_key(), 0);
    EXPECT_TRUE(key_pressed());   // the scan code still to be read
    EXPECT_EQ(read_key(), 0x48);
    EXPECT_EQ(snapshots_taken(), 4u);
    EXPECT_TRUE(std::filesystem::exists(scratch / "shots" / "0004.png"));
}

}  // namespace
