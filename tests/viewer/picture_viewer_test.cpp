// The viewer's placement of a picture and its width in bytes, from the header's two words.
#include "picture_viewer.h"

#include <cstdint>
#include <gtest/gtest.h>

namespace {

TEST(CentrePicture, PlacesTheHeaderSizeAroundTheScreenCentreIn16Bits)
{
    struct Case {
        std::uint16_t width, height;
        std::int16_t x, y;
    };
    const Case cases[] = {
        {176, 52, 116, 74},    // the standard clip: pixels 116-203, rasters 74-125
        {640, 200, 0, 0},
        {642, 201, 0, 0},      // the extra bits do not move it
        {253, 184, 97, 8},     // a BASIC-form file's 0xFD 0x00 0xB8 0x00
        {0, 0, 160, 100},
        {13, 3, 157, 99},
        // 160 - 16383 and 100 - 32767; the words are shifted as unsigned values.
        {0xFFFF, 0xFFFF, -16223, -32667},
        // Words with their top bit set: 160 - 8192 and 100 - 16384, not a negative shift.
        {0x8000, 0x8000, -8032, -16284},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const Placement at = centre_picture(c.width, c.height);
        EXPECT_EQ(at.x, c.x);
        EXPECT_EQ(at.y, c.y);
    }
}

TEST(WidthInBytes, CountsAPartByteAsAWholeOne)
{
    struct Case {
        std::uint16_t width;
        int bytes;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{8, 1}, Case{9, 2}, Case{13, 2}, Case{176, 22},
                          Case{253, 32}, Case{65535, 8192}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(width_in_bytes(c.width), c.bytes);
    }
}

}  // namespace
