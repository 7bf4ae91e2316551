// The window display: the picture's place and scale, the keys, and the window for real under a
// virtual X server with ARTSPLIT, PICSHOW and the probe.
#include <gtest/gtest.h>

#include <SDL.h>
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "test_library.h"
#include "backend_sdl.h"
#include "display_harness.h"
#include "font.h"

namespace {

using namespace display_test;
using test_support::ScratchDir;

// ---- Scale ---------------------------------------------------------------------------------

// Where the picture goes in the window is fit_screen's, with the monitor's shape: see
// tests/pcdisplay/screen_fit_test.cpp.

TEST(WindowPicture, OpensAtThreeTimesOrMoreOnACommonDesktop)
{
    struct Case {
        int width, height, scale;
    };
    const Case cases[] = {
        {1920, 1040, 4},  // 1280 x 960 and room for a title bar
        {1280, 1024, 4},
        {2560, 1400, 5},
        {1024, 768, 3},
        {1366, 720, 2},   // 720 rows less a title bar leave no room for 3 x 240
        {640, 480, 1},
        {300, 200, 1},    // never below 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(opening_scale(c.width, c.height), c.scale);
    }
}

TEST(WindowPicture, StatusLineAlongTheBottomAndThePictureAsBeforeAboveIt)
{
    struct Case {
        int width, height;
        ScreenArea picture, status;
        int text_scale;
    };
    const Case cases[] = {
        {1280, 976, {0, 0, 1280, 960}, {0, 960, 1280, 16}, 2},     // as opened at scale 4
        {320, 248, {0, 0, 320, 240}, {0, 240, 320, 8}, 1},          // as opened at scale 1
        {1000, 708, {180, 110, 640, 480}, {0, 700, 1000, 8}, 1},
        {1920, 1200, {320, 108, 1280, 960}, {0, 1176, 1920, 24}, 3},
        {160, 120, {5, 0, 149, 112}, {0, 112, 160, 8}, 1},          // the smallest the window is made
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        WindowLayout layout = lay_out_window(c.width, c.height);
        EXPECT_EQ(layout.picture, c.picture);
        EXPECT_EQ(layout.status, c.status);
        EXPECT_EQ(layout.text_scale, c.text_scale);
    }
    struct Size {
        int scale, width, height;
    };
    for (const Size& size : {Size{1, 320, 248}, Size{2, 640, 488}, Size{3, 960, 728}, Size{4, 1280, 976}, Size{5, 1600, 1216}}) {
        SCOPED_TRACE("scale " + std::to_string(size.scale));
        EXPECT_EQ(window_size_at(size.scale).width, size.width);
        EXPECT_EQ(window_size_at(size.scale).height, size.height);
    }
}

// What the status line of a 1280 x 976 window shows at (x, y) of the window with text on it: the
// font twice its size (each dot 2 x 2), from 8 points in, ink or ground.
bool status_ink_at(const std::string& text, int x, int y)
{
    const int glyph_x = (x - 8) / 16;
    if (x < 8 || glyph_x >= static_cast<int>(text.size()) || y < 960) {
        return false;
    }
    std::uint8_t row = font_row(static_cast<unsigned char>(text[static_cast<std::size_t>(glyph_x)]), (y - 960) / 2);
    return (row & (0x80 >> ((x - 8) % 16 / 2))) != 0;
}

TEST(WindowStatusLine, ShowsTheLineInTheFontAndTheBellSignSwapsItsColours)
{
    struct Case {
        const char* name;
        std::string line;
        bool bell_sign;
        std::string shown;   // the characters drawn
    };
    const Case cases[] = {
        {"a message", "CAT.PCX: Is a directory", false, "CAT.PCX: Is a directory"},
        {"the bell's sign", "CAT.PCX: Is a directory", true, "CAT.PCX: Is a directory"},
        {"no message, the sign", "", true, ""},
        {"control bytes", "A\x1b[2J\tB\xc3\xa9", false, "A?[2J B??"},
        {"cut to the width", std::string(100, 'W'), false, std::string(79, 'W')},
    };
    const std::uint32_t untouched = 0x12345678;
    const std::uint32_t ink = 0xFFC0C0C0;
    const std::uint32_t ground = 0xFF000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pixels(1280 * 976, untouched);
        paint_status_line(pixels.data(), 1280, lay_out_window(1280, 976), c.line, c.bell_sign);
        int wrong = 0;
        std::string first;
        for (int y = 0; y < 976; ++y) {
            for (int x = 0; x < 1280; ++x) {
                std::uint32_t want = y < 960 ? untouched : status_ink_at(c.shown, x, y) != c.bell_sign ? ink : ground;
                if (pixels[static_cast<std::size_t>(y) * 1280 + static_cast<std::size_t>(x)] != want && wrong++ == 0) {
                    first = "at " + std::to_string(x) + ", " + std::to_string(y);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << "first " << first;
    }
}

// ---- Keys --------------------------------------------------------------------------------------

TEST(WindowKeys, KeysWithoutTextBecomePcCodes)
{
    struct Case {
        SDL_Keycode sym;
        Uint16 modifiers;
        int code;  // -1: none (the key comes as text, or gives nothing)
        int scan;
    };
    const Case cases[] = {
        {SDLK_RETURN, 0, 13, 0},        {SDLK_KP_ENTER, KMOD_NUM, 13, 0}, {SDLK_ESCAPE, 0, 27, 0},
        {SDLK_BACKSPACE, 0, 8, 0},      {SDLK_TAB, 0, 9, 0},              {SDLK_TAB, KMOD_LSHIFT, 0, 15},
        {SDLK_UP, 0, 0, 72},            {SDLK_DOWN, 0, 0, 80},            {SDLK_LEFT, 0, 0, 75},
        {SDLK_RIGHT, 0, 0, 77},         {SDLK_HOME, 0, 0, 71},            {SDLK_END, 0, 0, 79},
        {SDLK_PAGEUP, 0, 0, 73},        {SDLK_PAGEDOWN, 0, 0, 81},        {SDLK_INSERT, 0, 0, 82},
        {SDLK_DELETE, 0, 0, 83},        {SDLK_F1, 0, 0, 59},              {SDLK_F2, 0, 0, 60},
        {SDLK_F10, 0, 0, 68},           {SDLK_F11, 0, -1, 0},             {SDLK_KP_8, 0, 0, 72},
        {SDLK_KP_3, 0, 0, 81},          {SDLK_KP_PERIOD, 0, 0, 83},       {SDLK_KP_8, KMOD_NUM, -1, 0},
        {SDLK_a, KMOD_LCTRL, 1, 0},     {SDLK_z, KMOD_RCTRL, 26, 0},      {SDLK_c, KMOD_LCTRL | KMOD_LSHIFT, 3, 0},
        {SDLK_a, 0, -1, 0},             {SDLK_a, KMOD_LSHIFT, -1, 0},     {SDLK_1, 0, -1, 0},
        {SDLK_SPACE, 0, -1, 0},         {SDLK_LSHIFT, 0, -1, 0},          {SDLK_CAPSLOCK, 0, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + " modifiers " + std::to_string(c.modifiers));
        auto key = key_for_sdl_key(c.sym, c.modifiers);
        if (c.code < 0) {
            EXPECT_FALSE(key.has_value());
            continue;
        }
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(key->code, c.code);
        EXPECT_EQ(key->scan, c.scan);
    }
}

TEST(WindowKeys, TextGivesItsPrintableCharacters)
{
    auto codes = [](const char* text) {
        std::string out;
        for (KeyStroke k : keys_for_sdl_text(text)) {
            out += static_cast<char>(k.code);
        }
        return out;
    };
    EXPECT_EQ(codes("a"), "a");
    EXPECT_EQ(codes("Q"), "Q");
    EXPECT_EQ(codes(" "), " ");
    EXPECT_EQ(codes("~"), "~");
    EXPECT_EQ(codes("ab"), "ab");
    EXPECT_EQ(codes("\xc3\xa9"), "");   // beyond ASCII: the PC's keyboard gives none
    EXPECT_EQ(codes("x\xe2\x82\xacy"), "xy");
}

// ---- For real, under a virtual X server ----------------------------------------------------------

const fs::path probe_program = DISPLAY_PROBE;
const fs::path close_window_program = CLOSE_WINDOW;

const std::vector<std::string> mode_5_keys{"0,0,0", "85,255,255", "255,85,85", "255,255,255"};
const std::vector<std::string> probe_keys{"0,0,170", "170,85,0", "85,255,85", "255,255,85"};

std::string key_of(const Rgb& c) { return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b); }

std::string snapshot(int n)
{
    char name[16];
    std::snprintf(name, sizeof name, "%04d.fb", n);
    return name;
}

// Takes a screenshot of the window.
std::optional<RgbImage> screenshot(const VirtualDisplay& x, const std::string& window, const fs::path& shot)
{
    run_tool("/usr/bin/import", {"-window", window, "-depth", "8", "ppm:" + shot.string()}, {{"DISPLAY", x.name()}});
    return read_ppm(shot);
}

// A screenshot of a 1280 x 960 window can take seconds on a machine busy with the sanitizer build's
// tests: the picture is waited for this long before the test calls it missing.
constexpr int window_picture_seconds = 90;

// Takes screenshots of the window until one shows the frame at area of a window of width x height,
// black around it; the last difference otherwise.
std::optional<std::string> wait_for_window_picture(const VirtualDisplay& x, const std::string& window, const fs::path& shot,
                                                   int width, int height, const Bytes& frame, const Area& area,
                                                   const std::vector<std::string>& keys)
{
    std::optional<std::string> mismatch = "no screenshot";
    wait_until([&] {
        auto image = screenshot(x, window, shot);
        if (!image) {
            mismatch = "no screenshot";
            return false;
        }
        if (image->width != width || image->height != height) {
            mismatch = "window is " + std::to_string(image->width) + " x " + std::to_string(image->height);
            return false;
        }
        mismatch = compare_shown(width, height, [&](int px, int py) { return key_of(image->at(px, py)); }, area,
                                 frame_colours(frame, keys), "0,0,0");
        return !mismatch;
    }, window_picture_seconds);
    return mismatch;
}

// The sanitizers' settings for a program that starts SDL: the window system's libraries, which
// SDL loads and unloads again, leave allocations behind that the leak checker cannot even name; the
// address and undefined-behaviour checks stay on.
std::string sanitizer_settings_for_sdl()
{
    const char* now = std::getenv("ASAN_OPTIONS");
    return (now != nullptr && *now != '\0' ? std::string(now) + ":" : std::string()) + "detect_leaks=0";
}

BackgroundOptions in_window(const VirtualDisplay& x, const ScratchDir& dir, std::vector<std::string> args)
{
    BackgroundOptions options;
    options.args = std::move(args);
    options.env = {{"DISPLAY", x.name()},
                   {"PCDISPLAY", "sdl"},
                   {"PCDISPLAY_SNAPSHOT", (dir / "shots").string()},
                   {"ASAN_OPTIONS", sanitizer_settings_for_sdl()},
                   {"SDL_AUDIODRIVER", "dummy"}};   // no sound: the bell is the status line's sign
    options.unset_env = {"WAYLAND_DISPLAY"};
    options.cwd = dir.path();
    options.output = dir / "output.txt";
    return options;
}

TEST(WindowDisplay, ShowsTheFrameBufferScaledCentredAndFollowsResizing)
{
    VirtualDisplay x;
    ASSERT_TRUE(x.started());
    ScratchDir dir;
    BackgroundProgram probe(probe_program, in_window(x, dir, {"palette"}));
    auto window = x.find_window("display_probe");
    ASSERT_TRUE(window) << read_text(dir / "output.txt");
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot(1)); }));
    Bytes frame = test_support::read_file(dir / "shots" / snapshot(1));

    // On a 1280 x 1024 screen the window opens at scale 4: 1280 x 960 of picture, and the status
    // line below it, 16 rows, black while there is no message.
    auto mismatch = wait_for_window_picture(x, *window, dir / "shot.ppm", 1280, 976, frame, {0, 0, 1280, 960}, probe_keys);
    EXPECT_FALSE(mismatch) << "as opened: " << *mismatch;

    struct Resize {
        int width, height;
        Area area;
    };
    const Resize sizes[] = {
        // Each 8 rows taller than its picture's area, for the status line.
        {1000, 708, {180, 110, 640, 480}},  // scale 2, black left, right, above and below
        {700, 908, {30, 210, 640, 480}},
        {330, 258, {5, 5, 320, 240}},       // scale 1
    };
    for (const Resize& r : sizes) {
        SCOPED_TRACE(std::to_string(r.width) + " x " + std::to_string(r.height));
        x.xdotool({"windowsize", *window, std::to_string(r.width), std::to_string(r.height)});
        mismatch = wait_for_window_picture(x, *window, dir / "shot.ppm", r.width, r.height, frame, r.area, probe_keys);
        EXPECT_FALSE(mismatch) << *mismatch;
    }

    x.xdotool({"windowfocus", "--sync", *window});
    x.xdotool({"key", "Escape"});
    auto exit_code = probe.wait_for_exit();
    ASSERT_TRUE(exit_code);
    EXPECT_EQ(*exit_code, 0);
    EXPECT_TRUE(x.window_gone("display_probe"));
}

TEST(WindowDisplay, KeysTypedInTheWindowBecomePcCodes)
{
    VirtualDisplay x;
    ASSERT_TRUE(x.started());
    ScratchDir dir;
    BackgroundProgram probe(probe_program, in_window(x, dir, {}));
    auto window = x.find_window("display_probe");
    ASSERT_TRUE(window) << read_text(dir / "output.txt");
    x.xdotool({"windowfocus", "--sync", *window});

    // Keys as xdotool names them, and what a PC gives for them.
    struct KeyCase {
        std::vector<std::string> keys;
        std::string printed;
    };
    const KeyCase cases[] = {
        {{"a"}, "key 97"},
        {{"shift+a"}, "key 65"},
        {{"Caps_Lock", "b", "Caps_Lock"}, "key 66"},
        {{"Caps_Lock", "shift+b", "Caps_Lock"}, "key 98"},
        {{"7"}, "key 55"},
        {{"shift+1"}, "key 33"},
        {{"minus"}, "key 45"},
        {{"space"}, "key 32"},
        {{"Return"}, "key 13"},
        {{"BackSpace"}, "key 8"},
        {{"Tab"}, "key 9"},
        {{"ctrl+c"}, "key 3"},
        {{"Up"}, "key 0 72"},
        {{"Down"}, "key 0 80"},
        {{"Left"}, "key 0 75"},
        {{"Right"}, "key 0 77"},
        {{"Home"}, "key 0 71"},
        {{"End"}, "key 0 79"},
        {{"Prior"}, "key 0 73"},
        {{"Next"}, "key 0 81"},
        {{"Insert"}, "key 0 82"},
        {{"Delete"}, "key 0 83"},
        {{"F1"}, "key 0 59"},
        {{"F10"}, "key 0 68"},
        {{"Escape"}, "key 27"},
    };
    std::string expected = "graphics on\na message on the error stream\n";
    for (const KeyCase& c : cases) {
        std::vector<std::string> args{"key", "--delay", "20"};
        args.insert(args.end(), c.keys.begin(), c.keys.end());
        x.xdotool(args);
        expected += c.printed + "\n";
        // One key at a time: the next is sent once this one has been printed.
        ASSERT_TRUE(wait_until([&] { return read_text(dir / "output.txt").size() >= expected.size(); }))
            << "waiting for " << c.printed << "; so far:\n" << read_text(dir / "output.txt");
    }
    auto exit_code = probe.wait_for_exit();
    ASSERT_TRUE(exit_code);
    EXPECT_EQ(*exit_code, 0);
    EXPECT_EQ(read_text(dir / "output.txt"), expected + "text again\n");
}

// An event sent to a window the X server no longer has, as SDL's wakeup of its own wait can be when
// the window is closed just then, ends nothing; another error ends the program as before. Each case
// runs in a child with the window display started on its own connection.
TEST(WindowDisplay, AnEventSentToAWindowThatIsGoneEndsNothing)
{
    VirtualDisplay x;
    ASSERT_TRUE(x.started());
    struct Case {
        const char* what;
        bool send_event;  // else: map the window that is gone
        int exit_code;
    };
    const Case cases[] = {
        {"an event sent to it", true, 0},
        {"the window mapped", false, 1},  // Xlib's own handler ends the program
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            setenv("DISPLAY", x.name().c_str(), 1);
            unsetenv("WAYLAND_DISPLAY");
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            DisplaySettings settings;
            settings.program_name = "gone_window";
            StartedDisplay started = start_sdl_backend(settings);
            if (!started) {
                _exit(3);
            }
            std::unique_ptr<DisplayBackend> backend = std::move(*started);
            backend->set_mode(mode_cga_320x200);
            Display* display = XOpenDisplay(nullptr);
            if (display == nullptr) {
                _exit(4);
            }
            const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
            XDestroyWindow(display, gone);
            if (c.send_event) {
                XEvent event{};
                event.xclient.type = ClientMessage;
                event.xclient.window = gone;
                event.xclient.format = 8;
                XSendEvent(display, gone, False, NoEventMask, &event);
            } else {
                XMapWindow(display, gone);
            }
            XSync(display, False);
            XCloseDisplay(display);
            backend.reset();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    }
}

// How ARTSPLIT is told to end.
enum class Ending { esc_key, window_closed };

class ArtsplitWindow : public testing::TestWithParam<Ending> {};

TEST_P(ArtsplitWindow, ShowsItsClipsAndEndsCleanly)
{
    VirtualDisplay x;
    ASSERT_TRUE(x.started());
    ScratchDir dir;
    using namespace test_library;
    test_support::write_file(dir / "ART.DAT", dat_file({lopsided_clip(3), lopsided_clip(20)}));
    test_support::write_file(dir / "ART.NAM", name_file({"WEDGE", "RAMP"}));

    BackgroundProgram artsplit(test_support::artsplit_program(), in_window(x, dir, {"ART.DAT"}));
    auto window = x.find_window("artsplit");
    ASSERT_TRUE(window) << read_text(dir / "output.txt");
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot(1)); }));
    Bytes first = test_support::read_file(dir / "shots" / snapshot(1));
    auto mismatch = wait_for_window_picture(x, *window, dir / "shot.ppm", 1280, 976, first, {0, 0, 1280, 960}, mode_5_keys);
    ASSERT_FALSE(mismatch) << "first clip: " << *mismatch;

    x.xdotool({"windowfocus", "--sync", *window});
    x.xdotool({"key", "x"});
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot(2)); }));
    Bytes second = test_support::read_file(dir / "shots" / snapshot(2));
    EXPECT_NE(first, second);
    mismatch = wait_for_window_picture(x, *window, dir / "shot.ppm", 1280, 976, second, {0, 0, 1280, 960}, mode_5_keys);
    ASSERT_FALSE(mismatch) << "second clip: " << *mismatch;

    x.xdotool({"key", "c"});
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot(3)); }));
    EXPECT_TRUE(fs::exists(dir / "RAMP.PIC"));

    if (GetParam() == Ending::esc_key) {
        x.xdotool({"key", "Escape"});
    } else {
        auto closed = run_tool(close_window_program, {*window}, {{"DISPLAY", x.name()}});
        ASSERT_EQ(closed.exit_code, 0) << closed.err;
    }
    auto exit_code = artsplit.wait_for_exit();
    ASSERT_TRUE(exit_code) << "still running";
    EXPECT_EQ(*exit_code, 0);
    EXPECT_TRUE(x.window_gone("artsplit"));
    // The bell of the save went to standard output, and nothing else: no error, no display message.
    EXPECT_EQ(read_text(dir / "output.txt"), "\a");
}

TEST(WindowDisplay, AFailedSaveIsToldOnTheStatusLineWhileTheClipIsUp)
{
    VirtualDisplay x;
    ASSERT_TRUE(x.started());
    ScratchDir dir;
    using namespace test_library;
    test_support::write_file(dir / "ART.DAT", dat_file({lopsided_clip(3), lopsided_clip(20)}));
    test_support::write_file(dir / "ART.NAM", name_file({"CAT", "DOG"}));
    fs::create_directory(dir / "CAT.PCX");

    BackgroundProgram artsplit(test_support::artsplit_program(), in_window(x, dir, {"ART.DAT"}));
    auto window = x.find_window("artsplit");
    ASSERT_TRUE(window) << read_text(dir / "output.txt");
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot(1)); }));
    Bytes cat = test_support::read_file(dir / "shots" / snapshot(1));
    auto mismatch = wait_for_window_picture(x, *window, dir / "shot.ppm", 1280, 976, cat, {0, 0, 1280, 960}, mode_5_keys);
    ASSERT_FALSE(mismatch) << "the clip: " << *mismatch;

    x.xdotool({"windowfocus", "--sync", *window});
    x.xdotool({"key", "P"});
    ASSERT_TRUE(wait_until([&] { return fs::exists(dir / "shots" / snapshot(2)); }));
    // The clip still on show, and below it the message in the status line's ink on its ground.
    const std::string message = "CAT.PCX: Is a directory";
    const ColourAt clip = frame_colours(cat, mode_5_keys);
    wait_until([&] {
        auto image = screenshot(x, *window, dir / "shot.ppm");
        if (!image || image->width != 1280 || image->height != 976) {
            mismatch = "no screenshot of 1280 x 976";
            return false;
        }
        mismatch = std::nullopt;
        int wrong = 0;
        for (int py = 960; py < 976; ++py) {
            for (int px = 0; px < 1280; ++px) {
                std::string want = status_ink_at(message, px, py) ? "192,192,192" : "0,0,0";
                if (key_of(image->at(px, py)) != want && wrong++ == 0) {
                    mismatch = "status line at " + std::to_string(px) + ", " + std::to_string(py) + ": " + key_of(image->at(px, py));
                }
            }
        }
        if (!mismatch) {
            mismatch = compare_shown(1280, 960, [&](int px, int py) { return key_of(image->at(px, py)); },
                                     {0, 0, 1280, 960}, [&](int sx, int sy) { return clip(sx, sy); }, "0,0,0");
        }
        return !mismatch;
    }, window_picture_seconds);
    EXPECT_FALSE(mismatch) << *mismatch;

    x.xdotool({"key", "Escape"});
    auto exit_code = artsplit.wait_for_exit();
    ASSERT_TRUE(exit_code) << "still running";
    EXPECT_EQ(*exit_code, 0);
    // Standard error got the message as ever, before the bell on standard output.
    EXPECT_EQ(read_text(dir / "output.txt"), message + "\n\a");
}

INSTANTIATE_TEST_SUITE_P(Endings, ArtsplitWindow, testing::Values(Ending::esc_key, Ending::window_closed),
                         [](const testing::TestParamInfo<Ending>& ending) {
                             return ending.param == Ending::esc_key ? "EscKey" : "WindowClosed";
                         });

TEST(WindowDisplay, PicshowShowsAPictureInItsOwnColoursUntilAKey)
{
    VirtualDisplay x;
    ASSERT_TRUE(x.started());
    ScratchDir dir;
    // A C picture file of 24 x 3 pixels, 2 bits a pixel: width in bits, height, then the rows.
    Bytes picture{48, 0, 3, 0};
    for (int row = 0; row < 3; ++row) {
        for (int b = 0; b < 6; ++b) {
            picture.push_back(static_cast<std::uint8_t>(row == 0 ? 0xFF : b < row * 2 ? 0x55 : 0xAA));
        }
    }
    test_support::write_file(dir / "SMALL.PIC", picture);

    BackgroundProgram picshow(test_support::picshow_program(), in_window(x, dir, {"SMALL.PIC"}));
    auto window = x.find_window("picshow");
    ASSERT_TRUE(window) << read_text(dir / "output.txt");

    // PICSHOW waits with key_pressed, which takes its snapshot only once a key is there; until then
    // the window shows the picture, which is all it shows once the window is no longer one colour.
    std::optional<RgbImage> shown;
    ASSERT_TRUE(wait_until([&] {
        shown = screenshot(x, *window, dir / "shot.ppm");
        if (!shown) {
            return false;
        }
        for (int y = 0; y < shown->height; ++y) {
            for (int px = 0; px < shown->width; ++px) {
                if (!(shown->at(px, y) == shown->at(0, 0))) {
                    return true;
                }
            }
        }
        return false;
    }));
    x.xdotool({"windowfocus", "--sync", *window});
    x.xdotool({"key", "space"});
    auto exit_code = picshow.wait_for_exit();
    ASSERT_TRUE(exit_code);
    EXPECT_EQ(*exit_code, 0);
    EXPECT_TRUE(x.window_gone("picshow"));

    // The window showed what the snapshot's PNG holds, in the same colours, scaled.
    ASSERT_TRUE(fs::exists(dir / "shots" / "0001.png"));
    auto converted = run_tool("/usr/bin/convert", {(dir / "shots" / "0001.png").string(), "-depth", "8", "ppm:" + (dir / "snap.ppm").string()});
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    auto expected = read_ppm(dir / "snap.ppm");
    ASSERT_TRUE(expected);
    ASSERT_EQ(expected->width, screen_width);
    ASSERT_EQ(shown->width, 1280);
    ASSERT_EQ(shown->height, 976);
    auto mismatch = compare_shown(1280, 976, [&](int px, int py) { return key_of(shown->at(px, py)); }, {0, 0, 1280, 960},
                                  [&](int sx, int sy) { return key_of(expected->at(sx, sy)); }, "0,0,0");
    EXPECT_FALSE(mismatch) << *mismatch;
    EXPECT_NE(read_text(dir / "output.txt").find("3"), std::string::npos) << read_text(dir / "output.txt");
}

// ---- Which display a program gets ------------------------------------------------------------------

TEST(DisplayChoice, UnsetWithADisplayServerTakesTheWindow)
{
    VirtualDisplay x;
    ASSERT_TRUE(x.started());
    ScratchDir dir;
    BackgroundOptions options = in_window(x, dir, {});
    options.env.erase("PCDISPLAY");
    options.unset_env.push_back("PCDISPLAY");
    BackgroundProgram probe(probe_program, options);
    auto window = x.find_window("display_probe");
    ASSERT_TRUE(window) << read_text(dir / "output.txt");
    x.xdotool({"windowfocus", "--sync", *window});
    x.xdotool({"key", "Escape"});
    auto exit_code = probe.wait_for_exit();
    ASSERT_TRUE(exit_code);
    EXPECT_EQ(*exit_code, 0);
    EXPECT_EQ(read_text(dir / "output.txt"), "graphics on\na message on the error stream\nkey 27\ntext again\n");
}

// A display number that no X server has taken.
std::string unused_display()
{
    for (int n = 900;; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            return ":" + std::to_string(n);
        }
    }
}

TEST(DisplayChoice, WindowThatCannotStartGivesWayWithOneLine)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
    };
    const Case cases[] = {
        {"DISPLAY without a server", {{"DISPLAY", unused_display()}}, {"PCDISPLAY", "WAYLAND_DISPLAY"}},
        {"WAYLAND_DISPLAY without a server", {{"WAYLAND_DISPLAY", "no-such-wayland"}}, {"PCDISPLAY", "DISPLAY"}},
        {"named, without a server", {{"PCDISPLAY", "sdl"}, {"DISPLAY", unused_display()}}, {"WAYLAND_DISPLAY"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::RunOptions options;
        options.env = c.env;
        options.env["PCDISPLAY_KEYS"] = "b ESC";
        options.env["ASAN_OPTIONS"] = sanitizer_settings_for_sdl();
        options.unset_env = c.unset;
        auto run = test_support::run_program(probe_program, options);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, "graphics on\nkey 98\nkey 27\ntext again\n");
        // One line on the display, then the probe's own.
        std::istringstream lines(run.err);
        std::string first, second, rest;
        std::getline(lines, first);
        std::getline(lines, second);
        std::getline(lines, rest, '\0');
        EXPECT_EQ(first.rfind("display \"sdl\" cannot start: no window: ", 0), 0u) << first;
        EXPECT_NE(first.find("; trying \"headless\""), std::string::npos) << first;
        EXPECT_EQ(second, "a message on the error stream");
        EXPECT_EQ(rest, "");
    }
}

}  // namespace
