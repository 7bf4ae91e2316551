// Pictures of the screen: the colours of each pixel value, the screen's orientation, and the PNG.
#include "snapshot.h"

#include "png_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "test_support.h"

namespace {

// Four colours indexed by pixel value, no two alike, and each with three different channels. A
// mix-up of palette entries or of red and blue therefore changes some pixel that the tests
// compare.
const Palette lopsided_colours{{{1, 2, 3}, {200, 10, 20}, {30, 220, 40}, {50, 60, 230}}};

// The frame buffer of a screen with three marked pixels, set through the layout's own definition.
std::vector<std::uint8_t> marked_frame()
{
    // Even rows start at offset 0 and odd rows at 0x2000, each row taking 80 bytes with four
    // pixels to a byte, the leftmost in the top bits. For (319, 199), row 199 is the 100th odd
    // row, hence 80 * 99, and 319 / 4 gives byte 79 with remainder 3, the lowest two bits. For (9,
    // 1), 9 / 4 gives byte 2 with remainder 1, bits 5-4.
    std::vector<std::uint8_t> frame(16384, 0);
    frame[0] = 0x40;                        // (0, 0): value 1 in bits 7-6
    frame[0x2000 + 80 * 99 + 79] = 0x03;    // (319, 199): value 3 in bits 1-0
    frame[0x2000 + 2] = 0x20;               // (9, 1): value 2 in bits 5-4
    return frame;
}

// Checks the picture of marked_frame() pixel by pixel, the unmarked ones included, so a mark drawn
// in a second place fails too. A failed ASSERT leaves only this helper; the calling test carries
// on after it.
void expect_marked_screen(const std::vector<std::uint8_t>& rgb, const Palette& colours)
{
    // The size has to be settled first, as the loop indexes rgb without further checks.
    ASSERT_EQ(rgb.size(), 320u * 200u * 3u);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int value = (x == 0 && y == 0) ? 1 : (x == 319 && y == 199) ? 3 : (x == 9 && y == 1) ? 2 : 0;
            // Three bytes a pixel, top row first: (9, 1) is at (320 + 9) * 3 = 987.
            std::size_t at = (static_cast<std::size_t>(y) * 320 + static_cast<std::size_t>(x)) * 3;
            Rgb shown{rgb[at], rgb[at + 1], rgb[at + 2]};
            // ASSERT stops at the first wrong pixel; EXPECT could print up to 64000 failures.
            ASSERT_EQ(shown, colours[static_cast<std::size_t>(value)]) << "pixel (" << x << ", " << y << ")";
        }
    }
}

TEST(Snapshot, EachPixelShowsInTheColourOfItsValueAtItsPlace)
{
    expect_marked_screen(frame_to_rgb(marked_frame().data(), lopsided_colours), lopsided_colours);
}

TEST(Snapshot, ThePngIsA320By200TruecolourPictureOfTheScreen)
{
    // The PNG is read back by libpng, so the encoder is judged by an independent decoder and not
    // by its own idea of the format.
    std::optional<png_reader::Picture> picture =
        png_reader::decode(encode_frame_png(marked_frame().data(), lopsided_colours));
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 320);
    EXPECT_EQ(picture->height, 200);
    EXPECT_EQ(picture->bit_depth, 8);
    EXPECT_EQ(picture->colour_type, 2);
    expect_marked_screen(picture->rgb, lopsided_colours);
}

TEST(Snapshot, TheRawFileHoldsTheFrameBufferByteForByte)
{
    test_support::ScratchDir scratch;
    std::vector<std::uint8_t> frame = marked_frame();
    // The even rows take 100 * 80 = 8000 bytes, so offsets 8000 to 8191 lie between the last even
    // row and the odd rows at 8192.
    frame[8191] = 0x99;  // a byte that is not shown is kept all the same
    ASSERT_TRUE(write_frame_raw(scratch / "screen.fb", frame.data()).ok());
    EXPECT_EQ(test_support::read_file(scratch / "screen.fb"), frame);
}

TEST(Snapshot, AFileThatCannotBeWrittenIsReported)
{
    test_support::ScratchDir scratch;
    std::vector<std::uint8_t> frame(16384, 0);
    // The folder "missing" is never made: the single-file writers are expected to fail here,
    // whereas SnapshotSeries::open creates its folders.
    EXPECT_FALSE(write_frame_raw(scratch / "missing" / "screen.fb", frame.data()).ok());
    EXPECT_FALSE(write_frame_png(scratch / "missing" / "screen.png", frame.data(), mode_5_palette).ok());
}

TEST(Snapshot, TheSeriesCreatesItsFolderAndRefusesAFileInTheWay)
{
    test_support::ScratchDir scratch;
    SnapshotSeries series;
    const Outcome<void> opened = series.open(scratch / "a" / "b");
    ASSERT_TRUE(opened) << opened.failure().error;
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "a" / "b"));

    test_support::write_file(scratch / "plain", std::string("not a folder"));
    // The file stands in the way once as the folder itself and once as a parent of it. Both must
    // give ENOTDIR and name the folder that was asked for, not the part of the path that blocks
    // it.
    for (const std::filesystem::path& folder : {scratch / "plain", scratch / "plain" / "below"}) {
        SCOPED_TRACE(folder);
        SnapshotSeries blocked;
        const Outcome<void> refused = blocked.open(folder);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.failure().file, folder.string());
        EXPECT_EQ(refused.failure().error, ENOTDIR);
        EXPECT_FALSE(blocked.is_open());
    }
}

// A screen of noise, whose PNG is larger than the raw frame buffer.
std::vector<std::uint8_t> noisy_frame()
{
    // A linear congruential generator with a fixed seed, so every call gives the same frame and
    // sizes worked out from one call hold for another. The unsigned arithmetic wraps at 2^32 by
    // definition. Bits 16-23 are taken because the low bits of such a generator repeat after short
    // periods; the first byte comes out as 0xDC.
    std::vector<std::uint8_t> frame(16384);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : frame) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return frame;
}

// Runs body in a child process under a file-size limit of limit bytes, with SIGXFSZ ignored as the
// programs ignore it, standard error going to error_file. Returns the child's exit code, or -1.
int run_under_size_limit(rlim_t limit, const std::filesystem::path& error_file, const std::function<int()>& body)
{
    // The limit and the redirected standard error belong to the child alone, so the test process
    // goes on unaffected. The child works on a copy of the memory: what body changes in captured
    // variables is lost, and only its exit code, the files and error_file reach the parent.
    const pid_t child = fork();
    if (child == 0) {
        const int error_handle = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(error_handle, 2);
        // By default SIGXFSZ ends the process at the first write past the limit. Ignored, it lets
        // that write fail with EFBIG, which is the error the tests look for.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit size_limit{limit, limit};
        if (setrlimit(RLIMIT_FSIZE, &size_limit) != 0) {
            // A code that no body here returns, so a limit that was not set cannot pass for a
            // result.
            _exit(100);
        }
        // _exit runs no destructors, exit handlers or stdio flushing, so the child neither
        // destroys its copies of the test's objects nor prints output the parent had buffered.
        _exit(body());
    }
    int status = 0;
    // A failed fork must be caught before waitpid, for which -1 would mean any child. A child
    // ended by a signal has no exit code and gives -1 as well.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(Snapshot, AFileThatCannotBeWrittenWholeIsRemoved)
{
    const std::vector<std::uint8_t> frame = noisy_frame();
    const std::size_t png_size = encode_frame_png(frame.data(), mode_5_palette).size();
    // The noise must not compress below the raw size, or the PNG cases would not exercise a large
    // file.
    ASSERT_GT(png_size, 16384u + 2000u);
    // The PNG and the raw file are written in pieces or at the close, so the limit is met both ways.
    struct Case {
        const char* what;
        rlim_t limit;
        bool png;
    };
    // A limit of one byte less than the whole is the narrowest miss: with 16383, all but the last
    // of the 16384 bytes fit.
    const Case cases[] = {
        {"the raw file beyond the limit", 10000, false},
        {"the raw file one byte beyond the limit", 16383, false},
        {"the PNG beyond the limit", static_cast<rlim_t>(png_size / 2), true},
        {"the PNG one byte beyond the limit", static_cast<rlim_t>(png_size - 1), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScratchDir scratch;
        const std::filesystem::path file = scratch / (c.png ? "screen.png" : "screen.fb");
        const int code = run_under_size_limit(c.limit, scratch / "stderr", [&] {
            const Outcome<void> written = c.png ? write_frame_png(file, frame.data(), mode_5_palette)
                                              : write_frame_raw(file, frame.data());
            return written.ok() ? 0 : written.failure().error == EFBIG ? 1 : 2;
        });
        EXPECT_EQ(code, 1) << "0: written all the same, 2: another reason than EFBIG";
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

TEST(Snapshot, TheSeriesUnderASizeLimitKeepsOnlyWholeFilesAndSaysWhy)
{
    const std::vector<std::uint8_t> frame = noisy_frame();
    struct Case {
        const char* what;
        rlim_t limit;
        std::vector<std::string> left;
        std::string failed;
    };
    // With 20000 the raw file of 16384 bytes fits, and the noisy PNG has to be larger than that
    // for the second case to hold.
    const Case cases[] = {
        {"no raw file fits", 10000, {}, "0001.fb"},
        {"the raw files fit and the PNGs do not", 20000, {"0001.fb", "0002.fb"}, "0001.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::ScratchDir scratch;
        const std::filesystem::path shots = scratch / "shots";
        const int code = run_under_size_limit(c.limit, scratch / "stderr", [&] {
            SnapshotSeries series;
            if (!series.open(shots)) {
                return 2;
            }
            series.take(frame.data(), mode_5_palette);
            series.take(frame.data(), mode_5_palette);
            return series.taken();
        });
        // Both takes count although files of theirs failed; the second still goes by the number
        // 0002.
        EXPECT_EQ(code, 2);
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(shots)) {
            left.push_back(entry.path().filename().string());
        }
        // A directory iterator gives no particular order, while c.left is sorted. Comparing the
        // whole listing also shows that no partial or temporary file stayed behind.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        // Reported once, for the first file that failed.
        const test_support::Bytes error = test_support::read_file(scratch / "stderr");
        EXPECT_EQ(std::string(error.begin(), error.end()),
                  "PCDISPLAY_SNAPSHOT: cannot write " + (shots / c.failed).string() + ": File too large\n");
    }
}

TEST(Snapshot, ALinkInASnapshotsPlaceIsLeftAsItIsAndTold)
{
    test_support::ScratchDir scratch;
    const std::filesystem::path shots = scratch / "shots";
    std::filesystem::create_directory(shots);
    test_support::write_file(scratch / "elsewhere", std::string("kept"));
    std::filesystem::create_symlink(scratch / "elsewhere", shots / "0001.fb");
    const std::vector<std::uint8_t> frame = noisy_frame();
    // No limit is wanted here; the helper serves to catch the child's standard error in a file.
    const int code = run_under_size_limit(RLIM_INFINITY, scratch / "stderr", [&] {
        SnapshotSeries series;
        if (!series.open(shots)) {
            return 2;
        }
        series.take(frame.data(), mode_5_palette);
        series.take(frame.data(), mode_5_palette);
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(shots / "0001.fb"));
    // Had the snapshot been written through the link, this file would hold the frame instead of
    // "kept".
    EXPECT_EQ(test_support::read_file(scratch / "elsewhere"), test_support::Bytes({'k', 'e', 'p', 't'}));
    EXPECT_EQ(test_support::read_file(shots / "0002.fb"), frame);  // the next goes on
    const test_support::Bytes error = test_support::read_file(scratch / "stderr");
    EXPECT_EQ(std::string(error.begin(), error.end()), "PCDISPLAY_SNAPSHOT: cannot write " + (shots / "0001.fb").string() +
                                                           ": a symbolic link is in the way; it is left as it is\n");
}

TEST(Snapshot, OneWhoWatchesTheFolderFindsEachSnapshotWholeOnceItIsThere)
{
    // Tools wait for NNNN.fb to appear and read it at once, the PNG after it.
    const std::vector<std::uint8_t> frame = noisy_frame();
    const std::size_t png_size = encode_frame_png(frame.data(), mode_5_palette).size();
    constexpr int count = 100;
    test_support::ScratchDir scratch;
    SnapshotSeries series;
    const Outcome<void> opened = series.open(scratch / "shots");
    ASSERT_TRUE(opened) << opened.failure().error;

    // Only the watcher writes this, and the test reads it after join(), so it needs no lock.
    std::vector<std::string> cut_short;
    // A bound on the wait, far past any run's time, so that a file never made fails the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // From here to join() no ASSERT may leave the test: destroying a thread that is still joinable
    // ends the whole program.
    std::thread watcher([&] {
        for (int n = 1; n <= count; ++n) {
            char stem[16];
            std::snprintf(stem, sizeof stem, "%04d", n);
            for (const auto& [name, size] : {std::pair{std::string(stem) + ".fb", frame.size()},
                                             std::pair{std::string(stem) + ".png", png_size}}) {
                const std::filesystem::path file = scratch / "shots" / name;
                while (!std::filesystem::exists(file)) {
                    if (std::chrono::steady_clock::now() > deadline) {
                        cut_short.push_back(name + ": never made");
                        return;
                    }
                    std::this_thread::yield();
                }
                // Read once, as soon as the name exists, with no second try: a file that appeared
                // under its final name before it was complete would be caught here by its size.
                const std::size_t found = test_support::read_file(file).size();
                if (found != size) {
                    cut_short.push_back(name + ": " + std::to_string(found) + " bytes");
                }
            }
        }
    });
    for (int n = 0; n < count; ++n) {
        series.take(frame.data(), mode_5_palette);
    }
    watcher.join();
    EXPECT_TRUE(cut_short.empty()) << testing::PrintToString(cut_short);
    // And nothing else is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "shots"), std::filesystem::directory_iterator()),
              2 * count);
}

}  // namespace
