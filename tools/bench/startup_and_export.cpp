// The project's benchmark of start-up and export, each program beside its floor, run in turn
// (alternating which goes first) and reported as medians:
//
//   1. artexport, one 100-clip library to PNG in a new folder, one process a library, over 18 such
//      libraries in turn, beside export_floor writing the very same bytes to the same number of
//      files with open, write and close (goal: at most 1.3 times);
//   2. artexport, one 10,000-clip library in every format, beside export_floor (goal: within 1.1);
//   3. artsplit, headless, to its first key wait (ESC), beside empty_main, a program that only
//      returns from main (goal: within 2 times), and artsplit's peak resident size (goal: at most
//      4 MiB), as GNU time (/usr/bin/time, Debian's package time) tells it.
//
//   startup_and_export [--build DIR] [--work DIR] [--rounds N] [--artexport PROGRAM]
//                      [--compare PROGRAM] [--only small|large|artsplit]
//
// DIR is the build folder that holds artexport, artsplit, export_floor and empty_main (the folder
// of this program when not given); the work folder is a fresh one under the temporary folder (or
// under --work), removed at the end. --compare runs a second artexport in the export cases, in
// turn with the first, to weigh one build against another.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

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

// A DAT library of count clips, numbered from first; names as libraries have them: mostly their
// own, some shared, some with a blank or a slash.
void write_library(const fs::path& data_file, int first, int count)
{
    std::ofstream data(data_file, std::ios::binary);
    fs::path name_file = data_file;
    std::ofstream names(name_file.replace_extension(".NAM"), std::ios::binary);
    for (int n = first; n < first + count; ++n) {
        const std::vector<std::uint8_t> bits = make_clip(n);
        data.write(reinterpret_cast<const char*>(bits.data()), static_cast<std::streamsize>(bits.size()));
        char name[17] = {};
        if (n % 10 == 0) {
            std::snprintf(name, sizeof name, "STAR");
        } else {
            std::snprintf(name, sizeof name, n % 7 == 0 ? "BIG CAT/%d" : "CLIP %d", n);
        }
        names.write(name, 16);
    }
}

void put_number(std::ofstream& out, std::uint32_t value)
{
    out.write(reinterpret_cast<const char*>(&value), sizeof value);
}

// The pack of export_floor: every file of folder, its name and its bytes. The number of files.
std::size_t write_pack(const fs::path& folder, const fs::path& pack)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::ofstream out(pack, std::ios::binary);
    put_number(out, static_cast<std::uint32_t>(files.size()));
    for (const fs::path& file : files) {
        const std::string leaf = file.filename().string();
        std::ifstream in(file, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        put_number(out, static_cast<std::uint32_t>(leaf.size()));
        out.write(leaf.data(), static_cast<std::streamsize>(leaf.size()));
        put_number(out, static_cast<std::uint32_t>(bytes.size()));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return files.size();
}

std::size_t files_in(const fs::path& folder)
{
    std::error_code error;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(folder, error), fs::directory_iterator()));
}

struct Run {
    double seconds = -1;  // negative: the program failed
};

// Runs the program with the arguments (and the environment on top of ours) in cwd, its output
// thrown away, and times it from the fork to its end.
Run run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
        const fs::path& cwd = fs::current_path())
{
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        for (const std::string& setting : env) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return {};
    }
    Run result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "startup_and_export: %s ended with %d\n", args[0].c_str(),
                     WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status));
        result.seconds = -1;
    }
    return result;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Case {
    fs::path work;
    std::vector<fs::path> libraries;
    std::vector<fs::path> packs;
    std::vector<std::string> formats;
    std::string artexport;
    std::string compare;
    std::string floor;
};

std::vector<std::string> artexport_args(const Case& c, std::size_t item, int run_number,
                                        const std::string& program)
{
    std::vector<std::string> args{program, "-q", "-o",
                                  (c.work / ("out-" + std::to_string(run_number))).string()};
    for (const std::string& format : c.formats) {
        args.insert(args.end(), {"-f", format});
    }
    args.push_back(c.libraries[item].string());
    return args;
}

bool say(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "startup_and_export: %s\n", what);
    }
    return ok;
}

// Runs every contender on every item of the case, round after round, each item's runs in an order
// that turns with the item and the round; each run after a sync, so that none pays for another's
// writes. Prints the medians and the ratio of each to the last contender (the floor).
bool run_export_case(const char* title, const Case& c, int rounds, double goal)
{
    struct Entry {
        std::string name;
        std::string program;  // empty: the floor
        std::vector<double> seconds;
    };
    std::vector<Entry> entries{{"artexport", c.artexport, {}}};
    if (!c.compare.empty()) {
        entries.push_back({"compared", c.compare, {}});
    }
    entries.push_back({"floor", "", {}});
    int run_number = 0;
    std::vector<std::size_t> expected;
    for (std::size_t item = 0; item < c.libraries.size(); ++item) {
        expected.push_back(files_in(c.work / ("reference-" + std::to_string(item))));
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t item = 0; item < c.libraries.size(); ++item) {
            for (std::size_t turn = 0; turn < entries.size(); ++turn) {
                Entry& entry = entries[(turn + item + static_cast<std::size_t>(round)) % entries.size()];
                ++run_number;
                const fs::path out = c.work / ("out-" + std::to_string(run_number));
                const std::vector<std::string> args =
                    entry.program.empty()
                        ? std::vector<std::string>{c.floor, c.packs[item].string(), out.string()}
                        : artexport_args(c, item, run_number, entry.program);
                sync();
                const Run result = run(args);
                if (!say(result.seconds >= 0, "a run failed") ||
                    !say(files_in(out) == expected[item], "a run wrote another number of files")) {
                    return false;
                }
                entry.seconds.push_back(result.seconds);
            }
        }
    }
    const double floor = median(entries.back().seconds);
    std::printf("%s (%zu runs each)\n", title, entries.back().seconds.size());
    for (const Entry& entry : entries) {
        const double m = median(entry.seconds);
        std::printf("  %-10s median %9.2f ms   %5.2fx the floor\n", entry.name.c_str(), m * 1000, m / floor);
    }
    std::printf("  goal: artexport at most %.1fx the floor: %s\n", goal,
                median(entries.front().seconds) / floor <= goal ? "met" : "NOT met");
    std::fflush(stdout);
    return true;
}

// Makes the libraries of a case and, from a first export of each, untimed, the floor's packs.
bool prepare(Case& c, const char* stem, int libraries, int clips)
{
    for (int i = 0; i < libraries; ++i) {
        const fs::path library = c.work / (std::string(stem) + std::to_string(i) + ".DAT");
        write_library(library, 1 + i * clips, clips);
        c.libraries.push_back(library);
        const fs::path reference = c.work / ("reference-" + std::to_string(i));
        std::vector<std::string> args{c.artexport, "-q", "-o", reference.string()};
        for (const std::string& format : c.formats) {
            args.insert(args.end(), {"-f", format});
        }
        args.push_back(library.string());
        if (!say(run(args).seconds >= 0, "the first export failed")) {
            return false;
        }
        c.packs.push_back(c.work / ("pack-" + std::to_string(i)));
        if (!say(write_pack(reference, c.packs.back()) > 0, "the first export wrote nothing")) {
            return false;
        }
    }
    return true;
}

bool run_artsplit_case(const fs::path& build, const fs::path& library, int rounds)
{
    const std::vector<std::string> artsplit{(build / "artsplit").string(), library.string()};
    const std::vector<std::string> empty{(build / "empty_main").string()};
    const std::vector<std::string> env{"PCDISPLAY=headless", "PCDISPLAY_KEYS=ESC"};
    std::vector<double> artsplit_seconds;
    std::vector<double> empty_seconds;
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == (round % 2 == 0)) {
                const Run result = run(artsplit, env);
                if (!say(result.seconds >= 0, "artsplit failed")) {
                    return false;
                }
                artsplit_seconds.push_back(result.seconds);
            } else {
                const Run result = run(empty);
                if (!say(result.seconds >= 0, "empty_main failed")) {
                    return false;
                }
                empty_seconds.push_back(result.seconds);
            }
        }
    }
    // The kernel's count for a finished process starts from the process it was forked from, so the
    // peak is taken under GNU time, a process far smaller than artsplit, in runs of their own.
    std::vector<double> peaks;
    const fs::path told = library.parent_path() / "peak.txt";
    std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", told.string()};
    timed.insert(timed.end(), artsplit.begin(), artsplit.end());
    for (int i = 0; i < 5 && fs::exists(timed[0]); ++i) {
        if (!say(run(timed, env).seconds >= 0, "artsplit under /usr/bin/time failed")) {
            return false;
        }
        std::ifstream in(told);
        double kib = 0;
        in >> kib;
        peaks.push_back(kib);
    }
    if (!say(!peaks.empty(), "no /usr/bin/time (Debian's package time) to measure the peak resident size")) {
        return false;
    }
    const double a = median(artsplit_seconds);
    const double e = median(empty_seconds);
    const double peak = *std::max_element(peaks.begin(), peaks.end()) / 1024;
    std::printf("artsplit headless to its first key wait (ESC) on %s (%d runs each)\n", library.filename().c_str(),
                rounds);
    std::printf("  artsplit   median %9.2f ms   %5.2fx the floor\n", a * 1000, a / e);
    std::printf("  empty_main median %9.2f ms\n", e * 1000);
    std::printf("  goal: within 2x the floor: %s\n", a / e <= 2 ? "met" : "NOT met");
    std::printf("  peak resident size %.2f MiB at most in %zu runs (median %.2f MiB); goal: at most 4 MiB: %s\n",
                peak, peaks.size(), median(peaks) / 1024, peak <= 4 ? "met" : "NOT met");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    fs::path build = fs::canonical("/proc/self/exe").parent_path();
    fs::path parent = fs::temp_directory_path();
    int rounds = 0;  // 0: each case's own
    std::string artexport;
    std::string compare;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "startup_and_export: %s needs a value (see the head of startup_and_export.cpp)\n",
                         option.c_str());
            return 2;
        }
        const std::string value = argv[++i];
        if (option == "--build") {
            build = value;
        } else if (option == "--work") {
            parent = value;
        } else if (option == "--rounds") {
            rounds = std::max(1, std::atoi(value.c_str()));
        } else if (option == "--artexport") {
            artexport = fs::absolute(value).string();
        } else if (option == "--compare") {
            compare = fs::absolute(value).string();
        } else if (option == "--only") {
            only = value;
        } else {
            std::fprintf(stderr, "startup_and_export: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    build = fs::absolute(build);
    if (artexport.empty()) {
        artexport = (build / "artexport").string();
    }
    std::string pattern = (parent / "startup-and-export-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::fprintf(stderr, "startup_and_export: %s: %s\n", pattern.c_str(), std::strerror(errno));
        return 1;
    }
    const fs::path work = pattern;
    std::printf("in %s; each export after a sync, the runs of each item in turn, the first changing\n",
                parent.c_str());
    bool ok = true;
    if (ok && (only.empty() || only == "small")) {
        Case small{work / "small", {}, {}, {"png"}, artexport, compare, (build / "export_floor").string()};
        fs::create_directory(small.work);
        ok = prepare(small, "SMALL", 18, 100) &&
             run_export_case("artexport, 18 libraries of 100 clips to PNG, one process a library", small,
                             rounds > 0 ? rounds : 5, 1.3);
        fs::remove_all(small.work);
    }
    if (ok && (only.empty() || only == "large")) {
        Case large{work / "large", {}, {}, {"all"}, artexport, compare, (build / "export_floor").string()};
        fs::create_directory(large.work);
        ok = prepare(large, "LARGE", 1, 10000) &&
             run_export_case("artexport, one library of 10,000 clips in all five formats (50,000 files)", large,
                             rounds > 0 ? rounds : 3, 1.1);
        fs::remove_all(large.work);
    }
    if (ok && (only.empty() || only == "artsplit")) {
        const fs::path library = work / "ART.DAT";
        write_library(library, 1, 100);
        ok = run_artsplit_case(build, library, rounds > 0 ? rounds * 10 : 60);
    }
    fs::remove_all(work);
    return ok ? 0 : 1;
}
