// PNG files made in memory through libpng.
#include "png_encoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <png.h>
#include <utility>

namespace {

// Turns one-bit clips and paletted rows into complete PNG files in memory. Both paths pack their
// pixels into rows of bytes and drive a PngStream: start once, write_row for each row from the
// top, then end, which hands over the bytes that libpng's write callback has gathered. The stream
// also keeps the first failure, which the callers read to learn why no file came out. Sizes are
// tested before libpng is set up.
constexpr std::size_t small_picture_bytes = 64 * 1024;

// The picture's layout in the file.
struct PngFormat {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bit_depth = 1;
    int colour_type = PNG_COLOR_TYPE_GRAY;
    std::vector<png_color> palette;  // paletted pictures only
    // Serves only to judge the picture's size in start; libpng works out the row length itself
    // from width and depth.
    std::size_t row_bytes = 0;
};

// One picture on its way through libpng, row by row. libpng tells of a failure by calling on_error,
// which records it and jumps back to the setjmp of the member function that called into libpng;
// nothing with a destructor lives in those functions between the setjmp and the calls.
class PngStream {
public:
    PngStream() = default;
    ~PngStream() { destroy(); }
    // libpng holds this object's address for its error, memory and write callbacks, so the stream
    // must stay where it was made.
    PngStream(const PngStream&) = delete;
    PngStream& operator=(const PngStream&) = delete;

    bool start(const PngFormat& format);
    bool write_row(const std::uint8_t* packed_row);
    // After the last row: the file's bytes, or empty after a failure.
    std::optional<PngBytes> end();

    ClipError failure() const { return failure_; }
    void fail(ClipError why)
    {
        // The first cause wins: when allocate has recorded out_of_memory, the png_refused that
        // on_error adds as libpng gives up is dropped.
        if (failure_ == ClipError::none) {
            failure_ = why;
        }
    }

    PngBytes bytes;

private:
    void destroy();

    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    png_uint_32 height_ = 0;
    png_uint_32 rows_written_ = 0;
    ClipError failure_ = ClipError::none;
};

// libpng's messages are not for the user: a failure is recorded and told in our own words.
[[noreturn]] void on_error(png_structp png, png_const_charp)
{
    static_cast<PngStream*>(png_get_error_ptr(png))->fail(ClipError::png_refused);
    // libpng requires that an error handler does not return to it.
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

png_voidp allocate(png_structp png, png_alloc_size_t size)
{
    void* block = std::malloc(size);
    if (block == nullptr) {
        static_cast<PngStream*>(png_get_mem_ptr(png))->fail(ClipError::out_of_memory);
    }
    return block;
}

void release(png_structp, png_voidp block)
{
    std::free(block);
}

void append_to_target(png_structp png, png_bytep data, png_size_t length)
{
    auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
    // A C++ exception must not pass through libpng's C frames, and png_error jumps away without
    // returning. The flag lets the catch block finish first, so the jump does not leave a caught
    // exception half handled.
    bool taken = true;
    try {
        stream->bytes.insert(stream->bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        taken = false;
    }
    if (!taken) {
        stream->fail(ClipError::out_of_memory);
        png_error(png, "out of memory");
    }
}

void flush_target(png_structp) {}

bool PngStream::start(const PngFormat& format)
{
    height_ = format.height;
    png_ = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, this, on_error, on_warning, this, allocate, release);
    if (png_ == nullptr) {
        fail(ClipError::png_refused);
        return false;
    }
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr) {
        fail(ClipError::png_refused);
        return false;
    }
    // A jump target is good only while the function that set it is running, so each member that
    // calls into libpng sets its own. An error in any call below comes back here, with the cause
    // already recorded by on_error.
    if (setjmp(png_jmpbuf(png_))) {
        return false;
    }
    png_set_write_fn(png_, this, append_to_target, flush_target);
    // Whatever limits this build of libpng was given, it writes what the encoders let through.
    png_set_user_limits(png_, static_cast<png_uint_32>(png_most_pixels_a_side),
                        static_cast<png_uint_32>(png_most_pixels_a_side));
    png_set_IHDR(png_, info_, format.width, format.height, format.bit_depth, format.colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!format.palette.empty()) {
        png_set_PLTE(png_, info_, format.palette.data(), static_cast<int>(format.palette.size()));
    }
    // Pictures of few colours pack best unfiltered. A clip is a few hundred bytes: a small hash
    // table of the compressor does as well as the large one and is much quicker to set up.
    png_set_filter(png_, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // A clip of 88 x 52 is 11 x 52 = 572 bytes, far below the limit of 65536; larger pictures keep
    // libpng's default memory level.
    if (format.row_bytes * format.height <= small_picture_bytes) {
        png_set_compression_mem_level(png_, 2);
    }
    png_write_info(png_, info_);
    return true;
}

bool PngStream::write_row(const std::uint8_t* packed_row)
{
    // A row beyond the height is refused without recording a failure, so end can still give the
    // file.
    if (png_ == nullptr || failure_ != ClipError::none || rows_written_ == height_) {
        return false;
    }
    if (setjmp(png_jmpbuf(png_))) {
        return false;
    }
    png_write_row(png_, packed_row);
    // Counted only after libpng has taken the row; a jump out of png_write_row skips this, and end
    // then finds the picture incomplete.
    ++rows_written_;
    return true;
}

std::optional<PngBytes> PngStream::end()
{
    // Too few rows also give no file, though failure may still be none. Each way out of this
    // function frees libpng's structures, so a second call finds png_ null and returns empty.
    if (png_ == nullptr || failure_ != ClipError::none || rows_written_ != height_) {
        destroy();
        return std::nullopt;
    }
    if (setjmp(png_jmpbuf(png_))) {
        destroy();
        return std::nullopt;
    }
    png_write_end(png_, info_);
    destroy();
    return std::move(bytes);
}

void PngStream::destroy()
{
    if (png_ != nullptr) {
        // info_ is still null when start failed between making the two structures.
        png_destroy_write_struct(&png_, info_ != nullptr ? &info_ : nullptr);
        png_ = nullptr;
        info_ = nullptr;
    }
}

bool fits_in_png(std::int64_t width, std::int64_t height)
{
    return width <= png_most_pixels_a_side && height <= png_most_pixels_a_side;
}

std::optional<PngBytes> encode_clip(const ClipPicture& picture, PixelSize pixel, PngStream& stream)
{
    if (picture.width <= 0 || picture.height <= 0 || pixel.wide < 1 || pixel.tall < 1) {
        stream.fail(ClipError::no_pixels);
        return std::nullopt;
    }
    // Multiplied in 64 bits, since the int product could overflow before it was tested. Past this
    // point both sides are at most 1000000 and the int products below are exact.
    if (!fits_in_png(std::int64_t{picture.width} * pixel.wide, std::int64_t{picture.height} * pixel.tall)) {
        stream.fail(ClipError::too_large);
        return std::nullopt;
    }
    const int width = picture.width * pixel.wide;
    PngFormat format;
    format.width = static_cast<png_uint_32>(width);
    format.height = static_cast<png_uint_32>(picture.height * pixel.tall);
    format.bit_depth = 1;
    format.colour_type = PNG_COLOR_TYPE_GRAY;  // bit 0 black, bit 1 white
    format.row_bytes = static_cast<std::size_t>((width + 7) / 8);

    std::vector<std::uint8_t> packed(format.row_bytes);
    if (!stream.start(format)) {
        return std::nullopt;
    }
    for (png_uint_32 y = 0; y < format.height; ++y) {
        // Each picture row is repeated pixel.tall times: with tall 3, rows 0 to 2 come from source
        // row 0 and row 3 from source row 1.
        const int source_y = static_cast<int>(y) / pixel.tall;
        if (pixel.wide == 1) {
            // White is a set bit: the row is the picture's row of ink bits turned over.
            const std::uint8_t* ink = picture.ink.data() + static_cast<std::ptrdiff_t>(source_y) * picture.row_bytes();
            for (std::size_t i = 0; i < format.row_bytes; ++i) {
                packed[i] = static_cast<std::uint8_t>(~ink[i]);
            }
        } else {
            // Begins all white and clears a bit for each ink pixel. With wide 2, x = 5 looks at
            // source pixel 2 and, if that is ink, clears 0x80 >> 5 = 0x04. Unused bits of the last
            // byte stay set.
            std::fill(packed.begin(), packed.end(), std::uint8_t{0xFF});
            for (int x = 0; x < width; ++x) {
                if (picture.is_ink(x / pixel.wide, source_y)) {
                    packed[static_cast<std::size_t>(x / 8)] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
                }
            }
        }
        if (!stream.write_row(packed.data())) {
            return std::nullopt;
        }
    }
    return stream.end();
}

}  // namespace

Outcome<PngBytes> encode_clip_png(const ClipPicture& picture, int scale)
{
    return encode_clip_png(picture, PixelSize{scale, scale});
}

Outcome<PngBytes> encode_clip_png(const ClipPicture& picture, PixelSize pixel)
{
    PngStream stream;
    std::optional<PngBytes> png = encode_clip(picture, pixel, stream);
    if (!png) {
        return clip_failure({}, stream.failure());
    }
    return std::move(*png);
}

ClipError encode_png(const ClipImage& clip, int scale, ByteSink& out)
{
    return encode_png(clip, PixelSize{scale, scale}, out);
}

ClipError encode_png(const ClipImage& clip, PixelSize pixel, ByteSink& out)
{
    // The file is finished in memory before out is touched, so a failed encoding puts nothing.
    const Outcome<PngBytes> png = encode_clip_png(picture_from_clip(clip), pixel);
    if (!png) {
        return png.failure().clip;
    }
    out.put_bytes(png->data(), png->size());
    return ClipError::none;
}

struct PalettePngWriter::Encoder {
    PngStream stream;
    int width = 0;
    int depth = 1;
    int per_byte = 8;
    std::vector<std::uint8_t> packed;
};

// A constructor returns no result, so every refusal is recorded in the stream; add_row then
// returns false and finish gives nothing.
PalettePngWriter::PalettePngWriter(int width, int height, const std::vector<PaletteColour>& palette)
    : encoder_(std::make_unique<Encoder>())
{
    Encoder& e = *encoder_;
    if (width <= 0 || height <= 0) {
        e.stream.fail(ClipError::no_pixels);
        return;
    }
    if (palette.empty() || palette.size() > 256) {
        e.stream.fail(ClipError::png_refused);
        return;
    }
    if (!fits_in_png(width, height)) {
        e.stream.fail(ClipError::too_large);
        return;
    }
    PngFormat format;
    for (const PaletteColour& c : palette) {
        format.palette.push_back(png_color{c.r, c.g, c.b});
    }
    // Doubling keeps to the depths PNG allows. Five colours go from 1 to 2 to 4 bits, as 4 entries
    // are too few and 16 are enough; per_byte is then 2.
    while ((std::size_t{1} << e.depth) < palette.size()) {
        e.depth *= 2;
    }
    e.width = width;
    e.per_byte = 8 / e.depth;
    format.width = static_cast<png_uint_32>(width);
    format.height = static_cast<png_uint_32>(height);
    format.bit_depth = e.depth;
    format.colour_type = PNG_COLOR_TYPE_PALETTE;
    // Rounded up to whole bytes: 5 pixels at 2 to a byte take 3 bytes.
    format.row_bytes = static_cast<std::size_t>((width + e.per_byte - 1) / e.per_byte);
    e.packed.assign(format.row_bytes, 0);
    // The result can be passed over because start records its failure in the stream, where add_row
    // looks first.
    e.stream.start(format);
}

PalettePngWriter::~PalettePngWriter() = default;

bool PalettePngWriter::add_row(const std::uint8_t* indexes)
{
    Encoder& e = *encoder_;
    if (e.stream.failure() != ClipError::none) {
        return false;
    }
    // The leftmost pixel in the highest bits of its byte; a last byte not filled is filled with 0.
    const std::size_t whole_bytes = static_cast<std::size_t>(e.width / e.per_byte);
    const std::uint8_t* index = indexes;
    for (std::size_t i = 0; i < whole_bytes; ++i) {
        unsigned byte = 0;
        for (int k = 0; k < e.per_byte; ++k) {
            // At 4 bits, indexes 1 and 2 make 0x12. Each index must fit in depth bits, or its high
            // bits run into the pixel on its left.
            byte = (byte << e.depth) | *index++;
        }
        e.packed[i] = static_cast<std::uint8_t>(byte);
    }
    if (whole_bytes < e.packed.size()) {
        unsigned byte = 0;
        for (int k = 0; k < e.per_byte; ++k) {
            // With 5 pixels at 4 bits, a last index of 7 gives 0x70. Only the pixels left over are
            // read, so the caller's row needs no more than width bytes.
            byte = (byte << e.depth) | (k < e.width % e.per_byte ? *index++ : 0U);
        }
        e.packed[whole_bytes] = static_cast<std::uint8_t>(byte);
    }
    return e.stream.write_row(e.packed.data());
}

std::optional<PngBytes> PalettePngWriter::finish()
{
    return encoder_->stream.end();
}

ClipError PalettePngWriter::failure() const
{
    return encoder_->stream.failure();
}

std::optional<PngBytes> encode_palette_png(int width, int height, const std::vector<PaletteColour>& palette,
                                           const PaletteRowSource& source)
{
    PalettePngWriter writer(width, height, palette);
    // Must come before the row buffer is made: a negative width would turn into a huge size there.
    if (writer.failure() != ClipError::none) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> indexes(static_cast<std::size_t>(width));
    for (int y = 0; y < height; ++y) {
        source(y, indexes.data());
        if (!writer.add_row(indexes.data())) {
            // The writer's destructor frees what libpng still holds when the picture is given up
            // halfway.
            return std::nullopt;
        }
    }
    return writer.finish();
}
