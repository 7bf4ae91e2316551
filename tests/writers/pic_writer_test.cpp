// The picture file writer: both forms byte for byte, the form letter, replacing files and bad sizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "writer_test_clips.h"
#include "writers.h"

namespace {

using test_support::Bytes;
using test_support::read_file;
using writer_tests::lopsided_clip;

// These tests write pictures from the shared image buffer and compare the files byte for byte. The
// C form is two 16-bit fields, the width in bits and the rows, followed by the image bytes; the
// basic form puts a 7-byte header before that and 0x1A after it. Each test lays bytes in the
// buffer, calls write_pic_file on a scratch path and reads the file back. Expected image bytes
// come from the buffer itself or from literals, with golden files as a second check.
class PicWriter : public writer_tests::ImageBufferTest {
protected:
    std::string path(const std::string& leaf) const { return (scratch / leaf).string(); }

    // Reads the test's buffer rather than the clip, so it also covers sizes larger than the clip
    // that was laid. The size must not exceed the buffer.
    Bytes image_bytes(std::size_t size) const { return Bytes(test_image.begin(), test_image.begin() + static_cast<long>(size)); }
};

TEST_F(PicWriter, CFormOfTheStandardClipIsItsSizesThenItsImageBytes)
{
    lay(lopsided_clip());
    const std::string file = path("CLIP.PIC");
    ASSERT_EQ(write_pic_file(file.c_str(), 52, 22, 'C'), 0);

    const Bytes bytes = read_file(file);
    // Four bytes of sizes plus 52 * 22 = 1144 image bytes.
    ASSERT_EQ(bytes.size(), 1148u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{0xB0, 0x00, 0x34, 0x00}));  // 176 bits, 52 rows
    EXPECT_EQ(Bytes(bytes.begin() + 4, bytes.end()), image_bytes(1144));
    EXPECT_EQ(test_support::compare_with_golden(bytes, writer_tests::golden("lopsided_c.pic")), std::nullopt);
}

TEST_F(PicWriter, BasicFormWrapsTheCFormInABsaveHeaderAndAnEndOfFileByte)
{
    lay(lopsided_clip());
    const std::string file = path("CLIP.PIC");
    ASSERT_EQ(write_pic_file(file.c_str(), 52, 22, 'B'), 0);

    const Bytes bytes = read_file(file);
    // 7 + 1148 + 1 bytes. The length in the header counts only the C form inside, 1148 = 0x047C,
    // and leaves out the header itself and the closing 0x1A.
    ASSERT_EQ(bytes.size(), 1156u);
    // marker, segment B800, offset 0, length 1148, then the C form's width 176 and height 52
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 11),
              (Bytes{0xFD, 0x00, 0xB8, 0x00, 0x00, 0x7C, 0x04, 0xB0, 0x00, 0x34, 0x00}));
    EXPECT_EQ(Bytes(bytes.begin() + 11, bytes.end() - 1), image_bytes(1144));
    EXPECT_EQ(bytes.back(), 0x1A);
    EXPECT_EQ(test_support::compare_with_golden(bytes, writer_tests::golden("lopsided_basic.pic")), std::nullopt);
}

// Every other letter tried, lower-case 'c' and the null character included, falls back to the
// basic form instead of being refused.
TEST_F(PicWriter, OnlyTheCapitalCSelectsTheCForm)
{
    lay(lopsided_clip());
    const struct {
        char form;
        std::size_t size;
    } cases[] = {{'C', 1148}, {'B', 1156}, {'c', 1156}, {'b', 1156}, {'P', 1156}, {'\0', 1156}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("form ") + std::to_string(int(c.form)));
        const std::string file = path("FORM.PIC");
        ASSERT_EQ(write_pic_file(file.c_str(), 52, 22, c.form), 0);
        const Bytes bytes = read_file(file);
        EXPECT_EQ(bytes.size(), c.size);
        // The first byte tells the forms apart here: 0xB0 is the low byte of the width 176, and
        // 0xFD is the basic form's marker.
        EXPECT_EQ(bytes.front(), c.size == 1148 ? 0xB0 : 0xFD);
    }
}

TEST_F(PicWriter, OtherSizesGiveTheirOwnFieldsAndLengths)
{
    lay(lopsided_clip());
    const struct {
        std::int16_t rows, row_bytes;
        Bytes c_head;      // width in bits, rows
        // The length is rows * row bytes + 4: 3 * 5 + 4 = 19 (0x13), and 128 * 128 + 4 = 16388
        // (0x4004). That largest picture reaches past the 1144 bytes of the clip into the fill set
        // by SetUp.
        Bytes basic_head;  // marker, segment, offset, length
    } cases[] = {
        {3, 5, {0x28, 0x00, 0x03, 0x00}, {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x13, 0x00}},
        {1, 31, {0xF8, 0x00, 0x01, 0x00}, {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x23, 0x00}},
        {0, 22, {0xB0, 0x00, 0x00, 0x00}, {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x04, 0x00}},
        {128, 128, {0x00, 0x04, 0x80, 0x00}, {0xFD, 0x00, 0xB8, 0x00, 0x00, 0x04, 0x40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.row_bytes));
        const std::size_t size = static_cast<std::size_t>(c.rows * c.row_bytes);
        const std::string file = path("SIZE.PIC");

        ASSERT_EQ(write_pic_file(file.c_str(), c.rows, c.row_bytes, 'C'), 0);
        Bytes expected = c.c_head;
        const Bytes image = image_bytes(size);
        expected.insert(expected.end(), image.begin(), image.end());
        EXPECT_EQ(read_file(file), expected);

        ASSERT_EQ(write_pic_file(file.c_str(), c.rows, c.row_bytes, 'B'), 0);
        // The basic file is built around the C form's expected bytes, which pins that the two
        // differ only in the wrapping.
        Bytes basic = c.basic_head;
        basic.insert(basic.end(), expected.begin(), expected.end());
        basic.push_back(0x1A);
        EXPECT_EQ(read_file(file), basic);
    }
}

TEST_F(PicWriter, TheLaterFormReplacesTheEarlierOne)
{
    lay(lopsided_clip());
    const std::string file = path("TWICE.PIC");
    // Going from 'B' to 'C' shrinks the file by 8 bytes, so a tail left from the first write would
    // show in the size.
    const struct {
        char first, second;
        std::size_t size;
        std::uint8_t first_byte;
    } cases[] = {{'B', 'C', 1148, 0xB0}, {'C', 'B', 1156, 0xFD}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(1, c.first) + " then " + c.second);
        ASSERT_EQ(write_pic_file(file.c_str(), 52, 22, c.first), 0);
        ASSERT_EQ(write_pic_file(file.c_str(), 52, 22, c.second), 0);
        const Bytes bytes = read_file(file);
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(bytes.front(), c.first_byte);
    }
}

TEST_F(PicWriter, ALongerFileOfTheSameNameEndsAsLongAsTheNewPicture)
{
    lay(lopsided_clip());
    const std::string file = path("OLD.PIC");
    test_support::write_file(file, Bytes(5000, 0x77));
    ASSERT_EQ(write_pic_file(file.c_str(), 52, 22, 'C'), 0);
    EXPECT_EQ(read_file(file), read_file(writer_tests::golden("lopsided_c.pic")));
}

TEST_F(PicWriter, LineEndAndEndOfFileBytesInTheImageAreWrittenUnchanged)
{
    // The 0x1A bytes inside the image must not end the file early; only the one appended by the
    // basic form is extra. Two rows of 4 bytes give width 32 (0x20) and length 8 + 4 = 12 (0x0C).
    const Bytes image{0x0A, 0x0D, 0x1A, 0x0D, 0x0A, 0x1A, 0x00, 0x0A};
    lay_bytes(image);
    const std::string file = path("BYTES.PIC");

    ASSERT_EQ(write_pic_file(file.c_str(), 2, 4, 'C'), 0);
    Bytes c_form{0x20, 0x00, 0x02, 0x00};
    c_form.insert(c_form.end(), image.begin(), image.end());
    EXPECT_EQ(read_file(file), c_form);

    ASSERT_EQ(write_pic_file(file.c_str(), 2, 4, 'B'), 0);
    Bytes basic{0xFD, 0x00, 0xB8, 0x00, 0x00, 0x0C, 0x00};
    basic.insert(basic.end(), c_form.begin(), c_form.end());
    basic.push_back(0x1A);
    EXPECT_EQ(read_file(file), basic);
}

TEST_F(PicWriter, SizesNoClipCanHaveAreRefusedAndTouchNoFile)
{
    const struct {
        std::int16_t rows, row_bytes;
    } cases[] = {{-1, 22}, {52, -1}, {129, 128}, {1, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.row_bytes));
        const std::string file = path("BAD.PIC");
        // The old content shows that the sizes are checked before the file is opened for writing,
        // since opening it with truncation would already lose "old".
        test_support::write_file(file, std::string("old"));
        const auto result = writer_tests::run_in_child([&] { return write_pic_file(file.c_str(), c.rows, c.row_bytes, 'B') == -1 ? 0 : 1; });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, file + ": Invalid argument\n");
        EXPECT_EQ(read_file(file), Bytes({'o', 'l', 'd'}));
    }
}

}  // namespace
