// The ROM font: every printable character has a shape of its own, and the blanks are blank.
#include "font.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

// Reads each row through font_row and checks it against rom_font[code * 8 + row], so a test that
// calls this also proves that the two agree. Row 3 of 'A' (65) is entry 523.
std::array<std::uint8_t, 8> glyph(int code)
{
    std::array<std::uint8_t, 8> rows{};
    for (int row = 0; row < 8; ++row) {
        rows[static_cast<std::size_t>(row)] = font_row(static_cast<unsigned char>(code), row);
        EXPECT_EQ(rows[static_cast<std::size_t>(row)], rom_font[code * 8 + row]);
    }
    return rows;
}

TEST(RomFont, CodeZeroAndTheSpaceAreBlank)
{
    EXPECT_EQ(glyph(0), (std::array<std::uint8_t, 8>{}));
    EXPECT_EQ(glyph(' '), (std::array<std::uint8_t, 8>{}));
}

TEST(RomFont, EveryPrintableCharacterHasInkAndAShapeNoOtherShares)
{
    for (int code = 33; code <= 126; ++code) {
        SCOPED_TRACE(std::string("character '") + static_cast<char>(code) + "'");
        EXPECT_NE(glyph(code), (std::array<std::uint8_t, 8>{}));
        // Only lower codes are compared, so each pair is met once: 94 characters make 4371 pairs.
        for (int other = 33; other < code; ++other) {
            EXPECT_NE(glyph(code), glyph(other)) << "same shape as '" << static_cast<char>(other) << "'";
        }
    }
}

TEST(RomFont, TheLettersOftenConfusedDifferInMoreThanOneDot)
{
    const char* pairs[] = {"O0", "Il", "l1", "I1", "B8", "S5", "Z2", "G6", "oa", "rn", "vy", "uv", "DO", "QO"};
    for (const char* pair : pairs) {
        SCOPED_TRACE(pair);
        int differing = 0;
        for (int row = 0; row < 8; ++row) {
            // XOR leaves a 1 where the two rows disagree, so the bits counted over eight rows are
            // the dots that differ.
            std::uint8_t diff = font_row(static_cast<unsigned char>(pair[0]), row) ^
                                font_row(static_cast<unsigned char>(pair[1]), row);
            differing += __builtin_popcount(diff);
        }
        EXPECT_GE(differing, 3);
    }
}

TEST(RomFont, CodesAbove127HaveNoShape)
{
    // glyph is not used here, as it would also index rom_font from entry 1024 up.
    for (int code : {128, 200, 255}) {
        for (int row = 0; row < 8; ++row) {
            EXPECT_EQ(font_row(static_cast<unsigned char>(code), row), 0) << code;
        }
    }
    // Without a bounds check, row 8 of 'A' would land on entry 528, the top row of 'B'.
    EXPECT_EQ(font_row('A', -1), 0);
    EXPECT_EQ(font_row('A', 8), 0);
}

}  // namespace
