// The programs link no display library; the window module is loaded only when the window is tried,
// and a missing one, or one whose SDL2 cannot be loaded, gives way to the next display with one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "display_harness.h"
#include "test_support.h"

namespace {

using namespace display_test;
using test_support::ScratchDir;

// The libraries of the window and of what SDL2 brings with it, and of the terminal's pixels.
const char* const display_libraries[] = {"libSDL2", "libX11", "libxcb", "libwayland", "libpulse", "libasound",
                                         "libdecor", "libXext", "libXrandr", "libdbus", "libdrm", "libgbm",
                                         "libchafa", "libglib"};

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The lines of ldd's output that name a display library.
std::vector<std::string> display_libraries_in(const std::string& ldd_output)
{
    std::vector<std::string> found;
    for (const std::string& line : lines_of(ldd_output)) {
        for (const char* library : display_libraries) {
            if (line.find(library) != std::string::npos) {
                found.push_back(line);
                break;
            }
        }
    }
    return found;
}

TEST(ProgramLibraries, NoProgramLinksADisplayLibrary)
{
    const fs::path programs[] = {test_support::artsplit_program(), test_support::picshow_program(), ARTEXPORT};
    for (const fs::path& program : programs) {
        SCOPED_TRACE(program.string());
        auto ldd = run_tool("/usr/bin/ldd", {program.string()});
        ASSERT_EQ(ldd.exit_code, 0) << ldd.err;
        // What ldd lists is the whole chain of libraries: libpng's own zlib is in it.
        EXPECT_NE(ldd.out.find("libpng16.so"), std::string::npos) << ldd.out;
        EXPECT_NE(ldd.out.find("libz.so"), std::string::npos) << ldd.out;
        EXPECT_EQ(display_libraries_in(ldd.out), std::vector<std::string>{}) << ldd.out;
    }
}

// Each display module of the build is where its library comes in: the window's SDL2, the
// terminal pixels' libchafa.
TEST(ProgramLibraries, EachDisplayModuleIsWhereItsLibraryComesIn)
{
    std::vector<std::pair<std::string, std::string>> modules;  // the module, the library it brings
#ifdef WINDOW_MODULE
    modules.emplace_back(WINDOW_MODULE, "libSDL2");
#endif
#ifdef PIXELS_MODULE
    modules.emplace_back(PIXELS_MODULE, "libchafa");
#endif
    if (modules.empty()) {
        GTEST_SKIP() << "this build has no display module (neither SDL2 nor libchafa)";
    }
    for (const auto& [module, library] : modules) {
        SCOPED_TRACE(module);
        auto ldd = run_tool("/usr/bin/ldd", {module});
        ASSERT_EQ(ldd.exit_code, 0) << ldd.err;
        EXPECT_NE(ldd.out.find(library), std::string::npos) << ldd.out;
    }
}

// ---- A program without a window module it can load --------------------------------------------------

enum class Module { missing, cannot_load };
enum class Chosen { named, display_server };

struct Case {
    const char* name;
    Module module;
    Chosen chosen;
};

// A display number that no X server has taken.
std::string unused_display()
{
    for (int n = 900;; ++n) {
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) && !fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            return ":" + std::to_string(n);
        }
    }
}

const std::string not_there = ": cannot open shared object file: No such file or directory";

class WithoutWindowModule : public testing::TestWithParam<Case> {
protected:
    // Copies program into a folder of its own, with the broken module beside it or nothing; returns
    // the copy.
    fs::path program_copy(const fs::path& program)
    {
        fs::create_directory(dir_ / "bin");
        fs::path copy = dir_ / "bin" / program.filename();
        fs::copy_file(program, copy);
        if (GetParam().module == Module::cannot_load) {
            fs::copy_file(BROKEN_WINDOW_MODULE, dir_ / "bin" / "pcdisplay-window.so");
        }
        return copy;
    }

    // The one line the display gives way with.
    std::string expected_line() const
    {
        std::string why = GetParam().module == Module::missing
                              ? (dir_ / "bin" / "pcdisplay-window.so").string() + not_there + "; " +
                                    (fs::path(WINDOW_MODULE_DIR) / "pcdisplay-window.so").string() + not_there
                              : "libpcdisplay-test-absent.so" + not_there;
        return "display \"sdl\" cannot start: no window module: " + why + "; trying \"headless\"";
    }

    test_support::RunOptions options(const std::string& keys) const
    {
        test_support::RunOptions o;
        o.env = {{"PCDISPLAY_KEYS", keys}, {"DISPLAY", unused_display()}};
        o.unset_env = {"WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
        if (GetParam().chosen == Chosen::named) {
            o.env["PCDISPLAY"] = "sdl";
        } else {
            o.unset_env.push_back("PCDISPLAY");
        }
        o.cwd = dir_.path();
        return o;
    }

    void SetUp() override
    {
        if (GetParam().module == Module::missing && fs::exists(fs::path(WINDOW_MODULE_DIR) / "pcdisplay-window.so")) {
            GTEST_SKIP() << "a window module is installed in " << WINDOW_MODULE_DIR << ": none can be missing here";
        }
    }

    ScratchDir dir_;
};

TEST_P(WithoutWindowModule, TheProbeGivesWayToHeadlessWithOneLine)
{
    fs::path probe = program_copy(DISPLAY_PROBE);
    auto run = test_support::run_program(probe, options("b ESC"));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "graphics on\nkey 98\nkey 27\ntext again\n");
    EXPECT_EQ(run.err, expected_line() + "\na message on the error stream\n");
}

// The files a program left in a folder, by name.
std::map<std::string, test_support::Bytes> files_in(const fs::path& folder)
{
    std::map<std::string, test_support::Bytes> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[entry.path().filename().string()] = test_support::read_file(entry.path());
        }
    }
    return files;
}

TEST_P(WithoutWindowModule, ArtsplitAndPicshowWorkAsOnTheHeadlessDisplay)
{
    // Each run beside the same run of the program as built, told PCDISPLAY=headless: the same
    // output and the same files, and the one line besides.
    struct Run {
        fs::path program;
        std::vector<std::string> inputs;
        std::vector<std::string> args;
        std::string keys;
        std::size_t saves;
    };
    const Run runs[] = {
        {test_support::artsplit_program(), {"ANIMALS.DAT", "ANIMALS.NAM"}, {"ANIMALS.DAT"}, "SPACE P B ESC", 2},
        {test_support::picshow_program(), {"TINY.PIC"}, {"TINY.PIC"}, "SPACE", 0},
    };
    // A C picture file of 24 x 3 pixels: width in bits, height, then the rows.
    const test_support::Bytes tiny{48, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1B, 0xE4, 0x55,
                                   0xAA, 0x00, 0x0F, 0xE4, 0x1B, 0xAA, 0x55, 0xF0, 0x00};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.program.filename().string());
        ScratchDir reference;
        for (const fs::path& folder : {dir_.path(), reference.path()}) {
            for (const std::string& input : r.inputs) {
                if (input == "TINY.PIC") {
                    test_support::write_file(folder / input, tiny);
                } else {
                    fs::copy_file(fs::path(ARTSPLIT_SAMPLES) / input, folder / input, fs::copy_options::overwrite_existing);
                }
            }
        }
        auto headless = test_support::headless_options(reference.path(), r.args, r.keys, reference / "shots");
        auto expected = test_support::run_program(r.program, headless);
        ASSERT_EQ(expected.exit_code, 0) << expected.err;
        ASSERT_EQ(files_in(reference.path()).size(), r.inputs.size() + r.saves);

        auto o = options(r.keys);
        o.args = r.args;
        o.env["PCDISPLAY_SNAPSHOT"] = (dir_ / "shots").string();
        auto run = test_support::run_program(program_copy(r.program), o);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, expected_line() + "\n" + expected.err);
        EXPECT_EQ(run.out, expected.out);
        fs::remove_all(dir_ / "bin");
        EXPECT_EQ(files_in(dir_.path()), files_in(reference.path()));
        EXPECT_EQ(test_support::snapshots(dir_ / "shots"), test_support::snapshots(reference / "shots"));
        EXPECT_FALSE(test_support::snapshots(reference / "shots").empty());
        fs::remove_all(dir_ / "shots");
        for (const auto& [name, bytes] : files_in(dir_.path())) {
            fs::remove(dir_ / name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WithoutWindowModule,
                         testing::Values(Case{"MissingNamed", Module::missing, Chosen::named},
                                         Case{"MissingWithADisplayServer", Module::missing, Chosen::display_server},
                                         Case{"SdlMissingNamed", Module::cannot_load, Chosen::named},
                                         Case{"SdlMissingWithADisplayServer", Module::cannot_load, Chosen::display_server}),
                         [](const testing::TestParamInfo<Case>& c) { return std::string(c.param.name); });

}  // namespace
