// PICSHOW: shows a C picture file named on the command line, or one chosen from the listing.
#include <climits>
#include <cstdio>
#include <cstring>

#include "console.h"
#include "displays.h"
#include "pc.h"
#include "program_main.h"
#include "picture_screen.h"
#include "picture_viewer.h"

namespace {

// A typed name may be any path the system takes: at most PATH_MAX - 1 characters.
constexpr std::size_t line_buffer_size = PATH_MAX;  // the name and the terminating zero byte

#ifndef PICSHOW_VERSION
#define PICSHOW_VERSION "0"
#endif

const char* const help_text[] = {
    "Usage: picshow [FILE]",
    "Shows the C picture file FILE centred on the PC screen until a key is pressed, then tells its size.",
    "Without FILE, or with more than one argument, lists the *.pic files here and asks for one.",
    "Display settings: PCDISPLAY, PCDISPLAY_KEYS, PCDISPLAY_SNAPSHOT, PCDISPLAY_ADAPTER, PCDISPLAY_TERMINAL (see man picshow).",
    "--help or --version alone shows this or the version; a file named --help shows as ./--help.",
    nullptr,
};

// --help and --version, as the one argument and exactly so: true when the argument was one of them
// and has been answered.
bool answer_help_or_version(const char* argument)
{
    if (std::strcmp(argument, "--help") == 0) {
        for (const char* const* line = help_text; *line != nullptr; ++line) {
            put_line(*line);
        }
        return true;
    }
    if (std::strcmp(argument, "--version") == 0) {
        put_formatted("picshow %s\n", PICSHOW_VERSION);
        return true;
    }
    return false;
}

int run_picshow(int argc, char** argv)
{
    // Answered before the display settings are looked at: neither needs the PC.
    if (argc == 2 && answer_help_or_version(argv[1])) {
        return 0;
    }
    pc_start("picshow", standard_displays());

    if (argc == 2) {
        show_picture(argv[1]);
        return 0;
    }

    put_line("listing of PIC files in the current directory...");
    run_command("Dir *.pic /W");
    put_formatted("Please Enter Choice : ");
    std::fflush(stdout);

    char name[line_buffer_size];
    switch (read_line(name, sizeof name)) {
    case LineInput::ok:
        show_picture(name);
        break;
    case LineInput::too_long:
        put_formatted("The name is too long: a picture file name has at most %zu characters.\n", line_buffer_size - 1);
        break;
    case LineInput::end_of_input:
        put_formatted("\n");
        put_line("No picture file name was given.");
        break;
    }
    return 0;
}

// The text screen, before the message that memory ran out, so that it is not left behind the picture.
void back_to_text_screen()
{
    if (current_video_mode() != mode_text_80x25) {
        switch_video_mode(mode_text_80x25);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    return run_telling_out_of_memory("picshow", [&] { return run_picshow(argc, argv); }, back_to_text_screen);
}
