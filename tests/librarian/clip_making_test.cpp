// Making clips of pictures: the threshold, --invert, --dither, the sizes each kind takes (as they
// are, fitted, cropped) and the names.
#include <gtest/gtest.h>

#include "clip_making.h"
#include "test_pictures.h"

namespace {

using librarian_test::drawn;

GreyPicture picture_of(int width, int height, const std::function<std::uint8_t(int, int)>& grey)
{
    GreyPicture picture;
    picture.width = width;
    picture.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.grey.push_back(grey(x, y));
        }
    }
    return picture;
}

bool ink(const LibraryClip& clip, int x, int y)
{
    return (clip.bits[static_cast<std::size_t>(y * (clip.width / 8) + x / 8)] & (0x80 >> (x % 8))) != 0;
}

int ink_count(const LibraryClip& clip)
{
    int count = 0;
    for (int y = 0; y < clip.rows; ++y) {
        for (int x = 0; x < clip.width; ++x) {
            count += ink(clip, x, y) ? 1 : 0;
        }
    }
    return count;
}

LibraryClip made(const GreyPicture& picture, LibraryKind kind, const ClipMaking& how)
{
    LibraryClip clip;
    std::string why;
    EXPECT_TRUE(make_clip(picture, kind, how, "NAME", clip, why)) << why;
    return clip;
}

// A grey ramp across: column x has grey 3x (0 to 261, held at 255).
const GreyPicture ramp = picture_of(88, 52, [](int x, int) { return static_cast<std::uint8_t>(std::min(255, 3 * x)); });

TEST(ClipMaking, TheThresholdAndInvertDecideWhatIsInk)
{
    const struct {
        int threshold;
        bool invert;
        int first_background;  // the first column that is not ink (every column before it is)
        int first_ink;         // with invert: the first ink column
    } cases[] = {
        {128, false, 43, -1},  // 3 x 42 = 126 is dark, 129 is not
        {1, false, 1, -1},
        {0, false, 0, -1},     // nothing is darker than 0
        {256, false, 88, -1},  // everything is darker than 256
        {128, true, -1, 43},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold) + (c.invert ? ", inverted" : ""));
        ClipMaking how;
        how.threshold = c.threshold;
        how.invert = c.invert;
        const LibraryClip clip = made(ramp, LibraryKind::DAT, how);
        ASSERT_EQ(clip.bits.size(), 11u * 52);
        for (int y : {0, 51}) {
            for (int x = 0; x < 88; ++x) {
                const bool expected = c.invert ? x >= c.first_ink : x < c.first_background;
                EXPECT_EQ(ink(clip, x, y), expected) << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST(ClipMaking, DitherMakesGreyIntoDotsOfItsShare)
{
    for (const int level : {0, 64, 128, 192, 255}) {
        SCOPED_TRACE("grey " + std::to_string(level));
        ClipMaking how;
        how.dither = true;
        const LibraryClip clip = made(picture_of(88, 52, [&](int, int) { return static_cast<std::uint8_t>(level); }),
                                      LibraryKind::DAT, how);
        const double share = ink_count(clip) / (88.0 * 52);
        EXPECT_NEAR(share, 1.0 - level / 255.0, 0.03) << drawn(clip.bits, 88, 52);
        // Without dither the same grey is all ink or none.
        const LibraryClip plain = made(picture_of(88, 52, [&](int, int) { return static_cast<std::uint8_t>(level); }),
                                       LibraryKind::DAT, ClipMaking{});
        EXPECT_EQ(ink_count(plain), level < 128 ? 88 * 52 : 0);
    }
    // A middle grey dithered is a chequer, not stripes: no row and no column of it is one colour.
    ClipMaking how;
    how.dither = true;
    const LibraryClip clip = made(picture_of(88, 52, [](int, int) { return std::uint8_t{128}; }), LibraryKind::DAT, how);
    for (int y = 1; y < 52; ++y) {
        int row_ink = 0;
        for (int x = 0; x < 88; ++x) {
            row_ink += ink(clip, x, y) ? 1 : 0;
        }
        EXPECT_GT(row_ink, 30) << "row " << y << "\n" << drawn(clip.bits, 88, 52);
        EXPECT_LT(row_ink, 58) << "row " << y << "\n" << drawn(clip.bits, 88, 52);
    }
}

// A picture whose ink is a frame on its edge and a dot at its centre, w x h.
GreyPicture framed(int w, int h)
{
    return picture_of(w, h, [&](int x, int y) {
        const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
        const bool centre = x == w / 2 && y == h / 2;
        return static_cast<std::uint8_t>(edge || centre ? 0 : 255);
    });
}

TEST(ClipMaking, DatAndPogClipsAreRefusedAtAnotherSizeUnlessFittedOrCropped)
{
    for (const LibraryKind kind : {LibraryKind::DAT, LibraryKind::POG}) {
        for (const auto& [w, h] : {std::pair{87, 52}, std::pair{88, 53}, std::pair{1, 1}, std::pair{176, 104}}) {
            SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
            LibraryClip clip;
            std::string why;
            EXPECT_FALSE(make_clip(framed(w, h), kind, ClipMaking{}, "N", clip, why));
            EXPECT_EQ(why, "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                               "; a clip is 88 x 52 (--fit or --crop make it so)");
        }
    }
}

TEST(ClipMaking, FitScalesKeepingTheShapeAndCentres)
{
    ClipMaking how;
    how.size = SizeRule::fit;
    // Twice the size each way, a frame two pixels thick: it comes back one pixel thick on the
    // clip's own edge, the rest background; a frame one pixel thick is half grey and gone, but for
    // its corners, three quarters dark.
    const GreyPicture thick = picture_of(176, 104, [](int x, int y) {
        return static_cast<std::uint8_t>(x < 2 || y < 2 || x >= 174 || y >= 102 ? 0 : 255);
    });
    LibraryClip clip = made(thick, LibraryKind::POG, how);
    EXPECT_EQ(ink_count(clip), 2 * 88 + 2 * 50) << drawn(clip.bits, 88, 52);
    EXPECT_TRUE(ink(clip, 0, 0) && ink(clip, 87, 51) && ink(clip, 44, 0) && ink(clip, 0, 26)) << drawn(clip.bits, 88, 52);
    clip = made(framed(176, 104), LibraryKind::POG, how);
    EXPECT_EQ(ink_count(clip), 4) << drawn(clip.bits, 88, 52);
    EXPECT_TRUE(ink(clip, 0, 0) && ink(clip, 87, 0) && ink(clip, 0, 51) && ink(clip, 87, 51)) << drawn(clip.bits, 88, 52);
    // Four times down, a grey of a quarter ink dithers to a quarter of dots.
    how.dither = true;
    clip = made(picture_of(352, 208, [](int x, int y) { return static_cast<std::uint8_t>(x % 2 == 0 && y % 2 == 0 ? 0 : 255); }),
                LibraryKind::DAT, how);
    EXPECT_NEAR(ink_count(clip) / (88.0 * 52), 0.25, 0.03) << drawn(clip.bits, 88, 52);
    how.dither = false;
    // A square 10 x 10 becomes 52 x 52, centred: columns 18 to 69, background either side.
    clip = made(framed(10, 10), LibraryKind::POG, how);
    for (int y = 0; y < 52; ++y) {
        EXPECT_FALSE(ink(clip, 17, y)) << drawn(clip.bits, 88, 52);
        EXPECT_TRUE(ink(clip, 18, y)) << drawn(clip.bits, 88, 52);
        EXPECT_TRUE(ink(clip, 69, y)) << drawn(clip.bits, 88, 52);
        EXPECT_FALSE(ink(clip, 70, y)) << drawn(clip.bits, 88, 52);
    }
    // A wide strip 880 x 10 becomes 88 x 1, on the middle row.
    clip = made(picture_of(880, 10, [](int, int) { return std::uint8_t{0}; }), LibraryKind::DAT, how);
    EXPECT_EQ(ink_count(clip), 88) << drawn(clip.bits, 88, 52);
    EXPECT_TRUE(ink(clip, 0, 25) && ink(clip, 87, 25)) << drawn(clip.bits, 88, 52);
    // With --invert the background laid around it is light, and not ink.
    how.invert = true;
    clip = made(picture_of(10, 10, [](int, int) { return std::uint8_t{0}; }), LibraryKind::DAT, how);
    EXPECT_EQ(ink_count(clip), 0) << drawn(clip.bits, 88, 52);
}

TEST(ClipMaking, CropTakesTheMiddle)
{
    ClipMaking how;
    how.size = SizeRule::crop;
    // 100 x 60: 6 columns and 4 rows go either side; the centre dot (50, 30) lands on (44, 26).
    const LibraryClip clip = made(framed(100, 60), LibraryKind::DAT, how);
    EXPECT_EQ(ink_count(clip), 1) << drawn(clip.bits, 88, 52);
    EXPECT_TRUE(ink(clip, 44, 26)) << drawn(clip.bits, 88, 52);
    // A smaller picture is laid in the middle of background.
    const LibraryClip small = made(framed(8, 4), LibraryKind::DAT, how);
    EXPECT_TRUE(ink(small, 40, 24) && ink(small, 47, 27) && !ink(small, 39, 24)) << drawn(small.bits, 88, 52);
}

TEST(ClipMaking, ShpClipsKeepTheirOwnSizeWithinTheReadersLimits)
{
    // A width that is not whole bytes is filled out with background.
    LibraryClip clip = made(framed(13, 5), LibraryKind::SHP, ClipMaking{});
    EXPECT_EQ(clip.width, 16);
    EXPECT_EQ(clip.rows, 5);
    EXPECT_TRUE(ink(clip, 12, 0) && !ink(clip, 13, 0) && !ink(clip, 15, 4)) << drawn(clip.bits, 16, 5);
    clip = made(framed(96, 127), LibraryKind::SHP, ClipMaking{});
    EXPECT_EQ(clip.width, 96);
    EXPECT_EQ(clip.rows, 127);
    for (const auto& [w, h] : {std::pair{97, 10}, std::pair{10, 128}}) {
        std::string why;
        EXPECT_FALSE(make_clip(framed(w, h), LibraryKind::SHP, ClipMaking{}, "N", clip, why));
        EXPECT_EQ(why, "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                           "; an SHP clip is at most 96 x 127 (--fit or --crop make it 88 x 52)");
    }
    ClipMaking how;
    how.size = SizeRule::fit;
    clip = made(framed(500, 500), LibraryKind::SHP, how);
    EXPECT_EQ(clip.width, 88);
    EXPECT_EQ(clip.rows, 52);
}

TEST(ClipNames, AreCutToFifteenAndRefusedWithBytesThatCannotShow)
{
    const struct {
        std::string given;
        bool taken;
        std::string name;
        bool cut;
        std::string why;
    } cases[] = {
        {"CAT", true, "CAT", false, ""},
        {"BIG DOG  ", true, "BIG DOG", false, ""},
        {"EXACTLY 15 CHAR", true, "EXACTLY 15 CHAR", false, ""},
        {"SIXTEEN CHARACTE", true, "SIXTEEN CHARACT", true, ""},
        {std::string(255, 'x'), true, std::string(15, 'x'), true, ""},
        {std::string(1000, 'x'), false, "", false,
         "a name of 1000 characters is no clip's name (a name holds 15; up to 255 are cut to 15)"},
        {"FOURTEEN CHARS  X", true, "FOURTEEN CHARS", true, ""},  // cut, then its blanks go
        {"\xE9t\xE9", true, "\xE9t\xE9", false, ""},                // the PC font shows bytes above 127
        {std::string("A\0B", 3), false, "", false, "a name cannot hold the byte 0x00"},
        {"TAB\tHERE", false, "", false, "a name cannot hold the byte 0x09"},
        {"DEL\x7F", false, "", false, "a name cannot hold the byte 0x7F"},
        {"", false, "", false, "a clip needs a name that is not empty"},
        {"   ", false, "", false, "a clip needs a name that is not empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.given + "'");
        std::string name;
        bool cut = false;
        std::string why;
        EXPECT_EQ(make_clip_name(c.given, name, cut, why), c.taken);
        if (c.taken) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(cut, c.cut);
        } else {
            EXPECT_EQ(why, c.why);
        }
    }
}

}  // namespace
