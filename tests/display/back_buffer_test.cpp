// Tests of the pixel offset rule, the clears and fills, and the rectangle transfers.
#include <gtest/gtest.h>

#include <numeric>

#include "display_fixture.h"

namespace ts {
namespace {

using testing_support::DisplayTest;

struct OffsetCase {
    int16_t x, y;
    uint16_t offset;
};

// Coordinates are not range-checked; the result is reduced modulo 65,536. (5, -1) gives 5 - 320 =
// -315, which becomes 65,221, and (0, 205) gives 65,600, which becomes 64. Results from 64,000 up
// lie behind the visible frame.
TEST(PixelOffset, IsColumnPlus320TimesRowIn16Bits) {
    const OffsetCase cases[] = {
        {0, 0, 0},       {319, 199, 63'999}, {0, 200, 64'000}, {10, 10, 3'210},
        {-1, 0, 65'535}, {0, 205, 64},       {5, -1, 65'221},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PixelOffset(c.x, c.y), c.offset) << c.x << "," << c.y;
    }
}

// The transfers take their size, and all but FillRect their position, from the shared blitRect,
// which stays set until the next Rect call. Block numbers its bytes from 1, so a copied byte never
// looks like the 0 of a cleared buffer for the short blocks used here.
class BackBufferTest : public DisplayTest {
  protected:
    // Six distinct bytes at `offset` of the picture segment, the packed block sources.
    FarPtr Block(uint16_t offset, int count) {
        for (int i = 0; i < count; ++i)
            show.pictureSegment.Set(offset + uint32_t(i), uint8_t(i + 1));
        return show.pictureSegment.Far(offset);
    }
    void Rect(int16_t w, int16_t h, int16_t x, int16_t y) { show.display.blitRect = {w, h, x, y}; }
};

TEST_F(BackBufferTest, ClearBackBufferFillsTheFrameAndNothingElse) {
    std::ranges::fill(pc.VideoMemory(), uint8_t(0x33));
    // Watch comes after the memory has been prepared, so that the test's own fills are not taken
    // for stray writes. Escapes is passed true in the tests where video memory is a proper target.
    Watch();
    ClearBackBuffer(show, 7);
    EXPECT_TRUE(std::ranges::all_of(Frame(), [](uint8_t b) { return b == 7; }));
    EXPECT_EQ(Escapes(), "") << "video memory and the 16 spare bytes stay as they were";
}

TEST_F(BackBufferTest, FillScreenWritesVideoMemoryUpToItsLastTwoBytes) {
    std::ranges::fill(pc.VideoMemory(), uint8_t(0x33));
    // A different value in the back buffer shows whether the fill touches it as well as video
    // memory.
    FillBackBuffer(0x44);
    Watch();
    FillScreen(show, 9);
    auto video = pc.VideoMemory();
    EXPECT_TRUE(
        std::all_of(video.begin(), video.begin() + 65'534, [](uint8_t b) { return b == 9; }));
    // The fill covers 65,534 bytes, far more than the 64,000 that are visible, yet leaves the last
    // two of the segment alone.
    EXPECT_EQ(Video(65'534), 0x33);
    EXPECT_EQ(Video(65'535), 0x33);
    EXPECT_TRUE(std::ranges::all_of(Frame(), [](uint8_t b) { return b == 0x44; }));
    EXPECT_EQ(Escapes(true), "");
}

TEST_F(BackBufferTest, PutBlockCopiesRowsAtTheRectangleAndReturnsTheAddressPastTheBlock) {
    const FarPtr src = Block(100, 6);
    Rect(3, 2, 10, 10);
    for (const uint16_t dest : {kVideoSegment, show.backBuffer.Segment()}) {
        // Both targets are cleared in each round, or the block from the first round could pass for
        // the result of the second.
        std::ranges::fill(pc.VideoMemory(), uint8_t(0));
        FillBackBuffer(0);
        Watch();
        const FarPtr end = PutBlock(show, src, dest);
        EXPECT_EQ(end, show.pictureSegment.Far(106));
        const uint8_t* out =
            dest == kVideoSegment ? pc.VideoMemory().data() : show.backBuffer.Bytes().data();
        // The rectangle starts at 10 * 320 + 10 = 3,210. Each window takes one byte more on either
        // side, and the second row is 320 bytes further on.
        EXPECT_EQ(std::vector<uint8_t>(out + 3'209, out + 3'214),
                  std::vector<uint8_t>({0, 1, 2, 3, 0}));
        EXPECT_EQ(std::vector<uint8_t>(out + 3'529, out + 3'534),
                  std::vector<uint8_t>({0, 4, 5, 6, 0}));
        EXPECT_EQ(std::count(out, out + 64'000, 0), 64'000 - 6);
        EXPECT_EQ(Escapes(dest == kVideoSegment), "");
    }
}

TEST_F(BackBufferTest, PutBlockReadsNothingBeyondItsSegmentAndWrapsTheSourceOffset) {
    // The animation segment follows the picture segment in memory; a block running past the
    // picture's 64,000 bytes reads zeros, never its neighbour's bytes.
    std::ranges::fill(show.animationSegment.Bytes(), uint8_t(0xAA));
    show.pictureSegment.Set(63'998, 0x11);
    show.pictureSegment.Set(63'999, 0x12);
    // A non-zero background proves that the missing source bytes are written as zeros and not
    // skipped.
    FillBackBuffer(0x77);
    Rect(4, 1, 0, 0);
    // The returned address moves on by the full 4 bytes, to 64,002, even though only two of them
    // exist in the segment.
    EXPECT_EQ(PutBlock(show, show.pictureSegment.Far(63'998), show.backBuffer.Segment()),
              show.pictureSegment.Far(64'002));
    EXPECT_EQ(Bb(0, 0), 0x11);
    EXPECT_EQ(Bb(1, 0), 0x12);
    EXPECT_EQ(Bb(2, 0), 0);
    EXPECT_EQ(Bb(3, 0), 0);

    show.pictureSegment.Set(0, 0x21);
    Rect(3, 1, 0, 1);
    // Three bytes from 65,535 are read at 65,535, 0 and 1, so the address returned is 2 and the
    // byte at offset 0 lands in column 1.
    EXPECT_EQ(PutBlock(show, show.pictureSegment.Far(65'535), show.backBuffer.Segment()),
              show.pictureSegment.Far(2));
    EXPECT_EQ(Bb(1, 1), 0x21) << "the source offset wraps to the segment's start";
}

TEST_F(BackBufferTest, PutBlockToBackBufferIsPutBlockIntoTheBackBuffer) {
    const FarPtr src = Block(0, 12);
    Rect(4, 3, 100, 50);
    PutBlockToBackBuffer(show, src);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(Bb(100 + c, 50 + r), r * 4 + c + 1);
}

TEST_F(BackBufferTest, CroppedTransfersWriteTheirPartOfTheBlockAtXAndNothingElse) {
    // A 5 x 2 block of 1-5 over 6-10 at (20, 30): skipping columns writes the right-hand ones at
    // x, keeping them writes the left-hand ones.
    const struct {
        const char* name;
        void (*put)(Show&, FarPtr, int16_t);
        int16_t columns;
        std::vector<std::vector<uint8_t>> rows;  // what stands at (20, 30) on
    } cases[] = {
        {"skip 2", PutBlockSkipLeft, 2, {{3, 4, 5}, {8, 9, 10}}},
        {"keep 2", PutBlockKeepLeft, 2, {{1, 2}, {6, 7}}},
        {"skip 4", PutBlockSkipLeft, 4, {{5}, {10}}},
        {"keep 4", PutBlockKeepLeft, 4, {{1, 2, 3, 4}, {6, 7, 8, 9}}},
    };
    for (const auto& c : cases) {
        const FarPtr src = Block(0, 10);
        Rect(5, 2, 20, 30);
        FillBackBuffer(0);
        c.put(show, src, c.columns);
        // The whole frame is compared, so a stray byte anywhere fails the case.
        std::vector<uint8_t> want(64'000, 0);
        for (size_t r = 0; r < c.rows.size(); ++r)
            for (size_t x = 0; x < c.rows[r].size(); ++x)
                want[(30 + r) * 320 + 20 + x] = c.rows[r][x];
        EXPECT_TRUE(std::ranges::equal(Frame(), want)) << c.name;
    }
}

TEST_F(BackBufferTest, CroppedTransfersAtTheirLimitsMatchThePlainTransferOrWriteNothing) {
    const FarPtr src = Block(0, 21);  // 7 x 3
    Rect(7, 3, 300, 190);
    FillBackBuffer(0);
    PutBlockToBackBuffer(show, src);
    // This has to be a copy: Frame() gives access to the back buffer itself, which the next fill
    // overwrites.
    const std::vector<uint8_t> plain(Frame().begin(), Frame().end());

    FillBackBuffer(0);
    PutBlockSkipLeft(show, src, 0);
    EXPECT_TRUE(std::ranges::equal(Frame(), plain)) << "skip 0";
    FillBackBuffer(0);
    PutBlockKeepLeft(show, src, 7);
    EXPECT_TRUE(std::ranges::equal(Frame(), plain)) << "keep = width";

    FillBackBuffer(0);
    Watch();
    // Skipping all 7 columns or keeping none leaves nothing to copy. Counts below 0 or above the
    // width must write nothing either, and the single check below covers all five calls.
    PutBlockSkipLeft(show, src, 7);
    PutBlockKeepLeft(show, src, 0);
    PutBlockSkipLeft(show, src, 8);   // outside the domain
    PutBlockSkipLeft(show, src, -1);  // outside the domain
    PutBlockKeepLeft(show, src, 8);   // outside the domain
    EXPECT_EQ(std::count(Frame().begin(), Frame().end(), 0), 64'000);
    EXPECT_EQ(Escapes(), "");
}

TEST_F(BackBufferTest, PresentRectCopiesTheSameRectangleOffsetForOffset) {
    // The byte values repeat every 256 offsets while a row has 320, so neighbouring rows are
    // shifted by 64 and a copy from the wrong row is noticed.
    std::iota(Frame().begin(), Frame().end(), uint8_t(1));
    std::ranges::fill(pc.VideoMemory(), uint8_t(0));
    Rect(5, 3, 101, 50);
    Watch();
    PresentRect(show, kVideoSegment);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const bool inside = x >= 101 && x < 106 && y >= 50 && y < 53;
            const uint32_t o = uint32_t(x + 320 * y);
            // An assertion that ends the test, since a wrong offset could otherwise report up to
            // 64,000 failures.
            ASSERT_EQ(Video(o), inside ? Bb(x, y) : 0) << x << "," << y;
        }
    }
    EXPECT_EQ(Escapes(true), "");
}

TEST_F(BackBufferTest, FillRectFillsWidthByHeightAtItsOwnPosition) {
    FillBackBuffer(0);
    Rect(3, 2, 200, 150);  // x and y of the rectangle are not used
    // The position comes from the arguments, while width and height still come from blitRect.
    FillRect(show, 2, 3, 9);
    EXPECT_EQ(std::count(Frame().begin(), Frame().end(), 9), 6);
    for (int y : {3, 4})
        for (int x : {2, 3, 4}) EXPECT_EQ(Bb(x, y), 9);
}

TEST_F(BackBufferTest, FillRectWithWidthZeroOrNegativeWritesNothing) {
    FillBackBuffer(0);
    // Read as unsigned, -5 would be a width of 65,531, so the sign has to be respected.
    for (int w : {0, -5}) {
        Rect(int16_t(w), 10, 0, 0);
        FillRect(show, 10, 10, 9);
    }
    EXPECT_EQ(std::count(Frame().begin(), Frame().end(), 0), 64'000);
}

TEST_F(BackBufferTest, PresentFullScreenCopiesTheFrameAndKeepsXAndY) {
    std::iota(Frame().begin(), Frame().end(), uint8_t(3));
    Rect(5, 6, 7, 8);
    PresentFullScreen(show, kVideoSegment);
    // The call leaves its size behind in blitRect: the 5 x 6 set above is gone, and a later
    // transfer that needs another size must set it again.
    EXPECT_EQ(show.display.blitRect.width, 320);
    EXPECT_EQ(show.display.blitRect.height, 200);
    EXPECT_EQ(show.display.blitRect.x, 7);
    EXPECT_EQ(show.display.blitRect.y, 8);
    EXPECT_TRUE(std::ranges::equal(pc.VideoMemory().first(64'000), Frame()));
}

TEST_F(BackBufferTest, PresentRectOfTheShowCostsTheVideoBusTime) {
    Rect(320, 200, 0, 0);
    const Cycles before = pc.Now();
    PresentRect(show, kVideoSegment);
    // A lower bound, so further costs of the copy may be added without breaking the test.
    EXPECT_GE(pc.Now() - before, Cycles(64'000) * cost::kVideoByte);
}

struct OutsideCase {
    int16_t width, height, x, y;
};

TEST_F(BackBufferTest, RectanglesOutsideTheFrameNeverWriteOutsideTheBackBufferOrVideoMemory) {
    std::iota(show.pictureSegment.Bytes().begin(), show.pictureSegment.Bytes().end(), uint8_t(1));
    const OutsideCase cases[] = {
        {40, 5, 300, 10},  {10, 20, 0, 195}, {10, 10, -5, -5}, {320, 200, 319, 199},
        {1000, 300, 0, 0}, {-3, 5, 0, 0},    {5, -3, 0, 0},
    };
    for (const auto& c : cases) {
        // Watching anew for each case ties a stray write to the rectangle that caused it. What
        // lands inside the frame is not checked; (-5, -5), for example, wraps to offset 63,931,
        // which is in row 199.
        Watch();
        Rect(c.width, c.height, c.x, c.y);
        PutBlock(show, show.pictureSegment.Far(0), show.backBuffer.Segment());
        PutBlock(show, show.pictureSegment.Far(0), kVideoSegment);
        PutBlockSkipLeft(show, show.pictureSegment.Far(0), 1);
        PutBlockKeepLeft(show, show.pictureSegment.Far(0), 1);
        PresentRect(show, kVideoSegment);
        FillRect(show, c.x, c.y, 5);
        EXPECT_EQ(Escapes(true), "") << c.width << "x" << c.height << " at " << c.x << "," << c.y;
    }
}

TEST_F(BackBufferTest, ARectangleRunningPastTheLastRowWrapsToTheTopOfTheFrame) {
    FillBackBuffer(0);
    Rect(1, 6, 7, 200);  // rows 200 to 205: offsets 64,007 and up, then 7 + 64 after the wrap
    // The wrap is by offset and not by row: 65,536 is column 256 of row 204, so column 7 of that
    // row, at 65,287, is still dropped.
    FillRect(show, 7, 200, 9);
    EXPECT_EQ(Bb(7 + 64, 0), 9) << "row 205 lands at offset 71";
    EXPECT_EQ(std::count(Frame().begin(), Frame().end(), 9), 1)
        << "rows 200 to 204 fall past the frame and are dropped";
}

TEST_F(BackBufferTest, ADestinationThatIsNeitherVideoNorTheBackBufferReceivesNothing) {
    Watch();
    // The largest rectangle gives a write to the wrong place the best chance of being seen.
    Rect(320, 200, 0, 0);
    PutBlock(show, show.pictureSegment.Far(0), 0x5000);
    PresentRect(show, 0x5000);
    PresentFullScreen(show, 0x5000);
    EXPECT_EQ(Escapes(), "");
}

}  // namespace
}  // namespace ts
