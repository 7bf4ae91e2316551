// The export benchmark: writes a library of 10,000 clips, exports it in every format through
// artexport's own code and, as the floor, writes the very same bytes to the same number of files with
// nothing but open, write and close, the two in turn first over several rounds. Prints both paces in
// clips a second, their ratio in each round, and the medians.
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "export_options.h"
#include "library_export.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int clip_count = 10000;
constexpr int row_bytes = 11;
constexpr int rows = 52;

// Clips that differ from one another and compress as real clip art does: a shape that moves and
// grows with the clip's number, with some texture inside.
std::vector<std::uint8_t> make_clip(int n)
{
    std::vector<std::uint8_t> bits(row_bytes * rows, 0);
    const int cx = 20 + n % 48;
    const int cy = 10 + n % 32;
    const int r = 6 + n % 17;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 8 * row_bytes; ++x) {
            const int dx = x - cx;
            const int dy = y - cy;
            const bool ink = dx * dx + dy * dy < r * r ? (x + y + n) % 3 != 0 : (y == 0 || x < y % 7);
            if (ink) {
                bits[static_cast<std::size_t>(y * row_bytes + x / 8)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
            }
        }
    }
    return bits;
}

void write_library(const fs::path& folder)
{
    std::ofstream data(folder / "BENCH.DAT", std::ios::binary);
    std::ofstream names(folder / "BENCH.NAM", std::ios::binary);
    for (int n = 1; n <= clip_count; ++n) {
        const std::vector<std::uint8_t> bits = make_clip(n);
        data.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
        // Names as libraries have them: mostly their own, some shared, some with a blank or a slash.
        char name[17] = {};
        if (n % 10 == 0) {
            std::snprintf(name, sizeof name, "STAR");
        } else {
            std::snprintf(name, sizeof name, n % 7 == 0 ? "BIG CAT/%d" : "CLIP %d", n);
        }
        names.write(name, 16);
    }
}

struct OutputFile {
    std::string leaf;
    std::vector<std::uint8_t> bytes;
};

std::vector<OutputFile> read_all(const fs::path& folder)
{
    std::vector<OutputFile> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files.push_back({entry.path().filename().string(),
                         std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
    }
    return files;
}

// The floor: each file created, written in one piece and closed.
bool write_plainly(const fs::path& folder, const std::vector<OutputFile>& files)
{
    for (const OutputFile& file : files) {
        const std::string path = (folder / file.leaf).string();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0 || ::write(fd, file.bytes.data(), file.bytes.size()) != static_cast<ssize_t>(file.bytes.size()) ||
            ::close(fd) != 0) {
            std::fprintf(stderr, "artexport_bench: %s: %s\n", path.c_str(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One export into folder, timed from the start to the end of run_export; negative when it failed.
double time_export(ExportOptions options, const fs::path& folder)
{
    options.out_dir = folder.string();
    const Clock::time_point start = Clock::now();
    const int code = run_export(options);
    const double seconds = seconds_since(start);
    if (code != exit_done) {
        std::fprintf(stderr, "artexport_bench: the export ended with %d\n", code);
        return -1;
    }
    return seconds;
}

struct FloorTimes {
    double plain = -1;   // open, write, close for every file
    double synced = -1;  // and then the folder forced onto the disk once, as artexport does
};

FloorTimes time_floor(const fs::path& folder, const std::vector<OutputFile>& files)
{
    FloorTimes times;
    fs::create_directory(folder);
    const Clock::time_point start = Clock::now();
    if (!write_plainly(folder, files)) {
        return times;
    }
    times.plain = seconds_since(start);
    const int folder_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd >= 0) {
        syncfs(folder_fd);
        ::close(folder_fd);
    }
    times.synced = seconds_since(start);
    return times;
}

std::size_t files_in(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

int main(int argc, char** argv)
{
    // The folder to work in (the file system under test); a fresh one under the temporary folder when
    // not given. Everything made there is removed again at the end, not between rounds: a file system
    // that has just freed many files can be slower to make new ones for a while (ext4 passes over
    // inodes freed moments ago), which would burden whichever run came next.
    const fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::string pattern = (parent / "artexport-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "artexport_bench: %s: %s\n", pattern.c_str(), std::strerror(errno));
        return 1;
    }
    const fs::path work = pattern;
    write_library(work);

    ExportOptions options;
    options.library = (work / "BENCH.DAT").string();
    options.formats = {ExportFormat::png, ExportFormat::pcx, ExportFormat::pic, ExportFormat::basic, ExportFormat::bsv};
    options.quiet = true;

    // A first export, not timed, gives the files that the floor writes: the same names and bytes.
    if (time_export(options, work / "reference") < 0) {
        fs::remove_all(work);
        return 1;
    }
    const std::vector<OutputFile> files = read_all(work / "reference");
    if (files.size() != static_cast<std::size_t>(5 * clip_count)) {
        std::fprintf(stderr, "artexport_bench: %zu files written, not %d\n", files.size(), 5 * clip_count);
        fs::remove_all(work);
        return 1;
    }

    std::printf("%d clips, formats png, pcx, pic, basic, bsv (%zu files a round), in %s\n", clip_count, files.size(),
                parent.c_str());
    std::printf("Each round runs both, in turn first, each after a sync, into a folder of its own.\n");
    std::printf("%-6s %-9s %14s %14s %8s %17s %8s\n", "round", "first", "artexport", "floor", "ratio", "floor + sync",
                "ratio");
    std::vector<double> export_times;
    std::vector<double> floor_times;
    std::vector<double> synced_floor_times;
    std::vector<double> ratios;
    std::vector<double> synced_ratios;
    for (int round = 1; round <= rounds; ++round) {
        const fs::path exported = work / ("export" + std::to_string(round));
        const fs::path floor = work / ("floor" + std::to_string(round));
        const bool export_first = round % 2 == 1;
        double export_seconds = -1;
        FloorTimes floor_seconds;
        for (int turn = 0; turn < 2; ++turn) {
            sync();  // neither run pays for the other's writes
            if ((turn == 0) == export_first) {
                export_seconds = time_export(options, exported);
            } else {
                floor_seconds = time_floor(floor, files);
            }
        }
        if (export_seconds < 0 || floor_seconds.plain < 0) {
            fs::remove_all(work);
            return 1;
        }
        if (files_in(exported) != files.size() || files_in(floor) != files.size()) {
            std::fprintf(stderr, "artexport_bench: round %d wrote %zu and %zu files, not %zu\n", round,
                         files_in(exported), files_in(floor), files.size());
            fs::remove_all(work);
            return 1;
        }
        export_times.push_back(export_seconds);
        floor_times.push_back(floor_seconds.plain);
        synced_floor_times.push_back(floor_seconds.synced);
        ratios.push_back(export_seconds / floor_seconds.plain);
        synced_ratios.push_back(export_seconds / floor_seconds.synced);
        std::printf("%-6d %-9s %9.0f c/s %9.0f c/s %7.2fx %13.0f c/s %7.2fx\n", round, export_first ? "artexport" : "floor",
                    clip_count / export_seconds, clip_count / floor_seconds.plain, ratios.back(),
                    clip_count / floor_seconds.synced, synced_ratios.back());
        std::fflush(stdout);
    }
    std::printf("median %12.0f c/s %9.0f c/s %7.2fx %13.0f c/s %7.2fx\n", clip_count / median(export_times),
                clip_count / median(floor_times), median(ratios), clip_count / median(synced_floor_times),
                median(synced_ratios));
    std::printf("median ratio %.2fx (goal: within 1.5x of the floor)\n", median(ratios));
    fs::remove_all(work);
    return 0;
}
