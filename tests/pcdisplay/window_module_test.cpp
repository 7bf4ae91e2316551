// The window module: where it is looked for, what a missing or broken one gives, and that nothing
// of it (nor of SDL) is mapped by a program that shows no window.
#include "window_module.h"
#include "loaded_module.h"
#include "probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::RunOptions;
using test_support::ScratchDir;

const std::string not_there = ": cannot open shared object file: No such file or directory";

std::string module_in(const fs::path& folder) { return (folder / window_module_file).string(); }

// Why no module is loaded from folders, in the loader's words; "" when one is.
std::string load_refusal(const std::vector<std::string>& folders)
{
    const Outcome<WindowModuleStart> loaded = load_window_module(folders);
    return loaded ? "" : loaded.failure().detail;
}

TEST(WindowModule, LookedForBesideTheProgramThenWhereEveryModuleIsInstalled)
{
    std::vector<std::string> folders = module_folders();
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(fs::path(folders[0]), fs::canonical("/proc/self/exe").parent_path());
    EXPECT_EQ(folders[1], WINDOW_MODULE_DIR);
}

TEST(WindowModule, NoneInAnyFolderSaysWhereItWasLookedFor)
{
    ScratchDir first;
    ScratchDir second;
    EXPECT_EQ(load_refusal({first.path().string(), second.path().string()}),
              "no window module: " + module_in(first.path()) + not_there + "; " + module_in(second.path()) + not_there);
    EXPECT_EQ(load_refusal({}), "no window module: no folder to look in");
}

TEST(WindowModule, OneThatCannotBeLoadedIsTheReasonAndTheSearchEnds)
{
    // The broken module needs a library that is nowhere the loader looks, as the real one needs
    // libSDL2. The folder after it would hold a good module: it is not tried.
    ScratchDir broken;
    fs::copy_file(BROKEN_WINDOW_MODULE, broken / window_module_file);
    std::vector<std::string> folders{broken.path().string()};
#ifdef WINDOW_MODULE
    folders.push_back(fs::path(WINDOW_MODULE).parent_path().string());
#endif
    EXPECT_EQ(load_refusal(folders), "no window module: libpcdisplay-test-absent.so" + not_there);
}

TEST(WindowModule, OneWithoutTheEntryIsRefused)
{
    // A shared library of the right name that is no window module: the absent library itself.
    ScratchDir folder;
    fs::copy_file(fs::path(BROKEN_WINDOW_MODULE).parent_path().parent_path() / "absent" / "libpcdisplay-test-absent.so",
                  folder / window_module_file);
    EXPECT_EQ(load_refusal({folder.path().string()}),
              "no window module: " + module_in(folder.path()) + " has no pcdisplay_window_start_v2");
}

// ---- What may be loaded ----------------------------------------------------------------------------

// A module of the kind planted_module.cpp builds, put where a module is looked for: loaded, it leaves
// a marker file behind.
class PlantedModule : public testing::Test {
protected:
    void SetUp() override { setenv("ARTSPLIT_TEST_PLANTED_MARKER", marker().c_str(), 1); }
    void TearDown() override { unsetenv("ARTSPLIT_TEST_PLANTED_MARKER"); }

    fs::path marker() const { return markers_ / "ran"; }

    // The planted module as file in folder (made with mode folder_mode), with mode file_mode.
    static fs::path plant(const fs::path& folder, fs::perms folder_mode, fs::perms file_mode)
    {
        fs::create_directories(folder);
        fs::copy_file(PLANTED_MODULE, folder / window_module_file);
        fs::permissions(folder / window_module_file, file_mode);
        fs::permissions(folder, folder_mode);
        return folder / window_module_file;
    }

    ScratchDir markers_;
};

TEST_F(PlantedModule, OneThatAnotherUserOwnsOrOthersMayWriteIsRefusedAndNotRun)
{
    using fs::perms;
    constexpr perms folder_mode = perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                  perms::others_exec;  // 0755
    constexpr perms file_mode = folder_mode;
    enum class Owner { us, nobody_owns_the_folder, nobody_owns_the_file };
    struct Case {
        const char* name;
        perms folder_mode;
        perms file_mode;
        Owner owner;
        const char* reason;  // after "PATH: "
    };
    const Case cases[] = {
        {"a folder of mode 0777", perms::all, file_mode, Owner::us, "others may write its folder"},
        {"a folder its group may write (0775)", folder_mode | perms::group_write, file_mode, Owner::us,
         "others may write its folder"},
        {"a folder of mode 1777, as /tmp", perms::all | perms::sticky_bit, file_mode, Owner::us,
         "others may write its folder"},
        {"a file of mode 0666", folder_mode, perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                                                 perms::others_read | perms::others_write,
         Owner::us, "others may write it"},
        {"a file its group may write (0775)", folder_mode, file_mode | perms::group_write, Owner::us,
         "others may write it"},
        {"a file others may write (0757)", folder_mode, file_mode | perms::others_write, Owner::us,
         "others may write it"},
        {"a folder that another user owns", folder_mode, file_mode, Owner::nobody_owns_the_folder,
         "another user owns its folder"},
        {"a file that another user owns", folder_mode, file_mode, Owner::nobody_owns_the_file, "another user owns it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.owner != Owner::us && geteuid() != 0) {
            std::cout << "skipped (only root gives a file away): " << c.name << "\n";
            continue;
        }
        ScratchDir scratch;
        const fs::path folder = scratch / "modules";
        const fs::path module = plant(folder, c.folder_mode, c.file_mode);
        if (c.owner != Owner::us) {
            const fs::path& given = c.owner == Owner::nobody_owns_the_folder ? folder : module;
            ASSERT_EQ(chown(given.c_str(), test_support::nobody, test_support::nobody), 0) << std::strerror(errno);
        }
        EXPECT_EQ(load_refusal({folder.string()}), "no window module: " + module.string() + ": " + c.reason);
        EXPECT_FALSE(fs::exists(marker())) << "the planted module ran";
        fs::remove(marker());
    }
}

TEST_F(PlantedModule, OneReachedThroughASymbolicLinkIsRefusedAndNotRun)
{
    ScratchDir scratch;
    const fs::path real = plant(scratch / "real", fs::perms::owner_all, fs::perms::owner_all);
    fs::create_directories(scratch / "linked");
    fs::create_symlink(real, scratch / "linked" / window_module_file);
    EXPECT_EQ(load_refusal({(scratch / "linked").string(), (scratch / "real").string()}),
              "no window module: " + (scratch / "linked" / window_module_file).string() +
                  ": a symbolic link; it is not followed");
    EXPECT_FALSE(fs::exists(marker()));
}

TEST_F(PlantedModule, OneThatOnlyTheUserMayWriteIsLoadedPastAFolderOthersMayWriteThatHoldsNone)
{
    // The program's folder may be one that anyone writes (a copy in /tmp): without a module in it,
    // the next folder is looked in, and a module there that only its owner may write is loaded.
    ScratchDir scratch;
    fs::create_directories(scratch / "open");
    fs::permissions(scratch / "open", fs::perms::all);
    plant(scratch / "own", fs::perms::owner_all, fs::perms::owner_read | fs::perms::owner_exec);
    const Outcome<WindowModuleStart> start = load_window_module({(scratch / "open").string(), (scratch / "own").string()});
    ASSERT_TRUE(start) << start.failure().detail;
    EXPECT_TRUE(fs::exists(marker()));
    std::string why_not;
    EXPECT_EQ((*start)(nullptr, &why_not), nullptr);
    EXPECT_EQ(why_not, "the planted module was started");
}

TEST_F(PlantedModule, ModulesLoadedOneAfterAnotherAreEachTheirOwnAndOneLoadedAgainHoldsNoMoreFiles)
{
    // Modules are loaded through descriptors: a second module must not be taken for the first, as
    // the loader would take it were the first one's descriptor number used again.
    ScratchDir scratch;
    plant(scratch / "planted", fs::perms::owner_all, fs::perms::owner_all);
    fs::create_directories(scratch / "other");
    fs::copy_file(fs::path(BROKEN_WINDOW_MODULE).parent_path().parent_path() / "absent" / "libpcdisplay-test-absent.so",
                  scratch / "other" / window_module_file);
    ASSERT_EQ(load_refusal({(scratch / "planted").string()}), "");
    EXPECT_EQ(load_refusal({(scratch / "other").string()}),
              "no window module: " + module_in(scratch / "other") + " has no pcdisplay_window_start_v2");

    const auto open_files = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()); };
    const auto before = open_files();
    ASSERT_EQ(load_refusal({(scratch / "planted").string()}), "");
    EXPECT_EQ(open_files(), before);
}

TEST_F(PlantedModule, AProgramTellsWhyInOneLineAndGoesOnWithTheNextDisplay)
{
    // The probe copied into a folder of its own, a module beside it that others may write.
    ScratchDir scratch;
    fs::create_directories(scratch / "bin");
    fs::copy_file(PCDISPLAY_PROBE, scratch / "bin" / "pcdisplay_probe");
    const fs::path module = plant(scratch / "bin", fs::perms::owner_all, fs::perms::all);
    RunOptions options;
    options.env = {{"PCDISPLAY", "sdl"}, {"PCDISPLAY_KEYS", "x"}, {"DISPLAY", ":97"},
                   {"ARTSPLIT_TEST_PLANTED_MARKER", marker().string()}};
    options.args = {"start", "key"};
    const auto result = test_support::run_program(scratch / "bin" / "pcdisplay_probe", options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "display \"sdl\" cannot start: no window module: " + module.string() +
                              ": others may write it; trying \"headless\"\n");
    EXPECT_FALSE(fs::exists(marker())) << "the planted module ran";
}

#ifdef WINDOW_MODULE
TEST(WindowModule, TheBuiltModuleLoadsIntoAProgramThatExportsNothingAndStartsTheWindow)
{
    // Loaded with every symbol bound at once (RTLD_NOW) into this test, which exports nothing of the
    // PC: all the module needs is its own, SDL's and the system's. Without a display server its
    // window says so, in the words of the window display itself.
    ScratchDir empty;
    const Outcome<WindowModuleStart> start =
        load_window_module({empty.path().string(), fs::path(WINDOW_MODULE).parent_path().string()});
    ASSERT_TRUE(start) << start.failure().detail;

    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string saved_display = display != nullptr ? display : "";
    std::string saved_wayland = wayland != nullptr ? wayland : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    DisplaySettings settings;
    settings.program_name = "window_module_test";
    std::string why_not;
    DisplayBackend* backend = (*start)(&settings, &why_not);
    if (display != nullptr) {
        setenv("DISPLAY", saved_display.c_str(), 1);
    }
    if (wayland != nullptr) {
        setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
    }
    EXPECT_EQ(backend, nullptr);
    delete backend;
    EXPECT_EQ(why_not, "no window: no display server is named (DISPLAY and WAYLAND_DISPLAY are unset)");
}
#endif

// ---- What a program maps --------------------------------------------------------------------------

// The files of the window and of the libraries that it or SDL bring in, none of which a program
// that shows no window may map.
const char* const display_libraries[] = {"pcdisplay-window", "libSDL2", "libX11", "libxcb", "libwayland",
                                         "libpulse", "libasound", "libdecor", "libXext", "libdbus"};

std::vector<std::string> mapped_files(const std::string& output)
{
    std::vector<std::string> files;
    for (const std::string& line : probe::lines_of(output)) {
        if (line.rfind("mapped ", 0) == 0) {
            files.push_back(line.substr(7));
        }
    }
    return files;
}

std::vector<std::string> display_files_among(const std::vector<std::string>& files)
{
    std::vector<std::string> found;
    for (const std::string& file : files) {
        for (const char* library : display_libraries) {
            if (fs::path(file).filename().string().find(library) != std::string::npos) {
                found.push_back(file);
                break;
            }
        }
    }
    return found;
}

TEST(WindowModule, AHeadlessRunMapsNoDisplayLibrary)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> env;
        std::vector<std::string> unset;
        std::string err;
    };
    const Case cases[] = {
        {"PCDISPLAY=headless, a display server named", {{"PCDISPLAY", "headless"}, {"DISPLAY", ":0"}}, {}, ""},
        {"PCDISPLAY=headless", {{"PCDISPLAY", "headless"}}, {"DISPLAY", "WAYLAND_DISPLAY"}, ""},
        {"chosen: no display server, no terminal", {}, {"PCDISPLAY", "DISPLAY", "WAYLAND_DISPLAY"},
         "no window (DISPLAY and WAYLAND_DISPLAY are unset) and no terminal (standard input and output are not both "
         "terminals); showing nothing (\"headless\"); set PCDISPLAY=sdl or terminal to choose one\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.env = c.env;
        options.env["PCDISPLAY_KEYS"] = "x";
        options.unset_env = c.unset;
        auto result = probe::run({"start", "mode5", "draw", "key", "pressed", "mode3", "maps"}, options);
        EXPECT_EQ(result.exit_code, 0) << result.err;
        EXPECT_EQ(result.err, c.err);
        std::vector<std::string> files = mapped_files(result.out);
        // The maps were read: the probe itself and the C library are in them.
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.ends_with("/pcdisplay_probe"); }))
            << result.out;
        EXPECT_TRUE(std::any_of(files.begin(), files.end(), [](const std::string& f) { return f.find("libc.so") != std::string::npos; }))
            << result.out;
        EXPECT_EQ(display_files_among(files), std::vector<std::string>{});
    }
}

#ifdef WINDOW_MODULE
TEST(WindowModule, TryingTheWindowMapsItAndSdl)
{
    // The other side of the headless run: the same probe, beside the module, maps it and libSDL2 as
    // soon as the window is tried, even when it then cannot start.
    RunOptions options;
    options.env = {{"PCDISPLAY", "sdl"}, {"PCDISPLAY_KEYS", "x"}};
    options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"};
    ASSERT_EQ(fs::path(PCDISPLAY_PROBE).parent_path(), fs::path(WINDOW_MODULE).parent_path());
    auto result = probe::run({"start", "key", "maps"}, options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "display \"sdl\" cannot start: no window: no display server is named (DISPLAY and "
                          "WAYLAND_DISPLAY are unset); trying \"headless\"\n");
    std::vector<std::string> found = display_files_among(mapped_files(result.out));
    auto has = [&](const char* library) {
        return std::any_of(found.begin(), found.end(), [&](const std::string& f) { return f.find(library) != std::string::npos; });
    };
    EXPECT_TRUE(has("pcdisplay-window.so")) << result.out;
    EXPECT_TRUE(has("libSDL2")) << result.out;
}
#endif

}  // namespace
