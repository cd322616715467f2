// Generators of the built-in palette, title picture and animation frames.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/lib/sprite_codec.h"

namespace ts::assets {

inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr int kFrameWidth = 84;
inline constexpr int kFrameHeight = 106;
inline constexpr int kFrameX = 33;  // where the show draws the frames
inline constexpr int kFrameY = 39;
inline constexpr int kFrameCount = 4;
inline constexpr int kAnimationSegmentSize = 28'720;
inline constexpr uint8_t kTransparent = 255;

// Sizes and run counts of the four frames, in order.
extern const SpriteTarget kFrameTargets[kFrameCount];

// 256 entries of red, green, blue, each 0-63: 768 bytes.
std::vector<uint8_t> MakePalette();

// The 320 x 200 title picture, one palette index a pixel, 255 where it is transparent.
std::vector<uint8_t> MakePicture();

// Frame 0-3 of the animation as an image (kSkipPixel where the frame leaves the picture).
SpriteImage MakeFrameImage(int frame);

// The four encoded frames back to back, then zero bytes up to the segment's size.
std::vector<uint8_t> MakeAnimation();

// The program's icon, `size` x `size` RGBA bytes: the ringed planet of the animation on a
// transparent ground, drawn at each size (a plainer design up to 24 pixels, so that it still
// reads at 16), never scaled from another size.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
std::vector<uint8_t> MakeIcon(int size);

}  // namespace ts::assets
