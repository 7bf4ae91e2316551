// Fuzz target: a clip library of any kind read clip by clip, each clip expanded and shown, twice over.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clip_image.h"
#include "clip_library.h"
#include "fuzz_support.h"
#include "pc.h"

namespace {

using fuzz::Bytes;

// Made once per process in LLVMFuzzerInitialize and used again for each input, whose write_library
// call first clears away the files of the input before.
std::string folder;

// Fills the image buffer behind a clip: a pixel value of 1, which expansion never writes.
constexpr std::uint8_t stale_image_byte = 0x55;
// Counted in bytes of four pixels: a row of 11 bitmap bytes becomes 22 image bytes, so it starts
// 11 columns to the left of 40, at 29.
constexpr int screen_centre_column = 40;
// Also the size of row_bits below, so check_geometry must have passed before data_row_bytes bounds
// an index into that array.
constexpr int largest_data_row = 12;
constexpr int bits_per_byte = 8;

// What one clip gave: enough to see that a second pass over the library gives the same.
struct ClipRecord {
    std::string name;
    ClipGeometry geometry{};
    ClipRead outcome = ClipRead::ok;
    // A copy, as the next clip and the second pass use the same image buffer. It stays empty when
    // the name or the head could not be read.
    Bytes image;

    bool operator==(const ClipRecord& other) const
    {
        return name == other.name && geometry.data_row_bytes == other.geometry.data_row_bytes &&
               geometry.rows == other.geometry.rows && geometry.image_row_bytes == other.geometry.image_row_bytes &&
               geometry.screen_column == other.geometry.screen_column && outcome == other.outcome &&
               image == other.image;
    }
};

// A negative count becomes 0 here; cast straight to size_t it would turn into a huge size. A clip
// of 52 rows of 22 bytes gives 1144.
std::size_t clip_bytes(const ClipGeometry& g)
{
    return static_cast<std::size_t>(std::max(0, int{g.rows})) * static_cast<std::size_t>(std::max(0, int{g.image_row_bytes}));
}

// Relies on how read_library_once filled the buffer: 0x7F behind the name's 17 bytes shows an
// overrun, and since those bytes held 'Q', the NUL at index 16 must come from the read itself.
void check_name(const char (&name)[clip_name_size + 1])
{
    FUZZ_CHECK(name[clip_name_size] == '\x7F', "the name ran past its 17 bytes");
    FUZZ_CHECK(name[name_record_size] == '\0', "the clip name is not ended after 16 characters");
    // The record's last byte that is not NUL, after position 0, is no blank: trailing blanks and NULs
    // are cut (a blank before a NUL inside the name stays, as the name ends at that NUL anyway).
    std::size_t last = name_record_size - 1;
    // "AB" with one blank and then NULs stops at index 2, the blank, and fails. A name of nothing
    // but NULs stops at index 0, which is let through.
    while (last > 0 && name[last] == '\0') {
        --last;
    }
    FUZZ_CHECK(last == 0 || name[last] != ' ', "a trailing blank was left on the name");
}

void check_geometry()
{
    const ClipGeometry& g = clip_geometry;
    FUZZ_CHECK(g.data_row_bytes >= 1 && g.data_row_bytes <= largest_data_row, "data row bytes outside 1 to 12");
    FUZZ_CHECK(g.rows >= 0 && g.rows <= 127, "rows outside 0 to 127");
    FUZZ_CHECK(g.image_row_bytes >= 0 && g.image_row_bytes <= 31, "image row bytes outside 0 to 31");
    FUZZ_CHECK(g.screen_column == screen_centre_column - g.data_row_bytes, "the clip is not centred");
    // 88 pixels are 11 bitmap bytes of 8 pixels or 22 image bytes of 4, and 40 - 11 gives column
    // 29. An SHP clip brings its own size, so for it the ranges above are what can be checked.
    if (library_kind != LibraryKind::SHP) {
        FUZZ_CHECK(g.data_row_bytes == 11 && g.rows == 52 && g.image_row_bytes == 22 && g.screen_column == 29,
                   "a POG or DAT clip that is not 88 x 52");
    }
}

// The image row just expanded: each pixel is ink where its bitmap bit is set, background where it is
// clear or where the bitmap row has no bit for it.
void check_expanded_row(const std::uint8_t* row_bits, std::size_t row_start)
{
    const int width_pixels = clip_geometry.image_row_bytes * pixels_per_byte;
    const int bitmap_pixels = clip_geometry.data_row_bytes * bits_per_byte;
    for (int x = 0; x < width_pixels; ++x) {
        const std::size_t at = row_start + static_cast<std::size_t>(x / pixels_per_byte);
        // The leftmost pixel sits in the top two bits: x = 5 is in byte 1, shifted right by 4.
        const int pixel = image_buffer[at] >> (6 - 2 * (x % pixels_per_byte)) & 3;
        int expected = pixel_background;
        // The range test must come first: it keeps x / 8 inside the bitmap row when the image row
        // is the wider of the two.
        if (x < bitmap_pixels && (row_bits[x / bits_per_byte] >> (7 - x % bits_per_byte) & 1) != 0) {
            expected = pixel_ink;
        }
        FUZZ_CHECK(pixel == expected, "image pixel " + std::to_string(x) + " does not match its bitmap bit");
    }
}

// After a clip (whole or cut short): the image buffer changed only within the clip's bytes, and the
// screen only within the clip's rectangle, whose rows show the image rows.
void check_clip(const Bytes& image_before, const std::array<std::uint8_t, frame_buffer_size>& frame_before,
                int rows_shown)
{
    const std::size_t used = clip_bytes(clip_geometry);
    FUZZ_CHECK(used <= image_buffer_size, "the clip does not fit the image buffer");
    // Compared with the copy and not with the 0x55 fill, since an earlier, larger clip may have
    // left its own bytes here.
    FUZZ_CHECK(std::equal(image_buffer + used, image_buffer + image_buffer_size, image_before.begin() + static_cast<std::ptrdiff_t>(used)),
               "the image buffer changed behind the clip");
    // Takes in rows that were not read because the clip was cut short: they must hold what
    // clear_image_for_clip left, and a leftover 0x55, four pixels of 1, fails.
    for (std::size_t i = 0; i < used; ++i) {
        for (int p = 0; p < pixels_per_byte; ++p) {
            const int pixel = image_buffer[i] >> (2 * p) & 3;
            FUZZ_CHECK(pixel == pixel_ink || pixel == pixel_background, "a clip pixel other than ink or background");
        }
    }

    const int first_column = clip_geometry.screen_column;
    const int last_column = first_column + clip_geometry.image_row_bytes;  // one past
    for (int y = 0; y < screen_height; ++y) {
        const int r = y - clip_first_raster;
        // r is negative above the clip. For a clip cut short at its fourth row, rows 0 to 2 must
        // show, and the rest of its rectangle counts as outside and must be unchanged.
        const bool row_shown = r >= 0 && r < rows_shown;
        for (int column = 0; column < static_cast<int>(raster_bytes); ++column) {
            const std::size_t at = raster_offset(y) + static_cast<std::size_t>(column);
            if (row_shown && column >= first_column && column < last_column) {
                const std::size_t source = static_cast<std::size_t>(r) * static_cast<std::size_t>(clip_geometry.image_row_bytes) +
                                           static_cast<std::size_t>(column - first_column);
                FUZZ_CHECK(frame_buffer[at] == image_buffer[source],
                           "raster " + std::to_string(y) + " does not show its image row");
            } else {
                FUZZ_CHECK(frame_buffer[at] == frame_before[at],
                           "the screen changed outside the clip at raster " + std::to_string(y));
            }
        }
    }
}

// Reads up to and including the first outcome that is not ok, so the result holds at least one
// record, and the last one tells how the reading stopped.
std::vector<ClipRecord> read_library_once(const LibraryNames& names)
{
    // write_library makes both files whatever the input holds, so even an input of no bytes must
    // open.
    FUZZ_CHECK(open_clip_library(names) == LibraryOpen::open, "the library did not open");
    std::vector<ClipRecord> clips;
    for (;;) {
        ClipRecord clip;
        char name[clip_name_size + 1];
        std::memset(name, 'Q', sizeof name);
        name[clip_name_size] = '\x7F';
        clip.outcome = read_clip_name(name);
        if (clip.outcome == ClipRead::ok) {
            check_name(name);
            clip.name = name;
            clip.outcome = read_clip_head();
        }
        if (clip.outcome == ClipRead::ok) {
            check_geometry();
            clip.geometry = clip_geometry;
            // Both copies are taken before clear_image_for_clip, the first step after the head
            // that may change the image, so check_clip can tell this clip's changes from older
            // contents.
            const Bytes image_before(image_buffer, image_buffer + image_buffer_size);
            const std::array<std::uint8_t, frame_buffer_size> frame_before = frame_buffer;
            clear_image_for_clip();
            int rows_shown = 0;
            for (std::int16_t r = 0; r < clip_geometry.rows; ++r) {
                if ((clip.outcome = read_clip_row()) != ClipRead::ok) {
                    break;
                }
                std::uint8_t row_bits[largest_data_row];
                std::memcpy(row_bits, data_row_buffer, sizeof row_bits);
                // Read before the expansion moves it on: row 2 of a clip with 22 image bytes a row
                // must start at 44.
                const std::size_t row_start = image_write_position;
                FUZZ_CHECK(row_start == static_cast<std::size_t>(r) * static_cast<std::size_t>(clip_geometry.image_row_bytes),
                           "row " + std::to_string(r) + " does not start after the row before it");
                expand_clip_row();
                check_expanded_row(row_bits, row_start);
                show_image_row(r);
                ++rows_shown;
            }
            // The tail lies behind the last row, so it is read when no row failed; a clip of 0
            // rows goes straight to it.
            if (clip.outcome == ClipRead::ok) {
                clip.outcome = read_clip_tail();
            }
            check_clip(image_before, frame_before, rows_shown);
            clip.image.assign(image_buffer, image_buffer + clip_bytes(clip_geometry));
        }
        if (clip.outcome == ClipRead::damaged) {
            FUZZ_CHECK(library_damage()[0] != '\0', "damage without a word of what it was");
        }
        const bool ended = clip.outcome != ClipRead::ok;
        clips.push_back(std::move(clip));
        if (ended) {
            break;
        }
    }
    close_clip_library();
    return clips;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    folder = fuzz::make_scratch_folder("fuzz_library");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::LibraryInput library = fuzz::split_library_input(data, size);
    fuzz::write_library(folder, library);
    const int handles_before = fuzz::open_handle_count();

    LibraryNames names{};
    // The extension does not tell the kind here: it is cut off, and write_library has left the
    // files of one kind alone to be found.
    FUZZ_CHECK(form_library_names((folder + "/L.DAT").c_str(), names), "the library names could not be formed");
    // An earlier input may have left another geometry in this global, and a result must depend on
    // its own input alone.
    clip_geometry = standard_clip_geometry;
    FUZZ_CHECK(obtain_image_buffer(), "no image buffer");
    std::fill_n(image_buffer, image_buffer_size, stale_image_byte);

    // The library starts over at its end: the second pass must give exactly what the first gave.
    const std::vector<ClipRecord> first = read_library_once(names);
    const ClipGeometry after_first = clip_geometry;
    const std::vector<ClipRecord> second = read_library_once(names);
    FUZZ_CHECK(first == second, "the library read differently after starting over");
    FUZZ_CHECK(after_first.rows == clip_geometry.rows, "the geometry at the end differs between the passes");

    release_image_buffer();
    FUZZ_CHECK(image_buffer == nullptr, "the image buffer was not released");
    FUZZ_CHECK(fuzz::open_handle_count() == handles_before, "a library file was left open");
    return 0;
}
