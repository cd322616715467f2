// The display's globals: the fade step and level, the fast DAC upload switch, and the rectangle
// through which callers pass a blit's size and position.
#pragma once

#include <cstdint>

namespace ts {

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
