// Run-length sprites: decoding rows of Skip, Literal and Fill runs straight onto the back buffer,
// plain or mirrored left to right, unclipped or clipped at the left, right and top edges.
//
// Sprites are read in place through 16-bit offsets that wrap within their segment. Data that
// breaks the format is drawn as far as it can be and never reaches outside the segment or the
// back buffer's frame: a run that overshoots its row is cut at the row's end (its data is still
// consumed), and an unknown run kind, or more runs than the segment could hold, ends the draw.
#include <algorithm>

#include "display/display.h"
#include "display/private/surface.h"
#include "state/show.h"
#include "state/sprite_cache.h"

namespace ts {

namespace {

enum RunKind : uint8_t { kSkip = 0, kLiteral = 1, kFill = 2 };

// Every run takes at least two bytes, so a sprite inside a 64 KB segment has fewer runs than
// this; a walk that gets further is going round in data that is not a sprite.
constexpr uint32_t kMaxRuns = 0x10000 / 2;

struct Run {
    uint8_t kind = 0;
    int length = 0;
};

class SpriteReader {
  public:
    SpriteReader(const Surface& src, uint16_t cursor) : src_(src), cursor_(cursor) {}

    uint16_t Cursor() const { return cursor_; }
    uint32_t Runs() const { return runs_; }
    // Bytes stepped over since the start, wrapping or not.
    uint32_t Consumed() const { return consumed_; }
    uint8_t Byte() {
        ++consumed_;
        return ReadByte(src_, cursor_++);
    }
    void Advance(int n) {
        consumed_ += uint32_t(n);
        cursor_ = uint16_t(cursor_ + n);
    }
    const Surface& Source() const { return src_; }
    // Where a walk of `consumed` bytes and `runs` more runs from here ends.
    void Skip(uint32_t consumed, uint32_t runs) {
        Advance(int(consumed));
        runs_ += runs;
    }

    // The next run's kind and length; false where the data cannot be a run.
    bool Next(Run& run) {
        if (++runs_ > kMaxRuns) return false;
        run.kind = Byte();
        run.length = Byte();
        return run.kind <= kFill;
    }

    // Steps over the data of a run that is not drawn.
    void SkipData(const Run& run) {
        if (run.kind == kLiteral) Advance(run.length);
        if (run.kind == kFill) Advance(1);
    }

  private:
    Surface src_;
    uint16_t cursor_;
    uint32_t runs_ = 0;
    uint32_t consumed_ = 0;
};

// Walks `rows` rows of a sprite `width` wide without drawing. False on data that breaks the
// format.
bool SkipRows(SpriteReader& reader, int rows, int width) {
    for (int row = 0; row < rows; ++row) {
        for (int s = 0; s < width;) {
            Run run;
            if (!reader.Next(run)) return false;
            reader.SkipData(run);
            s += run.length;
        }
    }
    return true;
}

// Stores the k bytes at source offset s at the k destination offsets d, d - 1, ..., d - k + 1.
void CopyBytesBackwards(const Surface& dst, uint16_t d, const Surface& src, uint16_t s, int k) {
    if (d < dst.size && uint32_t(d) + 1 >= uint32_t(k) && uint32_t(s) + uint32_t(k) <= src.size) {
        uint8_t* out = dst.bytes + d;
        const uint8_t* in = src.bytes + s;
        for (int i = 0; i < k; ++i) out[-i] = in[i];
        return;
    }
    for (int i = 0; i < k; ++i) WriteByte(dst, uint16_t(d - i), ReadByte(src, uint16_t(s + i)));
}

// Decodes `placement.rows` rows from the reader onto `dst`, the first row's base at `rowBase`
// and each next one `stride` bytes on (on the frame, the row's column 0, 320 bytes apart).
// Sprite column c of a row goes to the base + c, or to the base + width - c when mirrored.
// Returns the pixels written.
uint64_t DecodeRows(const Surface& dst, SpriteReader& reader, int width,
                    const SpritePlacement& placement, uint16_t rowBase, uint32_t stride) {
    uint64_t pixels = 0;
    for (int row = 0; row < placement.rows; ++row) {
        for (int s = 0; s < width;) {
            Run run;
            if (!reader.Next(run)) {
                row = placement.rows;
                break;
            }
            // A run never continues into the next row: what overshoots the width is not drawn.
            const int last = std::min(s + run.length, width) - 1;
            const int a = std::max(s, placement.lowColumn);
            const int b = std::min(last, placement.highColumn);
            if (run.kind != kSkip && a <= b) {
                const int k = b - a + 1;
                pixels += uint64_t(k);
                // Destination of column a; a mirrored run is written leftwards from there.
                const uint16_t d =
                    placement.mirrored ? uint16_t(rowBase + width - a) : uint16_t(rowBase + a);
                if (run.kind == kLiteral) {
                    const uint16_t data = uint16_t(reader.Cursor() + (a - s));
                    if (placement.mirrored) {
                        CopyBytesBackwards(dst, d, reader.Source(), data, k);
                    } else {
                        CopyBytes(dst, d, reader.Source(), data, uint32_t(k));
                    }
                } else {
                    const uint8_t colour = ReadByte(reader.Source(), reader.Cursor());
                    FillBytes(dst, placement.mirrored ? uint16_t(d - (k - 1)) : d, colour,
                              uint32_t(k));
                }
            }
            reader.SkipData(run);
            s += run.length;
        }
        rowBase = uint16_t(rowBase + stride);
    }
    return pixels;
}

// The decode of one draw from where the reader stands, onto a patch instead of the frame; the
// reader itself does not move.
class PatchDecoder final : public SpriteDecoder {
  public:
    PatchDecoder(const SpriteReader& reader, int width, const SpritePlacement& placement)
        : reader_(reader), width_(width), placement_(placement) {}
    SpriteDecoded Decode(const Surface& patch, uint32_t stride) const override {
        SpriteReader walk = reader_;
        const uint64_t pixels = DecodeRows(patch, walk, width_, placement_, 0, stride);
        return {walk.Consumed() - reader_.Consumed(), walk.Runs() - reader_.Runs(), pixels};
    }

  private:
    const SpriteReader& reader_;
    int width_;
    const SpritePlacement& placement_;
};

// The patch cache stands in for the decode where it can; either way the draw charges for the
// runs walked and the pixels written.
void DrawRows(Show& show, SpriteReader& reader, int width, const SpritePlacement& placement) {
    const Surface dst = BackBufferFrame(show);
    const SpriteDraw draw{reader.Source(), reader.Cursor(), reader.Runs(), width, placement};
    uint64_t pixels = 0;
    if (const auto stored =
            show.spritePatches.Draw(draw, dst, PatchDecoder(reader, width, placement))) {
        reader.Skip(stored->consumed, stored->runs);
        pixels = stored->pixels;
    } else {
        const uint16_t rowBase = PixelOffset(int16_t(placement.x), int16_t(placement.firstRow));
        pixels = DecodeRows(dst, reader, width, placement, rowBase, kScreenWidth);
    }
    show.pc.Spend(cost::kDrawSetup + Cycles(reader.Runs()) * cost::kSpriteRun +
                  Cycles(pixels) * cost::kSpritePixel);
}

// The unclipped draws: every row and column at its place, offsets wrapping as they fall.
void DrawUnclipped(Show& show, int16_t x, int16_t y, FarPtr source, bool mirrored) {
    SpriteReader reader(SourceSegment(show, source.segment), source.offset);
    const int width = reader.Byte();
    const int height = reader.Byte();
    DrawRows(show, reader, width, {mirrored, x, y, height, 0, width - 1});
}

// The clipped draws: rejection, rows above the screen walked over, the visible columns only.
// Rows below the screen are not drawn either.
void DrawClipped(Show& show, int16_t x16, int16_t y16, FarPtr source, bool mirrored) {
    SpriteReader reader(SourceSegment(show, source.segment), source.offset);
    const int w = reader.Byte();
    const int h = reader.Byte();
    const int x = x16, y = y16;
    if (y + h - 1 < 0 || x + w < 0 || x > kScreenWidth - 1 || y > kScreenHeight - 1) return;
    int firstRow = y;
    int rows = h;
    if (y < 0) {
        if (!SkipRows(reader, -y, w)) return;
        firstRow = 0;
        rows = y + h;
    }
    rows = std::min(rows, kScreenHeight - firstRow);
    // Sprite column c lands on screen column x + c, or x + w - c when mirrored.
    const int low = mirrored ? std::max(0, x + w - (kScreenWidth - 1)) : std::max(0, -x);
    const int high = mirrored ? std::min(w - 1, x + w) : std::min(w - 1, kScreenWidth - 1 - x);
    DrawRows(show, reader, w, {mirrored, x, firstRow, rows, low, high});
}

}  // namespace

void DrawSprite(Show& show, int16_t x, int16_t y, FarPtr source) {
    DrawUnclipped(show, x, y, source, false);
}

void DrawSpriteMirrored(Show& show, int16_t x, int16_t y, FarPtr source) {
    DrawUnclipped(show, x, y, source, true);
}

void DrawSpriteClipped(Show& show, int16_t x, int16_t y, FarPtr source) {
    DrawClipped(show, x, y, source, false);
}

void DrawSpriteMirroredClipped(Show& show, int16_t x, int16_t y, FarPtr source) {
    DrawClipped(show, x, y, source, true);
}

FarPtr SkipSpriteRows(Show& show, FarPtr cursor, int16_t y, uint16_t width) {
    if (y >= 0) return cursor;
    SpriteReader reader(SourceSegment(show, cursor.segment), cursor.offset);
    SkipRows(reader, -int(y), width);  // on broken data: where the walk stopped
    show.pc.Spend(Cycles(reader.Runs()) * cost::kSpriteRun);
    return {reader.Cursor(), cursor.segment};
}

}  // namespace ts
