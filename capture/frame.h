// The monitor's picture as the runner hands it over, once a virtual retrace, to the captures and
// the front end: the picture, and which of its rows changed since the frame before, found here
// and nowhere else. The picture is brought up to date row by row from what changed in the memory
// the monitor shows (any write counts, a write of the same value does not), the DAC and the mode.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/picture.h"
#include "platform/vga.h"

namespace ts {

// One frame. Its pictures belong to the FrameMaker that made it and stand until it looks again.
struct Frame {
    // What the monitor shows.
    const Picture& picture;
    // The same picture with rows [top, bottom) as the frame before showed them (a picture of
    // another size came afresh: then black); rows outside them are not kept.
    const Picture& before;
    // The rows of `picture` that changed since the frame before, [top, bottom); empty when none
    // did. The first frame, and the first of another size, has every row changed.
    int top = 0;
    int bottom = 0;
    // The picture before the DAC's lookup, when the maker keeps it (KeepIndexed); else null.
    const IndexedPicture* indexed = nullptr;

    bool Changed() const { return top < bottom; }
};

class FrameMaker {
  public:
    explicit FrameMaker(const Vga& vga) : vga_(vga) {}
    FrameMaker(const FrameMaker&) = delete;
    FrameMaker& operator=(const FrameMaker&) = delete;

    // Every frame also carries the picture before the DAC's lookup (for a GIF).
    void KeepIndexed() { keepIndexed_ = true; }

    // What the monitor shows now (a picture at a chosen virtual time between retraces): the
    // rows it changes count toward the next frame.
    const Picture& Now();
    // The frame to hand over now: the picture as the monitor shows it, and the rows changed since
    // the last frame was taken.
    Frame Take();

  private:
    // Rows [top, bottom) are about to change: each row of the hull of them and of the rows that
    // changed already keeps, in before_, what the last frame showed.
    void Widen(int top, int bottom);

    const Vga& vga_;
    bool keepIndexed_ = false;
    Picture picture_;
    Picture before_;
    IndexedPicture indexed_;
    int top_ = 0;  // the rows changed since the last frame, [top_, bottom_)
    int bottom_ = 0;
    // What the monitor showed when it was last looked at.
    bool seen_ = false;
    uint8_t seenMode_ = 0;
    std::array<uint8_t, 768> seenDac_{};
    std::vector<uint8_t> seenMemory_;
};

}  // namespace ts
