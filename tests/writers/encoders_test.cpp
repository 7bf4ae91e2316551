// The clip library on bytes in memory: each encoder against the writers' golden files, the sizes it
// refuses, the PNG file decoded again, and the one reader over libraries held in memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../pcdisplay/png_reader.h"
#include "bsv_encoder.h"
#include "clip.h"
#include "clip_reader.h"
#include "library_encoder.h"
#include "pcx_encoder.h"
#include "pic_encoder.h"
#include "png_encoder.h"
#include "test_library.h"
#include "writer_test_clips.h"

namespace {

using test_support::Bytes;
using writer_tests::TestClip;

// A test clip's image rows, kept for as long as the encoders look at them.
struct HeldImage {
    // image points into bytes, so a HeldImage must stay alive for as long as its view is used. A
    // copy would not do: its image would still point at the rows of the HeldImage it was copied
    // from.
    Bytes bytes;
    ClipImage image;

    explicit HeldImage(const TestClip& clip) : bytes(writer_tests::image_of(clip))
    {
        image = ClipImage{bytes.data(), clip.rows, clip.row_bytes()};
    }
};

using Encode = ClipError (*)(const ClipImage&, ByteSink&);

// encode_pic takes the form as a further argument, so these two fix it and fit the Encode pointer
// type; the tables below can then list them beside encode_pcx and encode_bsv.
ClipError encode_c_pic(const ClipImage& clip, ByteSink& out) { return encode_pic(clip, PicForm::c, out); }
ClipError encode_basic_pic(const ClipImage& clip, ByteSink& out) { return encode_pic(clip, PicForm::basic, out); }

TEST(Encoders, PutTheBytesOfTheWritersGoldenFiles)
{
    const struct {
        const char* golden;
        const TestClip& clip;
        Encode encode;
    } cases[] = {
        {"lopsided_c.pic", writer_tests::lopsided_clip(), encode_c_pic},
        {"lopsided_basic.pic", writer_tests::lopsided_clip(), encode_basic_pic},
        {"lopsided.pcx", writer_tests::lopsided_clip(), encode_pcx},
        {"wide.pcx", writer_tests::wide_clip(), encode_pcx},
        {"lopsided.bsv", writer_tests::lopsided_clip(), encode_bsv},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.golden);
        // held is a named local because the encoder gets only a view of its rows. The sink is new
        // for each case, so its bytes are one whole file to set against the golden one;
        // compare_with_golden gives nullopt when they agree.
        const HeldImage held(c.clip);
        ByteSink sink;
        EXPECT_EQ(c.encode(held.image, sink), ClipError::none);
        EXPECT_FALSE(sink.failed());
        EXPECT_EQ(test_support::compare_with_golden(sink.bytes(), writer_tests::golden(c.golden)), std::nullopt);
    }
}

TEST(Encoders, ReadNoImageByteBeyondTheClipsRows)
{
    // The same clip followed by other bytes gives the same file: nothing past rows x row bytes is read.
    const TestClip& clip = writer_tests::lopsided_clip();
    const HeldImage held(clip);
    Bytes padded = held.bytes;
    // resize keeps the clip's own bytes and adds beyond_clip_byte up to the full buffer size. Both
    // views have the same rows and row bytes, so an encoder that let a later byte into its file
    // would make the two outputs differ.
    padded.resize(image_buffer_size, writer_tests::beyond_clip_byte);
    const ClipImage in_buffer{padded.data(), clip.rows, clip.row_bytes()};
    for (const Encode encode : {encode_c_pic, encode_basic_pic, encode_pcx, encode_bsv}) {
        ByteSink alone;
        ByteSink followed;
        encode(held.image, alone);
        encode(in_buffer, followed);
        EXPECT_EQ(alone.bytes(), followed.bytes());
    }
}

TEST(Encoders, RefuseSizesNoClipCanHaveAndPutNothing)
{
    // An image holds at most 16,384 bytes, 128 x 128. Three cases go just past that: 129 x 128 is
    // 16,512, 205 x 80 is 16,400, and 16385 x 1 is one byte over. A row of 4096 bytes fits the
    // buffer, but makes a picture 32,768 bits wide, one more than a signed 16-bit width holds.
    const Bytes image(image_buffer_size + 1, 0xFF);
    const struct {
        const char* what;
        Encode encode;
        const std::uint8_t* bytes;
        int rows;
        int row_bytes;
    } cases[] = {
        {"picture without an image", encode_c_pic, nullptr, 52, 22},
        {"picture of negative rows", encode_basic_pic, image.data(), -1, 22},
        {"picture of negative row bytes", encode_c_pic, image.data(), 1, -1},
        {"picture wider than its width field", encode_c_pic, image.data(), 1, 4096},
        {"picture larger than an image", encode_basic_pic, image.data(), 129, 128},
        {"PCX without an image", encode_pcx, nullptr, 52, 22},
        {"PCX row of no byte", encode_pcx, image.data(), 52, 0},
        {"PCX row longer than 80 bytes", encode_pcx, image.data(), 1, 81},
        {"PCX larger than an image", encode_pcx, image.data(), 205, 80},
        {"text screen without an image", encode_bsv, nullptr, 52, 22},
        {"text screen of negative rows", encode_bsv, image.data(), -2, 22},
        {"text screen larger than an image", encode_bsv, image.data(), 16385, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteSink sink;
        EXPECT_EQ(c.encode(ClipImage{c.bytes, c.rows, c.row_bytes}, sink), ClipError::size_of_no_clip);
        EXPECT_TRUE(sink.bytes().empty());
    }
}

TEST(Encoders, TheLargestSizesThatFitAreTaken)
{
    const Bytes image(image_buffer_size, 0xFF);
    ByteSink pic;
    // 128 rows of 128 bytes fill the image buffer exactly, and the file adds 4 bytes for the width
    // and height words.
    EXPECT_EQ(encode_pic(ClipImage{image.data(), 128, 128}, PicForm::c, pic), ClipError::none);
    EXPECT_EQ(pic.bytes().size(), 4u + image_buffer_size);
    ByteSink pcx;
    // At 80 bytes a row, 204 rows are 16,320 bytes and fit; one more row would make 16,400.
    EXPECT_EQ(encode_pcx(ClipImage{image.data(), 204, 80}, pcx), ClipError::none);
    EXPECT_EQ(pcx.bytes().size(), 128u + 204u * 4u);  // 80 bytes of 0xFF: runs of 63 and 17, two bytes each
}

TEST(PngEncoder, TheFileDecodesToTheClipsInkEnlarged)
{
    const TestClip& clip = writer_tests::lopsided_clip();
    const HeldImage held(clip);
    for (const int scale : {1, 3}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ByteSink sink;
        ASSERT_EQ(encode_png(held.image, scale, sink), ClipError::none);
        const std::optional<png_reader::Picture> picture = png_reader::decode(sink.bytes());
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->width, clip.width * scale);
        EXPECT_EQ(picture->height, clip.rows * scale);
        EXPECT_EQ(picture->bit_depth, 1);
        int wrong = 0;
        for (int y = 0; y < picture->height; ++y) {
            for (int x = 0; x < picture->width; ++x) {
                // The decoder gives three bytes a pixel, in rows without gaps, and the first of
                // them is enough to tell black from white. Dividing by the scale finds the clip
                // pixel: at scale 3, picture columns 3 to 5 all answer to clip column 1.
                const std::size_t at = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->width) + x);
                const bool black = picture->rgb[at] == 0;
                wrong += black != clip.ink_at(x / scale, y / scale) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(PngEncoder, AClipWithoutPixelsIsRefusedAndPutsNothing)
{
    // The 64 bytes are more than the 8 x 4 = 32 that the last case describes, so it is the zero in
    // the rows, width or scale that brings no_pixels, not a short image.
    const Bytes image(64, 0x00);
    const struct {
        const char* what;
        int rows;
        int row_bytes;
        int scale;
    } cases[] = {{"no rows", 0, 4, 1}, {"no width", 8, 0, 1}, {"scale 0", 8, 4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteSink sink;
        EXPECT_EQ(encode_png(ClipImage{image.data(), c.rows, c.row_bytes}, c.scale, sink), ClipError::no_pixels);
        EXPECT_TRUE(sink.bytes().empty());
    }
}

// ---- The one reader, over files in memory ------------------------------------------------------

struct MemoryFile {
    // The stream from open reads these bytes in place, so a MemoryFile has to outlive the reader
    // that was given it. Declared ahead of the reader, as in the tests below, it is destroyed
    // after it.
    Bytes bytes;
    std::FILE* open()
    {
        // An empty file still needs a byte of buffer to open; it reads as empty all the same.
        return fmemopen(bytes.empty() ? static_cast<void*>(&spare) : bytes.data(), bytes.size(), "rb");
    }
    std::uint8_t spare = 0;
};

// The image the reader must build of a bitmap clip: each set bit an ink pixel 0, the rest 3, the row
// filled out with background to image_row_bytes.
Bytes expected_image(const test_library::Clip& clip, int image_row_bytes)
{
    Bytes image;
    for (int y = 0; y < clip.rows; ++y) {
        for (int b = 0; b < image_row_bytes; ++b) {
            int byte = 0;
            for (int p = 0; p < 4; ++p) {
                const int x = 4 * b + p;
                // The first of the four pixels ends up in the top two bits: data bits 1010 become
                // 00 11 00 11, which is 0x33. The comparison of x comes first, so ink is not asked
                // about a column outside the clip.
                byte = (byte << 2) | (x < 8 * clip.row_bytes && clip.ink(x, y) ? 0 : 3);
            }
            image.push_back(static_cast<std::uint8_t>(byte));
        }
    }
    return image;
}

TEST(ClipReader, ReadsEachKindOfLibraryClipByClipToItsEnd)
{
    const test_library::Clip first = test_library::lopsided_clip(3);
    const test_library::Clip second = test_library::lopsided_clip(9);
    const test_library::Clip narrow = test_library::lopsided_clip(2, 5, 7);
    const struct {
        const char* what;
        LibraryKind kind;
        Bytes data;
        std::vector<test_library::Clip> clips;
    } cases[] = {
        {"DAT", LibraryKind::DAT, test_library::dat_file({first, second}), {first, second}},
        {"POG", LibraryKind::POG, test_library::pog_file({first, second}), {first, second}},
        {"SHP", LibraryKind::SHP, test_library::shp_file({narrow, first}), {narrow, first}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile data{c.data};
        MemoryFile names{test_library::name_file({"CAT", "BIG DOG"})};
        ClipReader reader;
        reader.start(data.open(), names.open(), c.kind);
        // One Clip takes all the reads of a library, so each read must replace the name, geometry
        // and image of the one before. The SHP case goes from 5 row bytes and 7 rows to 11 and 52,
        // where leftovers of the small clip would show.
        Clip clip;
        for (std::size_t i = 0; i < c.clips.size(); ++i) {
            SCOPED_TRACE("clip " + std::to_string(i + 1));
            ASSERT_EQ(reader.read_clip(clip), ClipRead::ok) << reader.damage();
            EXPECT_EQ(clip.name, i == 0 ? "CAT" : "BIG DOG");
            const int image_row_bytes = 2 * c.clips[i].row_bytes;
            EXPECT_EQ(clip.geometry.rows, c.clips[i].rows);
            EXPECT_EQ(clip.geometry.data_row_bytes, c.clips[i].row_bytes);
            EXPECT_EQ(clip.geometry.image_row_bytes, image_row_bytes);
            EXPECT_EQ(clip.image, expected_image(c.clips[i], image_row_bytes));
            EXPECT_EQ(clip.image_view().pixel(0, 0), pixel_ink);  // the full top row
        }
        // After the last clip the reader must tell a proper end from damage: read_clip gives end,
        // and the error stays none.
        EXPECT_EQ(reader.read_clip(clip), ClipRead::end);
        EXPECT_EQ(reader.error(), ClipError::none);
    }
}

TEST(ClipReader, DamageGivesTheErrorAndItsWholeReason)
{
    const test_library::Clip clip = test_library::lopsided_clip(4);
    Bytes cut = test_library::dat_file({clip});
    // Five bytes short, the file still holds the start of its one clip, so this is a clip cut off
    // and not an end between clips.
    cut.resize(cut.size() - 5);
    // 104 is 8 x 13, so the head agrees with itself, and the reason names the row bytes alone: 13
    // where 12 is the most.
    Bytes bad_head = test_library::shp_record(13, 2, 104, 1);
    Bytes cut_head{0x03, 0x02};
    const struct {
        const char* what;
        LibraryKind kind;
        Bytes data;
        ClipError error;
        const char* damage;
    } cases[] = {
        {"a DAT clip cut short", LibraryKind::DAT, cut, ClipError::record_cut_short, "the data file ends inside a clip"},
        {"13 data row bytes", LibraryKind::SHP, bad_head, ClipError::head_row_bytes,
         "a clip record head that cannot be a clip: data row bytes 13 (1 to 12 fit)"},
        {"a head cut short", LibraryKind::SHP, cut_head, ClipError::head_cut_short,
         "the data file ends inside a clip record head"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile data{c.data};
        MemoryFile names{test_library::name_file({"CAT"})};
        ClipReader reader;
        reader.start(data.open(), names.open(), c.kind);
        Clip read;
        EXPECT_EQ(reader.read_clip(read), ClipRead::damaged);
        EXPECT_EQ(reader.error(), c.error);
        EXPECT_EQ(reader.damage(), c.damage);
    }
}

TEST(ClipReader, AClipOfNoRowsIsAClipThatTheEncodersTake)
{
    // An SHP record may hold no rows: its PCX file is the header alone, as ARTSPLIT writes it.
    MemoryFile data{test_library::shp_record(4, 0, 32, 1)};
    MemoryFile names{test_library::name_file({"EMPTY"})};
    ClipReader reader;
    reader.start(data.open(), names.open(), LibraryKind::SHP);
    Clip clip;
    ASSERT_EQ(reader.read_clip(clip), ClipRead::ok) << reader.damage();
    EXPECT_EQ(clip.geometry.rows, 0);
    EXPECT_TRUE(clip.image.empty());
    ByteSink pcx;
    // With no rows there is nothing to encode after the header, and that counts as success. A PNG
    // image cannot have a height of zero, so encode_png refuses the same clip that encode_pcx
    // takes.
    EXPECT_EQ(encode_pcx(clip.image_view(), pcx), ClipError::none);
    EXPECT_EQ(pcx.bytes().size(), pcx_header_size);
    ByteSink png;
    EXPECT_EQ(encode_png(clip.image_view(), 1, png), ClipError::no_pixels);
}

// ---- Writing a library --------------------------------------------------------------------------

LibraryClip library_clip(const std::string& name, const test_library::Clip& clip, char pad = '\0')
{
    LibraryClip out;
    out.name = name;
    // A LibraryClip gives its width in pixels, a test clip in bytes of eight one-bit pixels: 11
    // bytes are 88 pixels.
    out.width = 8 * clip.row_bytes;
    out.rows = clip.rows;
    out.bits = clip.bits;
    out.name_pad = pad;
    return out;
}

TEST(LibraryEncoder, EachKindReadsBackAsTheClipsItWasGiven)
{
    const test_library::Clip standard = test_library::lopsided_clip(3);
    const test_library::Clip other = test_library::lopsided_clip(9);
    // One byte by one row and 12 bytes by most_shp_rows are the two ends of what an SHP record
    // takes; DAT and POG get standard clips, the one size they hold.
    const test_library::Clip smallest = test_library::lopsided_clip(1, 1, 1);
    const test_library::Clip largest = test_library::lopsided_clip(5, 12, most_shp_rows);
    const struct {
        LibraryKind kind;
        std::vector<test_library::Clip> clips;
    } cases[] = {
        {LibraryKind::DAT, {standard, other}},
        {LibraryKind::POG, {standard, other}},
        {LibraryKind::SHP, {smallest, standard, largest}},
    };
    // Names as libraries hold them: a slash, an ampersand, a dot, blanks, the whole record.
    const std::vector<std::string> names{"BIG DOG/CAT", "a.b & c", "SIXTEEN LETTERS!"};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        std::vector<LibraryClip> clips;
        for (std::size_t i = 0; i < c.clips.size(); ++i) {
            // The pad alternates between zero bytes and blanks, and the reader has to drop both to
            // give the bare name back. The third name has 16 characters and leaves no room for a
            // pad, so its end must be found without one.
            clips.push_back(library_clip(names[i], c.clips[i], i % 2 == 0 ? '\0' : ' '));
        }
        ByteSink data;
        ByteSink name_file;
        ASSERT_EQ(encode_library(c.kind, clips, data, name_file), ClipError::none);
        EXPECT_EQ(name_file.bytes().size(), name_record_size * clips.size());

        MemoryFile data_file{data.bytes()};
        MemoryFile names_file{name_file.bytes()};
        ClipReader reader;
        reader.start(data_file.open(), names_file.open(), c.kind);
        Clip clip;
        for (std::size_t i = 0; i < c.clips.size(); ++i) {
            SCOPED_TRACE("clip " + std::to_string(i + 1));
            ASSERT_EQ(reader.read_clip(clip), ClipRead::ok) << reader.damage();
            EXPECT_EQ(clip.name, names[i]);
            EXPECT_EQ(clip.geometry.rows, c.clips[i].rows);
            EXPECT_EQ(clip.geometry.data_row_bytes, c.clips[i].row_bytes);
            EXPECT_EQ(clip.image, expected_image(c.clips[i], 2 * c.clips[i].row_bytes));
        }
        // An SHP file may go on after its last record with filling up to a multiple of 128 bytes,
        // and the reader must take that as the end and not as one more record head.
        EXPECT_EQ(reader.read_clip(clip), ClipRead::end) << reader.damage();
        if (c.kind == LibraryKind::SHP) {
            EXPECT_EQ(data.bytes().size() % 128, 0u);  // padded as on a disk
        }
    }
}

TEST(LibraryEncoder, WritesWhatOtherReadersLookFor)
{
    const test_library::Clip clip = test_library::lopsided_clip(4);
    std::vector<LibraryClip> clips(3, library_clip("ONE", clip));
    ByteSink data;
    ByteSink names;
    // A POG head holds the number of clips at offset 8, low byte first.
    ASSERT_EQ(encode_library(LibraryKind::POG, clips, data, names), ClipError::none);
    ASSERT_EQ(data.bytes().size(), pog_head_size + 3 * clip.bits.size());
    EXPECT_EQ(data.bytes()[8], 3);
    EXPECT_EQ(data.bytes()[9], 0);
    // A full-size SHP record head is 11, 52, 88, 0.
    ByteSink shp;
    ByteSink shp_names;
    ASSERT_EQ(encode_library(LibraryKind::SHP, clips, shp, shp_names), ClipError::none);
    // These are 11 row bytes, 52 rows and the width in pixels, 8 x 11 = 88. They are the first
    // bytes of the file, so an SHP library has no head of its own ahead of its records, unlike
    // POG.
    EXPECT_EQ(Bytes(shp.bytes().begin(), shp.bytes().begin() + 4), (Bytes{11, 52, 88, 0}));
}

TEST(LibraryEncoder, RefusesWhatTheLibraryCannotHoldAndPutsNothing)
{
    const test_library::Clip standard = test_library::lopsided_clip(2);
    auto sized = [](int width, int rows) {
        LibraryClip clip;
        clip.name = "X";
        clip.width = width;
        clip.rows = rows;
        // The bits match the size asked for, so that the size itself is what gets refused: 80 x 52
        // comes with 10 x 52 = 520 bytes. The max calls keep a negative size from turning into a
        // huge count in the cast to size_t.
        clip.bits.assign(static_cast<std::size_t>(std::max(width / 8, 0) * std::max(rows, 0)), 0x81);
        return clip;
    };
    LibraryClip long_name = library_clip("SEVENTEEN LETTERS", standard);
    LibraryClip short_bits = library_clip("SHORT", standard);
    // The size is one that SHP takes, but bits is now one byte short of rows x row bytes, so the
    // encoder has to compare the two before it copies the rows.
    short_bits.bits.pop_back();
    const struct {
        const char* what;
        LibraryKind kind;
        std::vector<LibraryClip> clips;
        ClipError error;
    } cases[] = {
        {"DAT clip 80 wide", LibraryKind::DAT, {library_clip("OK", standard), sized(80, 52)}, ClipError::clip_not_standard},
        {"POG clip 53 rows", LibraryKind::POG, {sized(88, 53)}, ClipError::clip_not_standard},
        {"SHP 104 wide", LibraryKind::SHP, {sized(104, 10)}, ClipError::record_too_large},
        {"SHP 128 rows", LibraryKind::SHP, {sized(16, 128)}, ClipError::record_too_large},
        {"SHP no rows", LibraryKind::SHP, {sized(16, 0)}, ClipError::record_too_large},
        {"SHP 12 wide", LibraryKind::SHP, {sized(12, 3)}, ClipError::record_too_large},
        {"name of 17", LibraryKind::DAT, {long_name}, ClipError::name_too_long},
        {"rows cut short", LibraryKind::SHP, {short_bits}, ClipError::size_of_no_clip},
        {"POG of 65,536", LibraryKind::POG, std::vector<LibraryClip>(most_pog_clips + 1, library_clip("A", standard)),
         ClipError::too_many_clips},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteSink data;
        ByteSink names;
        // The whole list must pass before anything is put: in the first case a good clip comes
        // ahead of the bad one, and still neither sink may hold a byte. The POG limit comes from
        // the two-byte count in its head, where 65,536 would be stored as 0.
        EXPECT_EQ(encode_library(c.kind, c.clips, data, names), c.error);
        EXPECT_TRUE(data.bytes().empty());
        EXPECT_TRUE(names.bytes().empty());
    }
}

}  // namespace
