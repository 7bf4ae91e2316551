// artsplit-thumbnailer: the thumbnail of a clip library for file managers, as a .thumbnailer file
// runs it: artsplit-thumbnailer -s SIZE INPUT OUTPUT.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

#include "dos_files.h"
#include "parse_number.h"
#include "safe_files.h"
#include "shown_name.h"
#include "thumbnail.h"

namespace {

constexpr int exit_written = 0;
constexpr int exit_no_thumbnail = 1;
constexpr int exit_usage = 2;
// It runs on every file a user browses: however odd the file, it ends within this much processor time.
constexpr rlim_t most_cpu_seconds = 2;

const char usage[] =
    "Usage: artsplit-thumbnailer -s SIZE LIBRARY OUTPUT\n"
    "Draw the first clips of a clip library, named, into the PNG file OUTPUT, its longer\n"
    "side SIZE pixels (1 to 4096). Nothing is written when the library cannot be read\n"
    "whole as far as the clips drawn. Exit status: 0 written, 1 no thumbnail, 2 usage.\n"
    "\n"
    "  -s, --size SIZE   the longer side of the thumbnail, in pixels\n"
    "  -h, --help        show this help and end\n"
    "  -V, --version     show the version and end\n";

int usage_error(const char* why)
{
    std::fprintf(stderr, "artsplit-thumbnailer: %s\n%s", why, usage);
    return exit_usage;
}

// "artsplit-thumbnailer: FILE: reason" on standard error, both shown as they may be on a terminal
// (a file manager hands over any name, control bytes and all).
int no_thumbnail(const std::string& file, const std::string& reason)
{
    std::fprintf(stderr, "artsplit-thumbnailer: %s: %s\n", shown_name(file).c_str(), shown_name(reason).c_str());
    return exit_no_thumbnail;
}

}  // namespace

int main(int argc, char** argv)
{
    int size = 0;
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::fputs(usage, stdout);
            return exit_written;
        }
        if (argument == "-V" || argument == "--version") {
            std::printf("artsplit-thumbnailer %s\n", ARTSPLIT_THUMBNAILER_VERSION);
            return exit_written;
        }
        if (argument == "-s" || argument == "--size") {
            if (i + 1 >= argc) {
                return usage_error("-s needs a size");
            }
            const std::optional<long> parsed = parse_number(argv[++i], min_thumbnail_size, max_thumbnail_size);
            if (!parsed) {
                return usage_error("the size is a whole number from 1 to 4096");
            }
            size = static_cast<int>(*parsed);
        } else if (input == nullptr) {
            input = argv[i];
        } else if (output == nullptr) {
            output = argv[i];
        } else {
            return usage_error("one library and one output file");
        }
    }
    if (size == 0 || input == nullptr || output == nullptr) {
        return usage_error("a size, a library and an output file are needed");
    }

    const rlimit cpu{most_cpu_seconds, most_cpu_seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);

    // A file manager hands over the file a user looks at: only a regular file is taken for a
    // library (not a device, a FIFO or a folder, whatever its name).
    struct stat about;
    const bool found = stat(input, &about) == 0;
    if (!found || !S_ISREG(about.st_mode)) {
        return no_thumbnail(input, found ? "not a regular file" : error_text(errno));
    }
    LibraryOwnFiles own_files;
    const std::string title = std::filesystem::path(input).stem().string();
    const Outcome<PngBytes> png = draw_library_thumbnail(input, title, size, own_files);
    if (!png) {
        return no_thumbnail(png.failure().file, failure_reason(png.failure()));
    }
    // The thumbnail never takes the place of one of the library's files, by whatever name.
    if (const char* role = own_files.role_of(output)) {
        return no_thumbnail(output, std::string("this is the library's own ") + role + "; it is left as it is");
    }
    const Outcome<void> saved = save_path(output, png->data(), png->size(), false);
    return saved.ok() ? exit_written : no_thumbnail(output, failure_reason(saved.failure()));
}
