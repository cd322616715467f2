// The sprite patch cache: what a run-length sprite draw wrote, kept so that a draw of the same
// bytes at the same place stores those pixels again instead of decoding the runs.
//
// The show holds it beside the display's state, not among the records the show itself keeps, and
// it changes nothing the show can see: the back buffer ends
// up the same and the draw charges the same cycles whether the cache is on or off. Turning it off
// makes every draw decode, which is what the tests compare it against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "state/memory_image.h"

namespace ts {

// Where a sprite's rows go: sprite column c of a row to x + c, or to x + width - c when mirrored;
// columns outside lowColumn to highColumn are stepped over.
struct SpritePlacement {
    bool mirrored = false;
    int x = 0;
    int firstRow = 0;  // screen row of the first row drawn
    int rows = 0;      // rows drawn
    int lowColumn = 0;
    int highColumn = 0;
    bool operator==(const SpritePlacement&) const = default;
};

// One draw: the runs at `start` of `source`, a sprite `width` wide, placed on the back buffer's
// frame. `runsBefore` counts the runs the draw has already walked (a clipped draw's rows above
// the screen), which the walk's limit on runs depends on.
struct SpriteDraw {
    Surface source;
    uint16_t start = 0;
    uint32_t runsBefore = 0;
    int width = 0;
    SpritePlacement placement;
};

// What a decode did besides writing pixels.
struct SpriteDecoded {
    uint32_t consumed = 0;  // bytes read from `start` on
    uint32_t runs = 0;      // runs read
    uint64_t pixels = 0;    // pixels written
};

// The decode the cache stands in for, run on request onto a patch.
class SpriteDecoder {
  public:
    // Decodes the draw onto `patch`, its rows `stride` bytes apart, the first row's base at
    // offset 0, exactly as onto the frame.
    virtual SpriteDecoded Decode(const Surface& patch, uint32_t stride) const = 0;

  protected:
    ~SpriteDecoder() = default;
};

class SpritePatchCache {
  public:
    void TurnOff() { on_ = false; }
    // Draws made from a patch recorded by an earlier draw.
    uint64_t Hits() const { return hits_; }

    // Draws from a stored patch when one matches; otherwise decodes the draw once onto a frame
    // patch of 00h and once onto one of FFh, keeps what it wrote, and draws from that. Returns
    // nothing, having written nothing, for a draw the cache cannot stand in for (off, wrapping
    // the frame or the source, reading the frame it draws on): the caller decodes it.
    std::optional<SpriteDecoded> Draw(const SpriteDraw& draw, const Surface& frame,
                                      const SpriteDecoder& decoder);

  private:
    // The draw's effect on the rows it touches: width + 1 bytes from each row's base (a mirrored
    // row reaches x + width), with a mask of the bytes written.
    struct Patch {
        const uint8_t* source = nullptr;
        uint32_t sourceSize = 0;
        uint16_t start = 0;
        uint32_t runsBefore = 0;
        int width = 0;
        SpritePlacement placement;
        std::vector<uint8_t> data;  // the bytes the decode read
        std::vector<uint8_t> values;
        std::vector<uint8_t> mask;  // FFh where written
        SpriteDecoded decoded;
    };
    static constexpr size_t kCapacity = 16;

    const Patch* Find(const SpriteDraw& draw) const;
    std::optional<Patch> Record(const SpriteDraw& draw, const SpriteDecoder& decoder) const;
    const Patch& Keep(Patch patch);

    std::vector<Patch> patches_;
    size_t next_ = 0;  // the patch replaced when all are in use
    uint64_t hits_ = 0;
    bool on_ = true;
};

}  // namespace ts
