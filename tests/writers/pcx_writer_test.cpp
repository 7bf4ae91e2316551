// The PCX writer: the header field by field, the run encoding, failing writes, whole files and bad sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pcx_writer.h"
#include "writer_test_clips.h"
#include "writers.h"

namespace {

using test_support::Bytes;
using test_support::read_file;
using writer_tests::lopsided_clip;
using writer_tests::wide_clip;

// These tests check the PCX output at three levels: the 128-byte header built in the shared
// pcx_header, the run encoding sent through pcx_stream, and whole files written from the image
// buffer. The encoding tests aim pcx_stream at an in-memory sink whose capacity decides which byte
// write fails. The file tests lay image bytes in the buffer, write a file in the scratch directory
// and read it back. Expected bytes are spelled out by hand, and two clips are also compared with
// golden files.
Bytes repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// The header of an image of rows rows of row_bytes bytes, field by field as the PCX format has it.
Bytes expected_header(Bytes xmax, Bytes ymax, Bytes width, Bytes height, Bytes bytes_per_line)
{
    // The parts add up to the fixed header size: 4 + 4 + 8 + 48 + 2 + 2 + 2 + 58 = 128. The
    // arguments are 16-bit fields given low byte first, so 560 is {0x30, 0x02}.
    return join({{0x0A, 0x03, 0x01, 0x01},  // manufacturer, version 3, run-length encoding, 1 bit a pixel
                 {0x00, 0x00, 0x00, 0x00},  // window xmin, ymin
                 xmax, ymax, width, height,
                 repeat(48, 0x00),          // palette
                 {0x00, 0x01},              // reserved, 1 plane
                 bytes_per_line,
                 {0x00, 0x00},              // palette info
                 repeat(58, 0x00)});        // filler
}

// Puts the stream of the PCX writer into a sink of the test's own for the time of one test.
class PcxEncoding : public ::testing::Test {
protected:
    // Replaces the sink, so bytes from an earlier case are gone, and aims the stream at it again.
    // Table tests call this once per case to compare only that case's output.
    void use_sink(std::size_t capacity)
    {
        sink = ByteSink(capacity);
        pcx_stream = &sink;
    }
    void SetUp() override { use_sink(ByteSink::unlimited); }
    // The sink is a member and dies with the fixture, so the global pointer must not outlive the
    // test.
    void TearDown() override { pcx_stream = nullptr; }

    ByteSink sink;
};

TEST(PcxHeader, StandardClipFillsEveryFieldAsTheFormatHasIt)
{
    pcx_header.fill(0xEE);  // a header left over from an earlier file is cleared first
    // The arguments are row bytes, then rows, the reverse of write_pcx_file; both are 16-bit, so a
    // swap would compile. Here 22 bytes give 22 * 8 = 176 pixels (0xB0) with xmax 175 (0xAF), and
    // 52 rows (0x34) give ymax 51 (0x33).
    EXPECT_EQ(build_pcx_header(22, 52), 0);
    const Bytes expected = expected_header({0xAF, 0x00}, {0x33, 0x00}, {0xB0, 0x00}, {0x34, 0x00}, {0x16, 0x00});
    ASSERT_EQ(expected.size(), 128u);
    EXPECT_EQ(Bytes(pcx_header.begin(), pcx_header.end()), expected);
}

TEST(PcxHeader, SizeFieldsFollowTheRowBytesAndRows)
{
    const struct {
        std::int16_t row_bytes, rows;
        Bytes xmax, ymax, width, height, bytes_per_line;
    } cases[] = {
        {70, 5, {0x2F, 0x02}, {0x04, 0x00}, {0x30, 0x02}, {0x05, 0x00}, {0x46, 0x00}},  // 560 pixels, 5 rows
        {3, 1, {0x17, 0x00}, {0x00, 0x00}, {0x18, 0x00}, {0x01, 0x00}, {0x03, 0x00}},   // odd row bytes
        {80, 204, {0x7F, 0x02}, {0xCB, 0x00}, {0x80, 0x02}, {0xCC, 0x00}, {0x50, 0x00}},
        {22, 0, {0xAF, 0x00}, {0xFF, 0xFF}, {0xB0, 0x00}, {0x00, 0x00}, {0x16, 0x00}},  // no rows: ymax -1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.row_bytes));
        build_pcx_header(c.row_bytes, c.rows);
        EXPECT_EQ(Bytes(pcx_header.begin(), pcx_header.end()),
                  expected_header(c.xmax, c.ymax, c.width, c.height, c.bytes_per_line));
    }
}

TEST(PcxHeader, LowAndHighBytesSplitASixteenBitValue)
{
    // Each half is checked with the other half set, so bits leaking across would show.
    EXPECT_EQ(low_byte(0x1234), 0x34);
    EXPECT_EQ(high_byte(0x1234), 0x12);
    EXPECT_EQ(low_byte(0xFF00), 0x00);
    EXPECT_EQ(high_byte(0x00FF), 0x00);
}

// The count byte is 0xC0 plus the length, so 5 gives 0xC5 and 63 gives 0xFF, the largest possible.
// A lone byte of 0xC0 or more would itself read as a count, which is why it costs two bytes. The
// result is the number of bytes written, not the run length.
TEST_F(PcxEncoding, ARunIsItsValueAloneOrACountByteAndTheValue)
{
    const struct {
        std::uint8_t value, length;
        Bytes written;
    } cases[] = {
        {0x3F, 0, {}},            // nothing
        {0x3F, 1, {0x3F}},        // a lone byte below 0xC0 stands for itself
        {0xBF, 1, {0xBF}},
        {0xC0, 1, {0xC1, 0xC0}},  // a lone byte of 0xC0 or more needs a count
        {0xFF, 1, {0xC1, 0xFF}},
        {0x3F, 2, {0xC2, 0x3F}},
        {0x00, 63, {0xFF, 0x00}},
        {0x0A, 5, {0xC5, 0x0A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + ", length " + std::to_string(c.length));
        use_sink(ByteSink::unlimited);
        EXPECT_EQ(put_pcx_run(c.value, c.length), static_cast<std::int16_t>(c.written.size()));
        EXPECT_EQ(sink.bytes(), c.written);
    }
}

// The result is 0 even when the count byte already reached the sink, so after a failure it doesn't
// tell how much was written.
TEST_F(PcxEncoding, AFailedWriteGivesNoBytesWrittenAndStopsTheRun)
{
    const struct {
        std::uint8_t value, length;
        std::size_t capacity;
        Bytes written;
    } cases[] = {
        {0x3F, 1, 0, {}},
        {0x3F, 2, 0, {}},       // the count byte fails: the value is not tried
        {0x3F, 2, 1, {0xC2}},   // the count byte goes out, the value fails
        {0xFC, 1, 1, {0xC1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("value " + std::to_string(c.value) + ", length " + std::to_string(c.length) + ", room " +
                     std::to_string(c.capacity));
        use_sink(c.capacity);
        EXPECT_EQ(put_pcx_run(c.value, c.length), 0);
        EXPECT_EQ(sink.bytes(), c.written);
    }
}

TEST_F(PcxEncoding, NoStreamMeansNothingIsWritten)
{
    pcx_stream = nullptr;
    EXPECT_EQ(put_pcx_run(0x3F, 1), 0);
    const Bytes row{0x3F, 0x3F};
    EXPECT_EQ(encode_pcx_row(row.data(), 2), 0);
}

// Six bits of the count byte hold the length, so longer runs are split: 80 equal bytes become 63
// and 17, giving 0xFF and 0xD1 (0xC0 + 17). The single byte left over from 64 follows the
// lone-byte rule: 0x3F stands alone, while 0xF0 needs 0xC1. The cases also check that the last run
// of a row is put out.
TEST_F(PcxEncoding, RowsAreEncodedInRunsOfAtMost63)
{
    const struct {
        const char* what;
        Bytes row;
        Bytes encoded;
    } cases[] = {
        {"a high byte between different neighbours", {0x3F, 0xFC, 0x00}, {0x3F, 0xC1, 0xFC, 0x00}},
        {"a low byte alone", {0x3F}, {0x3F}},
        {"two equal low bytes", {0x3F, 0x3F}, {0xC2, 0x3F}},
        {"a whole row of background", repeat(22, 0xFF), {0xD6, 0xFF}},
        {"a whole row of ink", repeat(22, 0x00), {0xD6, 0x00}},
        {"63 equal bytes at the end", join({{0x0F}, repeat(63, 0x3F)}), {0x0F, 0xFF, 0x3F}},
        {"64 equal low bytes at the end", join({{0x0F}, repeat(64, 0x3F)}), {0x0F, 0xFF, 0x3F, 0x3F}},
        {"64 equal high bytes at the end", join({{0x0F}, repeat(64, 0xF0)}), {0x0F, 0xFF, 0xF0, 0xC1, 0xF0}},
        {"80 equal bytes", repeat(80, 0x00), {0xFF, 0x00, 0xD1, 0x00}},
        {"a run of 63 and then other bytes", join({repeat(63, 0x33), {0xCC, 0xCC}}), {0xFF, 0x33, 0xC2, 0xCC}},
        {"line ends and end-of-file bytes", {0x0A, 0x1A, 0x0D, 0x0A, 0x0A}, {0x0A, 0x1A, 0x0D, 0xC2, 0x0A}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        use_sink(ByteSink::unlimited);
        EXPECT_EQ(encode_pcx_row(c.row.data(), static_cast<std::int16_t>(c.row.size())),
                  static_cast<std::int16_t>(c.encoded.size()));
        EXPECT_EQ(sink.bytes(), c.encoded);
    }
}

TEST_F(PcxEncoding, AFailedWriteEndsTheRowAtOnce)
{
    // The whole row needs six bytes, so every capacity in the table cuts it short. With room for
    // five, only the final 0x11 fails, and the result is still 0.
    const Bytes row{0x3F, 0xFC, 0x00, 0x00, 0x11};  // 3F, C1 FC, C2 00, 11
    const struct {
        std::size_t capacity;
        Bytes written;
    } cases[] = {{0, {}}, {1, {0x3F}}, {2, {0x3F, 0xC1}}, {4, {0x3F, 0xC1, 0xFC, 0xC2}}, {5, {0x3F, 0xC1, 0xFC, 0xC2, 0x00}}};
    for (const auto& c : cases) {
        SCOPED_TRACE("room for " + std::to_string(c.capacity));
        use_sink(c.capacity);
        EXPECT_EQ(encode_pcx_row(row.data(), static_cast<std::int16_t>(row.size())), 0);
        EXPECT_EQ(sink.bytes(), c.written);
    }
}

class PcxWriter : public writer_tests::ImageBufferTest {
protected:
    std::string path(const std::string& leaf) const { return (scratch / leaf).string(); }

    // Takes rows first, then row bytes. The check is EXPECT because gtest's ASSERT macros need a
    // function returning void.
    Bytes write(std::int16_t rows, std::int16_t row_bytes)
    {
        const std::string file = path("CLIP.PCX");
        EXPECT_EQ(write_pcx_file(file.c_str(), rows, row_bytes), 0);
        return read_file(file);
    }
};

TEST_F(PcxWriter, StandardClipOfOneColourIsTheHeaderAndOneRunARow)
{
    const struct {
        const char* what;
        std::uint8_t image_byte;
    } cases[] = {{"all background", 0xFF}, {"all ink", 0x00}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        lay_bytes(repeat(1144, c.image_byte));
        const Bytes bytes = write(52, 22);
        // 128 header bytes plus 52 rows of one two-byte run make 232. This must hold before the
        // indexing below, where row r starts at 128 + 2 * r.
        ASSERT_EQ(bytes.size(), 232u);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 128),
                  expected_header({0xAF, 0x00}, {0x33, 0x00}, {0xB0, 0x00}, {0x34, 0x00}, {0x16, 0x00}));
        for (std::size_t row = 0; row < 52; ++row) {
            EXPECT_EQ(bytes[128 + 2 * row], 0xD6);
            EXPECT_EQ(bytes[129 + 2 * row], c.image_byte);
        }
    }
}

TEST_F(PcxWriter, LopsidedClipMatchesItsGoldenFile)
{
    lay(lopsided_clip());
    EXPECT_EQ(test_support::compare_with_golden(write(52, 22), writer_tests::golden("lopsided.pcx")), std::nullopt);
}

TEST_F(PcxWriter, LongRowsEndInRunsOf63And64)
{
    lay(wide_clip());
    const Bytes bytes = write(5, 70);
    // These are the first four rows, 13 + 15 + 5 + 4 = 37 encoded bytes, each standing for 70
    // image bytes. The third row ends in ink and the fourth is all ink, so a run carried over the
    // row boundary would change the bytes.
    const Bytes expected_rows = join({
        {0x3C, 0xC1, 0xF3, 0xC1, 0xCF, 0x3C, 0xC1, 0xF3, 0xC1, 0xCF, 0x3C, 0xFF, 0xFF},  // 63 of background
        {0xC1, 0xCF, 0xC1, 0xF3, 0xC1, 0xFC, 0xC1, 0xFF, 0x3F, 0xC1, 0xCF, 0xFF, 0xFF, 0xC1, 0xFF},  // 64 of it
        {0xC6, 0x33, 0xFF, 0x00, 0x00},  // 64 of ink
        {0xFF, 0x00, 0xC7, 0x00},        // 70 of ink
    });
    // Stops the test before the slices below could run past the end of a short file.
    ASSERT_GE(bytes.size(), 128 + expected_rows.size());
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.begin() + 128 + static_cast<long>(expected_rows.size())), expected_rows);
    // The fifth row alternates 0x00 and 0xFF. No runs form and each 0xFF takes two bytes, so 35
    // pairs grow from 70 bytes to 105.
    Bytes last_row;
    for (int i = 0; i < 35; ++i) {
        last_row.insert(last_row.end(), {0x00, 0xC1, 0xFF});
    }
    EXPECT_EQ(Bytes(bytes.begin() + 128 + static_cast<long>(expected_rows.size()), bytes.end()), last_row);
    EXPECT_EQ(test_support::compare_with_golden(bytes, writer_tests::golden("wide.pcx")), std::nullopt);
}

TEST_F(PcxWriter, RowsAreNeverJoinedAndGetNoFillerByte)
{
    // Nine equal bytes would fit in one run, 0xC9 0x3F, if rows were joined. The odd row length
    // would also expose padding to an even number of bytes.
    lay_bytes(repeat(9, 0x3F));
    const Bytes bytes = write(3, 3);
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.end()), (Bytes{0xC3, 0x3F, 0xC3, 0x3F, 0xC3, 0x3F}));
}

TEST_F(PcxWriter, NoRowsGiveTheHeaderAlone)
{
    // Zero rows is a valid size, unlike zero row bytes, and ymax becomes -1, stored as 0xFF 0xFF.
    const Bytes bytes = write(0, 22);
    EXPECT_EQ(bytes, expected_header({0xAF, 0x00}, {0xFF, 0xFF}, {0xB0, 0x00}, {0x00, 0x00}, {0x16, 0x00}));
}

TEST_F(PcxWriter, LineEndAndEndOfFileBytesAreWrittenUnchanged)
{
    // A stream in text mode on DOS or Windows would put 0x0D before each 0x0A. The two 0x1A bytes
    // ending the second row are still packed as a run, 0xC2 0x1A.
    lay_bytes({0x0A, 0x1A, 0x0D, 0x0A, 0x1A, 0x1A});
    const Bytes bytes = write(2, 3);
    EXPECT_EQ(bytes.front(), 0x0A);
    EXPECT_EQ(Bytes(bytes.begin() + 128, bytes.end()), (Bytes{0x0A, 0x1A, 0x0D, 0x0A, 0xC2, 0x1A}));
}

TEST_F(PcxWriter, ALongerFileOfTheSameNameEndsAsLongAsTheNewPicture)
{
    lay_bytes(repeat(1144, 0xFF));
    // The name must be the one write() uses, or the old file would not be the one replaced.
    test_support::write_file(path("CLIP.PCX"), repeat(4000, 0x77));
    EXPECT_EQ(write(52, 22).size(), 232u);
}

TEST_F(PcxWriter, SizesNoClipCanHaveAreRefusedAndTouchNoFile)
{
    const struct {
        std::int16_t rows, row_bytes;
    } cases[] = {{52, 0}, {52, 81}, {-1, 22}, {52, -3}, {205, 80}};
    // 52 rows of 81 bytes are only 4212 bytes, so that case is refused for its row length, while
    // 205 rows of 80 have an accepted row length but need 16400 bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows of " + std::to_string(c.row_bytes));
        const std::string file = path("BAD.PCX");
        // The child's exit code carries the verdict on the return value, and its error output is
        // captured to compare the message.
        const auto result = writer_tests::run_in_child([&] { return write_pcx_file(file.c_str(), c.rows, c.row_bytes) == -1 ? 0 : 1; });
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, file + ": Invalid argument\n");
        // The cases share one path, so a file created by one of them would fail the later ones
        // too.
        EXPECT_FALSE(std::filesystem::exists(file));
    }
}

}  // namespace
