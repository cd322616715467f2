// The monitor's picture as the frames the video's encoder takes.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/picture.h"

namespace ts {

// The 640 x 400 RGB frame of a monitor picture into `frame`: mode 13h doubled both ways, the
// text screen with the ninth column of each character cell left out (the 8 x 16 glyphs as they
// are); black for a picture of any other size. `frame` keeps its memory from frame to frame.
void FillVideoFrame(const Picture& picture, std::vector<uint8_t>& frame);

inline constexpr int kVideoWidth = 640;
inline constexpr int kVideoHeight = 400;
// The size of the videos with sound: square pixels at 4:3, each pixel of the show 5 x 6.
inline constexpr int kSquareWidth = 1600;
inline constexpr int kSquareHeight = 1200;

// The GIF's frame in ffmpeg's "pal8" into `frame`: 640 x 480 DAC indices (each pixel of mode 13h
// 2 wide and 2 or 3 rows high, the text screen without the ninth column of its cells), then the
// DAC as 256 words 0xAARRGGBB in the machine's byte order; indices 0 for a picture of any other
// size.
inline constexpr int kIndexedWidth = 640;
inline constexpr int kIndexedHeight = 480;
void FillIndexedFrame(const IndexedPicture& picture, std::vector<uint8_t>& frame);

}  // namespace ts
