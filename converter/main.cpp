// ARTSPLIT's entry: the command line, the check that the library is there, and the display modes.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browse_loop.h"
#include "clip_library.h"
#include "console.h"
#include "displays.h"
#include "dos_files.h"
#include "pc.h"
#include "program_main.h"
#include "screen_drawing.h"

namespace {

constexpr std::size_t max_argument_length = max_path_length;

const char* const usage_text[] = {
    title_line,
    "a DAT-SHP-POG file splitter",
    "This utility will create individual clips in various formats",
    "From The 88 x 52 bitmaps used by PRINTSHOPtm and PRINTMASTERtm.",
    "The Input File Name is entered as a Command Line Argument.",
    "Both the Data file and the Name file must be available.",
    "Usage is \"ARTSPLIT <file.dat-shp-pog>\"",
    nullptr,
};

#ifndef ARTSPLIT_VERSION
#define ARTSPLIT_VERSION "0"
#endif

// What --help adds to the usage lines.
const char* const help_text[] = {
    "Display settings: PCDISPLAY, PCDISPLAY_KEYS, PCDISPLAY_SNAPSHOT, PCDISPLAY_ADAPTER, PCDISPLAY_TERMINAL (see man artsplit).",
    "--help or --version alone shows this or the version; a library named --help opens as ./--help.",
    nullptr,
};

void put_lines(const char* const* lines)
{
    for (const char* const* line = lines; *line != nullptr; ++line) {
        put_line(*line);
    }
}

// --help and --version, as the one argument and exactly so: true when the argument was one of them
// and has been answered.
bool answer_help_or_version(const char* argument)
{
    if (std::strcmp(argument, "--help") == 0) {
        put_lines(usage_text);
        put_lines(help_text);
        return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
        put_formatted("artsplit %s\n", ARTSPLIT_VERSION);
        return true;
    }
    return false;
}

// Switches the display mode; on a monochrome adapter says so and ends the program.
std::int16_t set_screen_mode(std::uint8_t mode)
{
    if ((equipment_word() & equipment_video_mask) == equipment_monochrome) {
        put_formatted("Sorry... Cga Compatible Displays Only...");
        std::fflush(stdout);
        std::exit(0);
    }
    bios_set_mode(mode);
    return 0;
}

// The title line, then the report that the argument could not be opened.
void report_unopened(const char* argument, int error_code)
{
    put_line(title_line);
    report_error(argument, error_code);
}

// True when the argument names a file that can be opened; otherwise reports why not.
bool check_argument(const char* argument)
{
    char base[file_name_size];
    if (std::strlen(argument) > max_argument_length || !form_base_name(argument, base)) {
        report_unopened(argument, ENAMETOOLONG);
        return false;
    }
    std::FILE* file = open_for_reading(find_any_case(argument).c_str());
    if (file == nullptr) {
        report_unopened(argument, errno);
        return false;
    }
    std::fclose(file);
    return true;
}

int run_artsplit(int argc, char** argv)
{
    // Answered before the display settings are looked at: neither needs the PC.
    if (argc == 2 && answer_help_or_version(argv[1])) {
        return 0;
    }
    pc_start("artsplit", standard_displays());

    if (argc != 2) {
        put_lines(usage_text);
        return 0;
    }

    char argument[file_name_size];
    if (!check_argument(argv[1])) {
        return 0;
    }
    std::snprintf(argument, sizeof argument, "%s", argv[1]);

    set_screen_mode(mode_cga_320x200);
    const std::int16_t result = browse_library(argument);
    const int failure = errno;  // the open that failed, before the mode switch can touch errno
    set_screen_mode(mode_text_80x25);

    switch (result) {
    case browse_no_data_file:
        report_error(refused_data_file[0] != '\0' ? refused_data_file : argument, failure);
        break;
    case browse_no_image_buffer:
        report_error(argument, failure);
        break;
    case browse_no_name_file:
        report_error(missing_name_file, failure);
        break;
    case browse_no_clip:
        std::fflush(stdout);
        std::fprintf(stderr, "%s: the library holds no clip (%s)\n", shown_name(argument).c_str(), no_clip_reason());
        break;
    default:
        break;
    }
    return 0;
}

// The text screen, before the message that memory ran out, so that it is not left behind the picture.
void back_to_text_screen()
{
    if (current_video_mode() != mode_text_80x25) {
        bios_set_mode(mode_text_80x25);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return run_telling_out_of_memory("artsplit", [&] { return run_artsplit(argc, argv); }, back_to_text_screen);
}
