// The video's frames pixel by pixel: mode 13h doubled, the text screen's cells cut to eight
// columns, the GIF's indices and palette.
#include "capture/video_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace ts {
namespace {

// A picture whose every pixel has a colour of its own position, so that a pixel taken from the
// wrong place shows: red = x, green = y, blue = x / 256 + 4 y / 256.
Picture Positions(int width, int height) {
    Picture picture{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &picture.rgb[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = uint8_t(x / 256 + 4 * (y / 256));
        }
    return picture;
}

std::array<uint8_t, 3> At(const std::vector<uint8_t>& frame, int x, int y) {
    const uint8_t* p = &frame[(size_t(y) * kVideoWidth + x) * 3];
    return {p[0], p[1], p[2]};
}

std::array<uint8_t, 3> At(const Picture& picture, int x, int y) {
    const uint8_t* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
    return {p[0], p[1], p[2]};
}

TEST(VideoFrame, GivenMode13hThenEveryPixelIsATwoByTwoBlockOfItsColour) {
    const Picture picture = Positions(320, 200);
    std::vector<uint8_t> frame;
    FillVideoFrame(picture, frame);
    ASSERT_EQ(frame.size(), size_t(kVideoWidth) * kVideoHeight * 3);
    for (int y = 0; y < kVideoHeight; ++y)
        for (int x = 0; x < kVideoWidth; ++x)
            ASSERT_EQ(At(frame, x, y), At(picture, x / 2, y / 2)) << x << "," << y;
}

TEST(VideoFrame, GivenTheTextScreenThenEachCellKeepsItsFirstEightColumnsAndLosesTheNinth) {
    const Picture picture = Positions(720, 400);
    std::vector<uint8_t> frame;
    FillVideoFrame(picture, frame);
    ASSERT_EQ(frame.size(), size_t(kVideoWidth) * kVideoHeight * 3);
    for (int y = 0; y < kVideoHeight; ++y)
        for (int x = 0; x < kVideoWidth; ++x)
            ASSERT_EQ(At(frame, x, y), At(picture, x / 8 * 9 + x % 8, y)) << x << "," << y;
}

TEST(VideoFrame, GivenAFrameOfAnotherSizeBeforeThenTheNextHasNothingLeftOfIt) {
    // The frame's memory is reused from one retrace to the next: a picture of no known size
    // (a mode the show never sets) is black, whatever the frame held.
    std::vector<uint8_t> frame(size_t(kVideoWidth) * kVideoHeight * 3 + 99, 0xAB);
    FillVideoFrame(Positions(640, 480), frame);
    EXPECT_EQ(frame, std::vector<uint8_t>(size_t(kVideoWidth) * kVideoHeight * 3, 0));
}

// An indexed picture whose index at (x, y) is (x + 3 y) % 256, with a palette whose colour i is
// (i, 255 - i, i / 2) except where the case makes two entries alike.
IndexedPicture Indices(int width, int height) {
    IndexedPicture picture{width, height, std::vector<uint8_t>(size_t(width) * height), {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.index[size_t(y) * width + x] = uint8_t((x + 3 * y) % 256);
    for (int i = 0; i < 256; ++i) {
        picture.palette[i * 3] = uint8_t(i);
        picture.palette[i * 3 + 1] = uint8_t(255 - i);
        picture.palette[i * 3 + 2] = uint8_t(i / 2);
    }
    return picture;
}

uint32_t PaletteWord(const std::vector<uint8_t>& frame, int i) {
    uint32_t word = 0;
    std::memcpy(&word, &frame[size_t(kIndexedWidth) * kIndexedHeight + i * 4], 4);
    return word;
}

TEST(IndexedFrame, GivenMode13hThenEachIndexIsTwoWideAndTheRowsFollowTheNearestLine) {
    const IndexedPicture picture = Indices(320, 200);
    std::vector<uint8_t> frame;
    FillIndexedFrame(picture, frame);
    ASSERT_EQ(frame.size(), size_t(kIndexedWidth) * kIndexedHeight + 1024);
    for (int y = 0; y < kIndexedHeight; ++y) {
        // Row y's middle, (y + 0.5) / 480 of the way down, falls on line (2 y + 1) * 200 / 960.
        const int line = (2 * y + 1) * 200 / 960;
        for (int x = 0; x < kIndexedWidth; ++x)
            ASSERT_EQ(frame[size_t(y) * kIndexedWidth + x], picture.index[line * 320 + x / 2])
                << x << "," << y;
    }
    for (int i = 0; i < 256; ++i) {
        const uint32_t want =
            0xFF000000u | uint32_t(i) << 16 | uint32_t(255 - i) << 8 | uint32_t(i / 2);
        EXPECT_EQ(PaletteWord(frame, i), want) << i;
    }
}

TEST(IndexedFrame, GivenTheTextScreenThenEachCellKeepsEightColumnsAndEachRowItsNearestLine) {
    const IndexedPicture picture = Indices(720, 400);
    std::vector<uint8_t> frame;
    FillIndexedFrame(picture, frame);
    for (int y = 0; y < kIndexedHeight; ++y) {
        const int line = (2 * y + 1) * 400 / 960;
        for (int x = 0; x < kIndexedWidth; ++x)
            ASSERT_EQ(frame[size_t(y) * kIndexedWidth + x],
                      picture.index[size_t(line) * 720 + x / 8 * 9 + x % 8])
                << x << "," << y;
    }
}

TEST(IndexedFrame, GivenTwoEntriesOfOneColourThenThePixelsOfTheLaterTakeTheFirst) {
    // ffmpeg's GIF encoder shows a pixel of a colour the palette holds twice in the wrong colour.
    IndexedPicture picture = Indices(320, 200);
    std::memcpy(&picture.palette[200 * 3], &picture.palette[7 * 3], 3);
    std::vector<uint8_t> frame;
    FillIndexedFrame(picture, frame);
    const uint8_t* pixels = frame.data();
    const size_t count = size_t(kIndexedWidth) * kIndexedHeight;
    EXPECT_EQ(std::count(pixels, pixels + count, uint8_t(200)), 0);
    // Index 200 sits at x = 200 - 3 y on line y; on line 0 that is pixels 400 and 401.
    EXPECT_EQ(frame[400], 7);
    EXPECT_EQ(frame[401], 7);
    // The palette itself is as the DAC holds it.
    EXPECT_EQ(PaletteWord(frame, 200), PaletteWord(frame, 7));
}

}  // namespace
}  // namespace ts
