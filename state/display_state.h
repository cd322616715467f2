// The frame's layout and the display's globals: the fade step and level, the fast DAC upload
// switch, and the rectangle through which callers pass a blit's size and position.
#pragma once

#include <cstdint>

namespace ts {

// The frame: 320 x 200 palette indices, row after row, in the back buffer and in video memory.
inline constexpr int kScreenWidth = 320;
inline constexpr int kScreenHeight = 200;
inline constexpr uint32_t kFrameBytes = 64'000;
// Where pixel (x, y) of the frame is, wrapping at 16 bits as the drawing code's offsets do.
inline uint16_t PixelOffset(int16_t x, int16_t y) {
    return uint16_t(uint16_t(y) * uint16_t(kScreenWidth) + uint16_t(x));
}

// The global rectangle through which callers pass a blit's size and position.
struct BlitRect {
    int16_t width = 0;
    int16_t height = 0;
    int16_t x = 0;
    int16_t y = 0;
};

struct DisplayState {
    int8_t fadeDelta = 0;
    int8_t fadeLevel = 0;
    uint8_t fastDacUpload = 0;
    BlitRect blitRect;
};

}  // namespace ts
