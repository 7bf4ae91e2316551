// PICSHOW's viewer: the adapter test, the load into one block, the centred put and the report.
#include "picture_viewer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "dos_files.h"
#include "pc.h"
#include "picture_screen.h"

std::uint8_t* loaded_picture = nullptr;
std::size_t loaded_picture_size = 0;

namespace {

constexpr int screen_centre_x = screen_width / 2;
constexpr int screen_centre_y = screen_height / 2;
constexpr std::size_t width_field = 0;
constexpr std::size_t height_field = 2;

// A 16-bit little-endian word of the block; bytes that the file did not hold count as zero.
std::uint16_t block_word(std::size_t offset)
{
    auto byte = [](std::size_t at) -> unsigned { return at < loaded_picture_size ? loaded_picture[at] : 0u; };
    return static_cast<std::uint16_t>(byte(offset) | byte(offset + 1) << 8);
}

// The length of the file behind the stream, as far as the block can hold it.
std::size_t picture_length(std::FILE* stream)
{
    struct stat info {};
    if (fstat(fileno(stream), &info) != 0 || info.st_size < 0) {
        return 0;
    }
    return std::min(static_cast<std::size_t>(info.st_size), max_loaded_picture);
}

// Reads the file's first length bytes into the block with one read, from the start of the file that
// was opened and checked; returns how many it read.
std::size_t load_picture(std::FILE* stream, std::size_t length)
{
    const ssize_t got = read(fileno(stream), loaded_picture, length);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void free_picture()
{
    delete[] loaded_picture;
    loaded_picture = nullptr;
    loaded_picture_size = 0;
}

}  // namespace

Placement centre_picture(std::uint16_t width, std::uint16_t height)
{
    return {static_cast<std::int16_t>(static_cast<std::uint16_t>(screen_centre_x - (width >> 2))),
            static_cast<std::int16_t>(static_cast<std::uint16_t>(screen_centre_y - (height >> 1)))};
}

int width_in_bytes(std::uint16_t width)
{
    return (width >> 3) + ((width & 7) != 0 ? 1 : 0);
}

int show_picture(const char* name)
{
    if ((equipment_word() & equipment_video_mask) == equipment_monochrome) {
        put_line("Sorry.. Color Graphics Adapter or Compatible required...");
        std::exit(0);
    }

    // Opened before the screen is switched, so that a name that does not open leaves the text
    // screen and its error report in view.
    const std::string file_name = find_any_case(name);
    std::FILE* stream = open_for_reading(file_name.c_str());
    if (stream == nullptr) {
        report_error(name);
        return 0;
    }

    switch_video_mode(mode_cga_320x200);

    const std::size_t length = picture_length(stream);
    loaded_picture = new (std::nothrow) std::uint8_t[length]();
    if (loaded_picture == nullptr) {
        std::fclose(stream);
        switch_video_mode(mode_text_80x25);
        report_error(name, ENOMEM);
        return 0;
    }
    loaded_picture_size = load_picture(stream, length);
    std::fclose(stream);

    const std::uint16_t width = block_word(width_field);
    const std::uint16_t height = block_word(height_field);
    const Placement at = centre_picture(width, height);
    put_picture(at.x, at.y, loaded_picture, loaded_picture_size, put_or);

    // key_pressed waits a little for a key each time, so this loop does not keep a processor busy.
    // The key stays waiting for whoever reads the keyboard next.
    while (!key_pressed()) {
    }

    free_picture();
    switch_video_mode(mode_text_80x25);
    put_formatted("the width is %d  bytes\n", width_in_bytes(width));
    put_formatted("the height is %d rasters\n", static_cast<int>(static_cast<std::int16_t>(height)));
    return 0;
}
