// The picture scaled on the processor, straight into a window's own memory of 32-bit pixels:
// the window's way to draw where no graphics card is to be had (window/private/gpu_probe.h). Only
// the part of the picture that changed since the last one is scaled again (the animation is a small
// part of the picture), and only that part need be sent to the display.
#pragma once

#include <cstdint>
#include <vector>

#include "frontend/picture_layout.h"
#include "platform/picture.h"

namespace ts {

// A window's memory: `height` lines of `width` pixels, `pitch` bytes apart, each pixel 32 bits
// with 8 bits per colour at the given shifts (and the alpha bits set).
struct PixelBuffer {
    uint8_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    uint32_t redShift = 16;
    uint32_t greenShift = 8;
    uint32_t blueShift = 0;
    uint32_t alphaMask = 0;
};

// The rows of a picture [top, bottom) that may differ from the picture drawn before.
struct PictureRows {
    int top;
    int bottom;
};

// The smallest rectangle of `picture` holding every pixel that differs from `before`, a picture
// of the same size; width 0 when none does. Only `rows` are looked at: nothing outside them
// changed, and `before` need hold the earlier picture in them alone.
Rect ChangedRect(const Picture& picture, const Picture& before, PictureRows rows = {0, 1 << 30});

class SoftwareScaler {
  public:
    SoftwareScaler(Aspect aspect, Filter filter) : aspect_(aspect), filter_(filter) {}

    // What of the buffer a draw changed: all of it, a rectangle, or nothing (width 0).
    struct Update {
        bool whole = false;
        Rect changed;
    };

    // Draws `picture` into `out`. `before` is the picture drawn last into the same buffer, as
    // far as `rows` go: nothing outside them changed, and only they are compared. The whole
    // buffer is drawn again (the bars black) when `whole` asks for it, or when the buffer's
    // size, the picture's size or the picture's rectangle has changed since.
    Update Draw(const Picture& picture, const Picture& before, bool whole, const PixelBuffer& out,
                PictureRows rows = {0, 1 << 30});

  private:
    Aspect aspect_;
    Filter filter_;
    Rect drawnRect_;
    Size drawnSize_;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
};

}  // namespace ts
