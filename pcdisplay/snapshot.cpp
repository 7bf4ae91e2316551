// Pictures of the graphics screen: the raw frame buffer and a PNG in the colours shown.
#include "snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#ifndef PCDISPLAY_NO_PNG
#include <png.h>
#endif

#include "console.h"
#include "dos_files.h"

namespace {

#ifndef PCDISPLAY_NO_PNG
// libpng hands over the encoded file in pieces of its own choosing, so each goes on the end of the
// vector that png_set_write_fn was given as its io pointer.
void append_png_bytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Passing a null flush function instead would let libpng's default one treat the vector as a stdio
// FILE.
void flush_nothing(png_structp) {}
#endif

}  // namespace

// The result is in plain raster order while the frame is interleaved, so locate_pixel finds each
// source pixel. Pixel (5, 3) is read from byte 8192 + 80 + 1 = 8273, shifted right by 4, and lands
// at rgb byte (3 * 320 + 5) * 3 = 2895.
std::vector<std::uint8_t> frame_to_rgb(const std::uint8_t* frame, const Palette& colours)
{
    std::vector<std::uint8_t> rgb(rgb_frame_size);
    std::size_t at = 0;
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            PixelLocation where = locate_pixel(x, y);
            const Rgb& colour = colours[(frame[where.offset] >> where.shift) & 3];
            rgb[at++] = colour.r;
            rgb[at++] = colour.g;
            rgb[at++] = colour.b;
        }
    }
    return rgb;
}

#ifndef PCDISPLAY_NO_PNG
std::vector<std::uint8_t> encode_frame_png(const std::uint8_t* frame, const Palette& colours)
{
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> rgb = frame_to_rgb(frame, colours);

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) {
        return {};
    }
    png_infop info = png_create_info_struct(png);
    // A libpng error in a call below jumps back here with setjmp nonzero; the empty result then
    // stands for failure, and a partly filled out is dropped. The null test comes first, so the
    // jump is set only once both structures exist.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_png_bytes, flush_nothing);
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y) {
        png_write_row(png, rgb.data() + static_cast<std::size_t>(y) * screen_width * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
#endif

Outcome<void> write_frame_raw(const std::filesystem::path& path, const std::uint8_t* frame)
{
    return save_path(path.c_str(), frame, frame_buffer_size, false);
}

#ifndef PCDISPLAY_NO_PNG
Outcome<void> write_frame_png(const std::filesystem::path& path, const std::uint8_t* frame, const Palette& colours)
{
    std::vector<std::uint8_t> png = encode_frame_png(frame, colours);
    // The encoder gives no reason with an empty result, so it is reported as a shortage of memory.
    if (png.empty()) {
        return error_failure(path.string(), ENOMEM);
    }
    return save_path(path.c_str(), png.data(), png.size(), false);
}
#endif

Outcome<void> SnapshotSeries::open(const std::filesystem::path& folder)
{
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        // The file system library's codes are the system's (errno values).
        return error_failure(folder.string(), failure.value());
    }
    if (!std::filesystem::is_directory(folder)) {
        return error_failure(folder.string(), ENOTDIR);
    }
    // The members change only after both checks, so a failed open leaves the series as it was.
    folder_ = folder;
    count_ = 0;
    failure_reported_ = false;
    return done();
}

void SnapshotSeries::take(const std::uint8_t* frame, const Palette& colours)
{
    if (!is_open()) {
        return;
    }
    // Counted before writing, so a failed pair still uses up its number. An extended key takes two
    // numbers, as read_key comes here in both of its calls.
    ++count_;
    char stem[16];
    std::snprintf(stem, sizeof stem, "%04d", count_);
    std::filesystem::path raw = folder_ / (std::string(stem) + ".fb");
    std::filesystem::path picture = folder_ / (std::string(stem) + ".png");
    Outcome<void> written = write_frame_raw(raw, frame);
    std::filesystem::path failed = raw;
#ifdef PCDISPLAY_NO_PNG
    // A build without libpng (the web page's) keeps the raw frame buffer alone.
    (void)colours;
    (void)picture;
#else
    // The picture is tried only once the raw file is written, and failed changes together with
    // written so that the message names the file the outcome belongs to.
    if (written.ok()) {
        written = write_frame_png(picture, frame, colours);
        failed = picture;
    }
#endif
    if (!written.ok() && !failure_reported_) {
        std::fprintf(stderr, "PCDISPLAY_SNAPSHOT: cannot write %s: %s\n", shown_name(failed.string()).c_str(),
                     failure_reason(written.failure()).c_str());
        failure_reported_ = true;
    }
}
