// Tests of the run-length sprite draws: the runs' effects, the mirrored placement, clipping at
// the left, right and top edges, SkipSpriteRows, and data that breaks the format.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "display_fixture.h"
#include "shell/shell.h"

namespace ts {
namespace {

using testing_support::DisplayTest;

// Builds run-length sprites byte by byte, places them in the animation segment and checks what the
// draws leave in a back buffer flooded with a marker colour. A sprite is a width byte, a height
// byte and then runs; a row ends once its runs have covered the width. One test sprite exists both
// as runs and as a decoded image, and most comparisons go through a full frame computed from that
// image. The later tests feed malformed data and check that the draws stay within their segments
// and charge time by runs and pixels.
constexpr uint8_t kUntouched = 0xEE;
// Negative so that it cannot collide with a colour; this is why the image below holds int and not
// uint8_t.
constexpr int kClear = -1;  // a pixel under a Skip run in the decoded images below

// Writes a sprite run by run.
class SpriteBytes {
  public:
    SpriteBytes(int width, int height) : bytes_{uint8_t(width), uint8_t(height)} {}
    // Every run starts with a kind and a length byte. A Skip has nothing after them, so it takes
    // two bytes.
    SpriteBytes& Skip(int n) { return Put({0, uint8_t(n)}); }
    SpriteBytes& Literal(std::initializer_list<uint8_t> pixels) {
        // The length is one byte, so a literal can hold at most 255 pixels.
        Put({1, uint8_t(pixels.size())});
        bytes_.insert(bytes_.end(), pixels);
        return *this;
    }
    // The colour byte is written even for a length of 0, and a reader must step over it there too.
    SpriteBytes& Fill(int n, uint8_t colour) { return Put({2, uint8_t(n), colour}); }
    // Adds bytes unchecked, for runs the other methods cannot express: an unknown kind, or a
    // literal whose data is missing.
    SpriteBytes& Raw(std::initializer_list<uint8_t> b) { return Put(b); }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

  private:
    SpriteBytes& Put(std::initializer_list<uint8_t> b) {
        bytes_.insert(bytes_.end(), b);
        return *this;
    }
    std::vector<uint8_t> bytes_;
};

// An 8 x 6 sprite with every kind of run, its Skip runs inside rows, zero-length runs, and the
// image it decodes to.
constexpr int kW = 8, kH = 6;
const int kImage[kH][kW] = {
    {1, 2, 3, 4, 4, 4, kClear, kClear}, {kClear, 5, 6, 7, 8, 9, 10, 11},
    {12, 12, 12, 12, 12, 12, 12, 12},   {13, 14, kClear, kClear, kClear, 15, 16, 17},
    {18, 19, 20, 21, 22, 23, 24, 25},   {26, 26, 26, 26, 26, 27, 28, 29},
};
SpriteBytes TestSprite() {
    SpriteBytes s(kW, kH);
    s.Literal({1, 2, 3}).Fill(3, 4).Skip(2);
    s.Skip(1).Literal({5, 6, 7, 8, 9, 10, 11});
    s.Fill(8, 12);
    s.Literal({13, 14}).Skip(3).Literal({15, 16, 17});
    // Row 3 is already full, so the two zero-length runs belong to row 4. They add 3 + 2 bytes to
    // its literal's 10, which makes the 15 in kRowBytes.
    s.Fill(0, 99).Literal({}).Literal({18, 19, 20, 21, 22, 23, 24, 25});
    s.Fill(5, 26).Literal({27, 28, 29});
    return s;
}
// Bytes of each row of TestSprite, for the cursor arithmetic.
constexpr int kRowBytes[kH] = {10, 11, 3, 11, 15, 8};

class SpriteTest : public DisplayTest {
  protected:
    static constexpr uint16_t kAt = 300;  // offset of the test sprites in the animation segment

    // Copies the sprite to the given offset and returns the address of its width byte. Bytes of an
    // earlier, longer sprite stay behind it.
    FarPtr Place(const SpriteBytes& sprite, uint16_t at = kAt) {
        for (size_t i = 0; i < sprite.Bytes().size(); ++i)
            show.animationSegment.Set(at + uint32_t(i), sprite.Bytes()[i]);
        return show.animationSegment.Far(at);
    }
    void SetUp() override { FillBackBuffer(kUntouched); }

    // The back buffer as the test image drawn at (x, y) leaves it: column c at x + c, or at
    // x + width - c when mirrored; only the visible screen when clipped.
    std::vector<uint8_t> Expected(int x, int y, bool mirrored) {
        std::vector<uint8_t> frame(64'000, kUntouched);
        for (int r = 0; r < kH; ++r) {
            for (int c = 0; c < kW; ++c) {
                // Mirrored, column 0 lands at x + 8 and column 7 at x + 1, so screen column x
                // itself stays free.
                const int sx = mirrored ? x + kW - c : x + c, sy = y + r;
                if (kImage[r][c] == kClear || sx < 0 || sx > 319 || sy < 0 || sy > 199) continue;
                frame[size_t(sx + 320 * sy)] = uint8_t(kImage[r][c]);
            }
        }
        return frame;
    }
    // The assertion ends this helper at the first wrong pixel, which avoids thousands of messages;
    // the calling test itself carries on.
    void ExpectFrame(const std::vector<uint8_t>& expected) {
        for (size_t i = 0; i < 64'000; ++i)
            ASSERT_EQ(Frame()[i], expected[i]) << "at " << i % 320 << "," << i / 320;
    }
};

TEST_F(SpriteTest, DrawSpriteDecodesEveryKindOfRunAndLeavesSkipPixelsAlone) {
    DrawSprite(show, 33, 39, Place(TestSprite()));
    ExpectFrame(Expected(33, 39, false));
}

TEST_F(SpriteTest, LiteralAndFillRunsWriteExactlyTheirLengthAndConsumeTheirData) {
    // Odd and even literals, a literal of 0 without data, a fill of 0 with its colour byte.
    SpriteBytes s(9, 2);
    // The lengths 5 + 0 + 0 + 4 fill the width of 9 exactly. If the colour byte 7 of the empty
    // fill were not consumed, it would be taken for the kind of the next run.
    s.Literal({1, 2, 3, 4, 5}).Literal({}).Fill(0, 7).Literal({6, 7, 8, 9});
    s.Fill(9, 3);
    DrawSprite(show, 0, 0, Place(s));
    const uint8_t row0[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, kUntouched};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Bb(x, 0), row0[x]) << x;
    for (int x = 0; x < 9; ++x) EXPECT_EQ(Bb(x, 1), 3) << x;
    EXPECT_EQ(Bb(9, 1), kUntouched);
}

TEST_F(SpriteTest, DrawSpriteMirroredPutsColumnZeroAtXPlusWidthAndNeverWritesColumnX) {
    SpriteBytes s(3, 1);
    s.Literal({1, 2, 3});
    DrawSpriteMirrored(show, 10, 5, Place(s));
    EXPECT_EQ(Bb(13, 5), 1);
    EXPECT_EQ(Bb(12, 5), 2);
    EXPECT_EQ(Bb(11, 5), 3);
    EXPECT_EQ(Bb(10, 5), kUntouched);

    FillBackBuffer(kUntouched);
    DrawSpriteMirrored(show, 40, 60, Place(TestSprite()));
    ExpectFrame(Expected(40, 60, true));
}

// Only the position is given, because Expected works out the visible pixels from it.
struct ClipCase {
    const char* name;
    int16_t x, y;
    bool mirrored;
};

class SpriteClipCases : public SpriteTest, public ::testing::WithParamInterface<ClipCase> {};

TEST_P(SpriteClipCases, GivenAPositionThenOnlyTheVisibleColumnsAndRowsAreDrawn) {
    const ClipCase& c = GetParam();
    const FarPtr sprite = Place(TestSprite());
    // Watch comes after Place, so that the watched stretch holds the draw alone.
    Watch();
    if (c.mirrored) {
        DrawSpriteMirroredClipped(show, c.x, c.y, sprite);
    } else {
        DrawSpriteClipped(show, c.x, c.y, sprite);
    }
    ExpectFrame(Expected(c.x, c.y, c.mirrored));
    EXPECT_EQ(Escapes(), "");
}

// The mirrored cases sit one column away from the plain ones: at x = -1 the columns cover 0 to 7
// and the sprite is whole, while at x = 312 column 0 would be at 320 and is lost.
INSTANTIATE_TEST_SUITE_P(
    Clipping, SpriteClipCases,
    ::testing::Values(
        ClipCase{"Inside", 100, 100, false}, ClipCase{"LeftEdge", -3, 10, false},
        ClipCase{"RightEdge", 316, 10, false}, ClipCase{"OnlyColumnZero", 319, 10, false},
        ClipCase{"TopEdgeFiveRows", 50, -5, false}, ClipCase{"TopLeftCorner", -6, -2, false},
        ClipCase{"TopRightCorner", 314, -3, false}, ClipCase{"BottomRow", 20, 194, false},
        ClipCase{"MirroredInside", 100, 100, true}, ClipCase{"MirroredLeftEdge", -5, 10, true},
        ClipCase{"MirroredWholeAtMinusOne", -1, 10, true},
        ClipCase{"MirroredRightEdge", 312, 10, true}, ClipCase{"MirroredTopEdge", 312, -4, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SpriteTest, ClippedDrawsPutTheEdgeColumnsAtTheScreensEdges) {
    const FarPtr sprite = Place(TestSprite());
    DrawSpriteClipped(show, -3, 0, sprite);
    EXPECT_EQ(Bb(0, 0), 4) << "column 3 at screen column 0";
    EXPECT_EQ(Bb(0, 1), 7);

    FillBackBuffer(kUntouched);
    DrawSpriteClipped(show, 319, 0, sprite);
    EXPECT_EQ(Bb(319, 0), 1);
    EXPECT_EQ(Bb(319, 1), kUntouched) << "row 1 begins with a Skip";
    EXPECT_EQ(Bb(319, 2), 12);
    // Only column 0 is visible, and it has a pixel in five of the six rows; row 1 skips it.
    EXPECT_EQ(std::count(Frame().begin(), Frame().end(), kUntouched), 64'000 - 5);

    // x = 316: the Fill of row 0 begins at sprite column 3 = 319 - x.
    FillBackBuffer(kUntouched);
    DrawSpriteClipped(show, 316, 0, sprite);
    EXPECT_EQ(Bb(319, 0), 4);
    // Without clipping, column 4 of row 0 would be written at offset 320, which is this pixel.
    EXPECT_EQ(Bb(0, 1), kUntouched) << "nothing wraps into the next row";

    FillBackBuffer(kUntouched);
    DrawSpriteMirroredClipped(show, 320 - kW, 0, sprite);
    EXPECT_EQ(Bb(319, 0), 2) << "every column but column 0";
    EXPECT_EQ(Bb(319 - 6, 2), 12);
}

TEST_F(SpriteTest, ClippedDrawsWhollyOffTheScreenDrawNothing) {
    const FarPtr sprite = Place(TestSprite());
    Watch();
    for (int16_t y : {int16_t(-kH), int16_t(-100), int16_t(200), int16_t(32'000)}) {
        DrawSpriteClipped(show, 10, y, sprite);
        DrawSpriteMirroredClipped(show, 10, y, sprite);
    }
    // At x = -8 the last plain column is at -1. The mirrored draw would still show column 0 at
    // screen column 0 there, so it is tested separately at -9, and at 319, where its leftmost
    // column is at 320.
    for (int16_t x : {int16_t(-kW - 1), int16_t(-kW), int16_t(320), int16_t(-32'768)}) {
        DrawSpriteClipped(show, x, 10, sprite);
    }
    DrawSpriteMirroredClipped(show, -kW - 1, 10, sprite);
    DrawSpriteMirroredClipped(show, 319, 10, sprite);
    EXPECT_EQ(std::count(Frame().begin(), Frame().end(), kUntouched), 64'000);
    EXPECT_EQ(Escapes(), "");
}

TEST_F(SpriteTest, SkipSpriteRowsWalksWholeRowsOnlyForNegativeY) {
    Place(TestSprite());
    // The function takes the address of the first run, so the two header bytes are stepped over
    // here.
    const FarPtr rows = show.animationSegment.Far(kAt + 2);
    EXPECT_EQ(SkipSpriteRows(show, rows, 0, kW), rows);
    EXPECT_EQ(SkipSpriteRows(show, rows, 7, kW), rows);
    int offset = kAt + 2;
    for (int y = 1; y <= kH; ++y) {
        // A y of -1 walks row 0, from offset 302 to 312; -2 also walks row 1, to 323.
        offset += kRowBytes[y - 1];
        EXPECT_EQ(SkipSpriteRows(show, rows, int16_t(-y), kW),
                  show.animationSegment.Far(uint16_t(offset)))
            << y;
    }
    // The six rows take 58 bytes. With the header that is 60, so the walk ends exactly behind the
    // sprite.
    EXPECT_EQ(offset, kAt + int(TestSprite().Bytes().size()));
}

TEST_F(SpriteTest, TheTitleFramesChangeNothingOutsideTheirBox) {
    for (uint16_t at : kFrameOffsets) {
        // Refilled for each frame, so a stray pixel is blamed on the frame that drew it.
        FillBackBuffer(kUntouched);
        DrawSprite(show, kAnimationX, kAnimationY, show.animationSegment.Far(at));
        for (int y = 0; y < 200; ++y) {
            for (int x = 0; x < 320; ++x) {
                const bool inBox = x >= 33 && x <= 116 && y >= 39 && y <= 144;
                if (!inBox) {
                    ASSERT_EQ(Bb(x, y), kUntouched) << "frame at " << at;
                }
            }
        }
    }
}

// ---- Data that breaks the format ---------------------------------------------------------

TEST_F(SpriteTest, ARunOvershootingItsRowIsCutAtTheRowsEnd) {
    SpriteBytes s(4, 2);
    // Four pixels are drawn and two dropped, but all six data bytes must be passed. Otherwise 5
    // would be read as the kind of the next run.
    s.Literal({1, 2, 3, 4, 5, 6});  // two pixels too many; its data is still consumed
    s.Fill(4, 9);
    DrawSprite(show, 10, 10, Place(s));
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Bb(10 + x, 10), x + 1);
    EXPECT_EQ(Bb(14, 10), kUntouched);
    EXPECT_EQ(Bb(15, 10), kUntouched);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(Bb(10 + x, 11), 9) << "the next row stays in line";
}

TEST_F(SpriteTest, AnUnknownRunKindEndsTheDraw) {
    SpriteBytes s(2, 3);
    // Kind 3 comes where row 1 begins. The fills after it are well formed, yet they must not be
    // drawn, since the length of an unknown run cannot be known.
    s.Fill(2, 5).Raw({3, 2}).Fill(2, 6).Fill(2, 7);
    DrawSpriteClipped(show, 0, 0, Place(s));
    EXPECT_EQ(Bb(0, 0), 5);
    EXPECT_EQ(Bb(0, 1), kUntouched);
    EXPECT_EQ(Bb(0, 2), kUntouched);
}

TEST_F(SpriteTest, BrokenSpritesNeverReachOutsideTheirSegmentOrTheBackBuffer) {
    // Zeros read as Skip runs of length 0, which never complete a row; a draw that waited for the
    // row to fill would not end.
    std::ranges::fill(show.animationSegment.Bytes(), uint8_t(0));  // zero-length Skips
    // A stray read here would decode as a Fill of two pixels in colour 2, which is the colour
    // counted after the draws.
    std::ranges::fill(show.bankSegment.Bytes(), uint8_t(0x02));    // the next segment: fills
    struct Broken {
        const char* name;
        SpriteBytes sprite;
        uint16_t at;
        int16_t x, y;
    };
    SpriteBytes zeroRuns(5, 5);  // zero-length Skips for ever
    for (int i = 0; i < 40; ++i) zeroRuns.Skip(0);
    SpriteBytes wide(255, 255);  // every row one Fill of 255
    for (int r = 0; r < 255; ++r) wide.Fill(255, 0x31);
    SpriteBytes tail(200, 200);  // at the end of the segment; the reads beyond it give 0
    SpriteBytes longLiteral(255, 2);
    // The data would start at offset 28,604 and reach 28,858.
    longLiteral.Raw({1, 255});  // a Literal whose data runs past the segment's end
    const Broken cases[] = {
        {"ZeroLengthRunsForEver", zeroRuns, 300, 0, 0},
        {"HugeAtTheBottomRight", wide, 300, 300, 190},
        {"HugeAtTheTopLeft", wide, 300, -200, -100},
        {"AtTheSegmentsEnd", tail, 28'718, 5, 5},
        {"LiteralPastTheSegmentsEnd", longLiteral, 28'600, 0, 0},
    };
    for (const auto& c : cases) {
        const FarPtr sprite = Place(c.sprite, c.at);
        Watch();
        // The plain draws do not clip to the screen, so the positions beyond its edges also test
        // how they keep to the buffer.
        DrawSprite(show, c.x, c.y, sprite);
        DrawSpriteMirrored(show, c.x, c.y, sprite);
        DrawSpriteClipped(show, c.x, c.y, sprite);
        DrawSpriteMirroredClipped(show, c.x, c.y, sprite);
        // Asks for 300 rows, more than any of these sprites has. The result is ignored; the walk
        // only has to end.
        SkipSpriteRows(show, show.animationSegment.Far(uint16_t(c.at + 2)), -300, 255);
        EXPECT_EQ(Escapes(), "") << c.name;
        EXPECT_EQ(std::count(Frame().begin(), Frame().end(), 0x02), 0)
            << c.name << ": nothing read from the bank segment";
    }
}

TEST_F(SpriteTest, AClippedSpriteReachingBelowTheScreenStopsAtTheLastRow) {
    SpriteBytes s(2, 10);
    for (int r = 0; r < 10; ++r) s.Fill(2, uint8_t(r + 1));
    const FarPtr sprite = Place(s);
    Watch();
    // Rows 0 to 4 fall on screen rows 195 to 199; row 5 would be at 200, past the end of the
    // buffer.
    DrawSpriteClipped(show, 0, 195, sprite);
    for (int r = 0; r < 5; ++r) EXPECT_EQ(Bb(0, 195 + r), r + 1);
    EXPECT_EQ(Bb(0, 0), kUntouched) << "no row wraps round to the top";
    EXPECT_EQ(Escapes(), "");
}

TEST_F(SpriteTest, DrawingChargesTimeFromRunAndPixelCounts) {
    const FarPtr sprite = Place(TestSprite());
    const Cycles before = pc.Now();
    DrawSprite(show, 0, 0, sprite);
    // The rows of TestSprite have 3 + 2 + 1 + 3 + 3 + 2 runs, the two empty ones included. Of its
    // 48 pixels 6 are skipped, and skipped pixels cost nothing beyond their run.
    const Cycles runs = 14, pixels = 42;
    EXPECT_EQ(pc.Now() - before,
              cost::kDrawSetup + runs * cost::kSpriteRun + pixels * cost::kSpritePixel);
}

}  // namespace
}  // namespace ts
