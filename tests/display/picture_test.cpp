// Tests of the transparent picture blits: the show's full-screen call, clipping on every edge,
// the mirrored read, and sources confined to their segment.
#include <gtest/gtest.h>

#include "display_fixture.h"

namespace ts {
namespace {

using testing_support::DisplayTest;

// Draws 8-bit pictures from the picture segment into the 320 x 200 back buffer and compares the
// result with computed pixels. The fixture stores a small picture and floods the buffer with one
// marker colour. A test then puts size and position into show.display.blitRect, which the blits
// read, and passes the source as a far pointer. A pixel that still holds the marker was not drawn,
// and the far pointer that comes back tells how much of the source was consumed.
constexpr uint8_t kUntouched = 0xEE;
// The test picture: 5 x 10 at offset 1,000 of the picture segment.
constexpr int kW = 5, kH = 10;
constexpr uint16_t kAt = 1'000;

class PictureTest : public DisplayTest {
  protected:
    // Pixel (c, r) of the test picture is 10r + c + 1, and (2, 4) is transparent.
    static uint8_t Pixel(int c, int r) {
        // The values run from 1 to 95, so no picture pixel can be mistaken for the marker 0xEE
        // (238). Without the exception, (2, 4) would be 43.
        return c == 2 && r == 4 ? kTransparentColour : uint8_t(10 * r + c + 1);
    }
    void SetUp() override {
        for (int r = 0; r < kH; ++r)
            for (int c = 0; c < kW; ++c)
                show.pictureSegment.Set(kAt + uint32_t(r * kW + c), Pixel(c, r));
        FillBackBuffer(kUntouched);
    }
};

TEST_F(PictureTest, TheShowsFullScreenCallCopiesEveryByteButTheTransparentOnes) {
    auto picture = show.pictureSegment.Bytes();
    // Remainders of 251 do not repeat in step with the 320-byte rows, so a row copied to the wrong
    // place shows up as a mismatch.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = i % 67 == 5 ? kTransparentColour : uint8_t(i % 251);
    show.display.blitRect = {320, 200, 0, 0};
    const FarPtr end = DrawPicture(show, show.pictureSegment.Far(0));
    EXPECT_EQ(end, show.pictureSegment.Far(64'000));
    int kept = 0;
    for (size_t i = 0; i < 64'000; ++i) {
        if (picture[i] == kTransparentColour) {
            ASSERT_EQ(Frame()[i], kUntouched) << i;
            ++kept;
        } else {
            ASSERT_EQ(Frame()[i], picture[i]) << i;
        }
    }
    // 64,000 bytes hold 955 full periods of 67 (63,985 bytes) and 15 more, which include one
    // further remainder of 5: 956. The count also shows that no i % 251 value, 0 to 250, equals
    // the transparent colour.
    EXPECT_EQ(kept, 956);
}

struct ClipCase {
    const char* name;
    int16_t x, y;
    bool mirrored;
    // Screen columns firstColumn .. firstColumn + columns - 1 show source columns
    // firstSource, firstSource + step, ...; screen rows firstRow .. show source rows from
    // firstSourceRow on.
    int firstColumn, columns, firstSource, step;
    int firstRow, rows, firstSourceRow;
    // Whole source rows of 5 bytes count, even where columns are clipped. Rows cut off at the top
    // count too, rows below the screen do not: at y = 195 five rows are used, giving kAt + 25. A
    // picture wholly off the screen returns kAt.
    uint16_t returned;  // offset of the returned address
};

class PictureClipCases : public PictureTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(PictureClipCases, GivenAPositionThenExactlyTheVisiblePartIsDrawn) {
    const ClipCase& c = GetParam();
    show.display.blitRect = {kW, kH, c.x, c.y};
    const FarPtr source = show.pictureSegment.Far(kAt);
    const FarPtr end = c.mirrored ? DrawPictureMirrored(show, source) : DrawPicture(show, source);
    EXPECT_EQ(end, show.pictureSegment.Far(c.returned));
    // Clipping must work on copies: the rectangle still holds the caller's values after the draw.
    EXPECT_EQ(show.display.blitRect.x, c.x);
    EXPECT_EQ(show.display.blitRect.y, c.y);
    EXPECT_EQ(show.display.blitRect.width, kW);
    EXPECT_EQ(show.display.blitRect.height, kH);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            uint8_t expected = kUntouched;
            const int i = x - c.firstColumn, j = y - c.firstRow;
            if (i >= 0 && i < c.columns && j >= 0 && j < c.rows) {
                // Pixel is asked only inside the visible part. Mirrored at x = -2, screen column 0
                // shows source column 2, then 1 and 0, hence firstSource 2 and step -1.
                const uint8_t p = Pixel(c.firstSource + i * c.step, c.firstSourceRow + j);
                if (p != kTransparentColour) expected = p;
            }
            ASSERT_EQ(Bb(x, y), expected) << "screen " << x << "," << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clipping, PictureClipCases,
    ::testing::Values(
        ClipCase{"Inside", 10, 20, false, 10, 5, 0, 1, 20, 10, 0, kAt + 50},
        ClipCase{"InsideMirrored", 10, 20, true, 10, 5, 4, -1, 20, 10, 0, kAt + 50},
        ClipCase{"PastTheRightEdge", 320, 0, false, 0, 0, 0, 1, 0, 0, 0, kAt},
        ClipCase{"PastTheLeftEdge", -5, 0, false, 0, 0, 0, 1, 0, 0, 0, kAt},
        ClipCase{"BelowTheBottom", 0, 200, false, 0, 0, 0, 1, 0, 0, 0, kAt},
        ClipCase{"AboveTheTop", 0, -10, true, 0, 0, 0, 1, 0, 0, 0, kAt},
        ClipCase{"OnlyTheLastColumnAtTheLeftEdge", -4, 0, false, 0, 1, 4, 1, 0, 10, 0, kAt + 50},
        ClipCase{"MirroredOnlyTheFirstColumnAtTheLeftEdge", -4, 0, true, 0, 1, 0, 1, 0, 10, 0,
                 kAt + 50},
        ClipCase{"OnlyColumnZeroAtTheRightEdge", 319, 0, false, 319, 1, 0, 1, 0, 10, 0, kAt + 50},
        ClipCase{"MirroredOnlyColumnFourAtTheRightEdge", 319, 0, true, 319, 1, 4, 1, 0, 10, 0,
                 kAt + 50},
        ClipCase{"RightEdgeCrossed", 317, 5, false, 317, 3, 0, 1, 5, 10, 0, kAt + 50},
        ClipCase{"MirroredRightEdgeCrossed", 317, 5, true, 317, 3, 4, -1, 5, 10, 0, kAt + 50},
        ClipCase{"MirroredLeftEdgeCrossed", -2, 5, true, 0, 3, 2, -1, 5, 10, 0, kAt + 50},
        ClipCase{"TopEdgeCrossed", 3, -3, false, 3, 5, 0, 1, 0, 7, 3, kAt + 50},
        ClipCase{"BottomEdgeCrossed", 3, 195, false, 3, 5, 0, 1, 195, 5, 0, kAt + 25},
        ClipCase{"TopAndLeftCrossedMirrored", -3, -6, true, 0, 2, 1, -1, 0, 4, 6, kAt + 50},
        ClipCase{"BottomRightCorner", 318, 198, false, 318, 2, 0, 1, 198, 2, 0, kAt + 10}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PictureTest, ASourceRunningPastItsSegmentReadsZerosNotTheNeighbouringSegment) {
    // Any byte read from this segment by mistake would appear as 0xAA instead of the expected 0.
    std::ranges::fill(show.animationSegment.Bytes(), uint8_t(0xAA));
    for (uint32_t i = 0; i < 4; ++i) show.pictureSegment.Set(63'996 + i, uint8_t(0x40 + i));
    for (uint32_t i = 0; i < 6; ++i) show.pictureSegment.Set(i, uint8_t(0x50 + i));
    // One row of 10 from offset 63,996: four bytes of the picture, 1,536 offsets outside it
    // would follow, but only six are read; then a row from 65,532 that wraps to offset 0.
    show.display.blitRect = {10, 1, 0, 0};
    EXPECT_EQ(DrawPicture(show, show.pictureSegment.Far(63'996)), show.pictureSegment.Far(64'006));
    EXPECT_EQ(Bb(3, 0), 0x43);
    EXPECT_EQ(Bb(4, 0), 0) << "offset 64,000 is outside the segment";
    EXPECT_EQ(Bb(9, 0), 0);

    // Row 1 keeps this draw apart from the row just checked.
    show.display.blitRect = {10, 1, 0, 1};
    // 65,532 + 10 is 65,542, which wraps to 6 in a 16-bit offset. Source column 4 is therefore
    // offset 0 and lands mirrored at screen column 9 - 4 = 5; column 3 is offset 65,535, outside
    // the segment, and reads 0.
    EXPECT_EQ(DrawPictureMirrored(show, show.pictureSegment.Far(65'532)),
              show.pictureSegment.Far(6));
    EXPECT_EQ(Bb(0, 1), 0x55) << "source column 9 is offset 5 after the wrap";
    EXPECT_EQ(Bb(5, 1), 0x50);
    EXPECT_EQ(Bb(6, 1), 0);
}

TEST_F(PictureTest, PicturesOutsideTheDomainStayInsideTheBackBuffer) {
    struct Rect {
        int16_t w, h, x, y;
    };
    // In turn: larger than the screen on all four sides, far too wide, zero width, negative
    // height, and a row on the last line, where an unclipped right end would pass the end of the
    // buffer.
    const Rect rects[] = {{400, 300, -40, -50},
                          {32'000, 2, -100, 0},
                          {0, 10, 0, 0},
                          {10, -4, 0, 0},
                          {330, 1, -5, 199}};
    for (const auto& r : rects) {
        Watch();
        show.display.blitRect = {r.w, r.h, r.x, r.y};
        DrawPicture(show, show.pictureSegment.Far(0));
        DrawPictureMirrored(show, show.pictureSegment.Far(0));
        EXPECT_EQ(Escapes(), "") << r.w << "x" << r.h;
    }
}

TEST_F(PictureTest, APictureWiderThanTheScreenIsClippedAtBothSides) {
    // A 330-pixel row at x = -5: source columns 5 to 324 fill the screen row.
    for (uint32_t c = 0; c < 330; ++c) show.pictureSegment.Set(c, uint8_t(c % 200));
    show.display.blitRect = {330, 1, -5, 0};
    // The clipped columns count as consumed: 330 bytes, not the 320 drawn.
    EXPECT_EQ(DrawPicture(show, show.pictureSegment.Far(0)), show.pictureSegment.Far(330));
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Bb(x, 0), (x + 5) % 200) << x;
    EXPECT_EQ(Bb(0, 1), kUntouched);
}

}  // namespace
}  // namespace ts
