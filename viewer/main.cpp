// PICSHOW: shows a C picture file named on the command line, or one chosen from the listing.
#include <cstdio>
#include <new>

#include "console.h"
#include "displays.h"
#include "pc.h"
#include "picture_screen.h"
#include "picture_viewer.h"

namespace {

constexpr std::size_t line_buffer_size = 66;  // 65 characters and the terminating zero byte

int run_picshow(int argc, char** argv)
{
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
        put_line("The name is too long: a picture file name has at most 65 characters.");
        break;
    case LineInput::end_of_input:
        put_formatted("\n");
        put_line("No picture file name was given.");
        break;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return run_picshow(argc, argv);
    } catch (const std::bad_alloc&) {
        // The text screen first, so that the message is not left behind the picture.
        try {
            if (current_video_mode() != mode_text_80x25) {
                switch_video_mode(mode_text_80x25);
            }
        } catch (const std::bad_alloc&) {
        }
        std::fflush(stdout);
        std::fputs("picshow: out of memory\n", stderr);
        return 1;
    }
}
