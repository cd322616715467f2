// Run-length sprites: decoding rows of Skip, Literal and Fill runs straight onto the back buffer,
// plain or mirrored left to right, unclipped or clipped at the left, right and top edges.
//
// Sprites are read in place through 16-bit offsets that wrap within their segment. Data that
// breaks the format is drawn as far as it can be and never reaches outside the segment or the
// back buffer's frame: a run that overshoots its row is cut at the row's end (its data is still
// consumed), and an unknown run kind, or more runs than the segment could hold, ends the draw.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "display/display.h"
#include "display/surface.h"
#include "state/show.h"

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

// One placement of a sprite on the screen.
struct Placement {
    bool mirrored = false;
    int x = 0;
    int firstRow = 0;   // screen row of the first row drawn
    int rows = 0;       // rows drawn
    int lowColumn = 0;  // sprite columns drawn: lowColumn to highColumn
    int highColumn = 0;
};

// Decodes `placement.rows` rows from the reader onto `dst`. Sprite column c of a row goes to
// x + c, or to x + width - c when mirrored; columns outside lowColumn to highColumn are stepped
// over. Returns the pixels written.
uint64_t DecodeRows(const Surface& dst, SpriteReader& reader, int width,
                    const Placement& placement) {
    uint64_t pixels = 0;
    uint16_t rowBase = PixelOffset(int16_t(placement.x), int16_t(placement.firstRow));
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
        rowBase = uint16_t(rowBase + kScreenWidth);
    }
    return pixels;
}

}  // namespace

// A decode that stays inside the back buffer's frame without wrapping only ever writes the
// columns x to x + width of its rows, and what it writes depends on nothing but the bytes it
// reads and the placement. Its effect is kept as those rows' bytes and a mask of the bytes
// written, found by decoding once onto a frame of 00h and once onto a frame of FFh: a byte that
// came out the same in both was written.
struct SpritePatches {
    struct Patch {
        // The draw: the data read, where it stands and how it was placed.
        const uint8_t* source = nullptr;
        uint32_t sourceSize = 0;
        uint16_t start = 0;
        uint32_t runsBefore = 0;
        int width = 0;
        int key[6] = {};  // mirrored, x, firstRow, rows, lowColumn, highColumn
        std::vector<uint8_t> data;
        // Its effect.
        std::vector<uint8_t> values;
        std::vector<uint8_t> mask;  // FFh where written
        uint32_t runs = 0;
        uint64_t pixels = 0;
    };
    static constexpr size_t kCapacity = 16;
    std::vector<Patch> patches;
    size_t next = 0;  // the patch replaced when all are in use
};

namespace {

// out[i] = v[i] where m[i] is FFh, for i below n. Taken 32 bytes at a time, the last 32 ending at
// n and worked out before the others are stored: a byte stored twice gets the same value both
// times.
TITLESHOW_WIDE_VECTORS void MaskedStore(uint8_t* out, const uint8_t* v, const uint8_t* m,
                                        uint32_t n) {
    typedef uint8_t Block __attribute__((vector_size(32)));
    if (n < sizeof(Block)) {
        for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t((v[i] & m[i]) | (out[i] & ~m[i]));
        return;
    }
    auto blend = [&](uint32_t i, Block& bo) {
        Block bv, bm;
        std::memcpy(&bv, v + i, sizeof bv);
        std::memcpy(&bm, m + i, sizeof bm);
        std::memcpy(&bo, out + i, sizeof bo);
        bo = (bv & bm) | (bo & ~bm);
    };
    const uint32_t last = n - uint32_t(sizeof(Block));
    Block tail;
    blend(last, tail);
    for (uint32_t i = 0; i < last; i += sizeof(Block)) {
        Block b;
        blend(i, b);
        std::memcpy(out + i, &b, sizeof b);
    }
    std::memcpy(out + last, &tail, sizeof tail);
}

// The patch area: width + 1 bytes from the row base, on each of the rows.
bool PatchFits(const Surface& dst, uint16_t rowBase, int width, int rows) {
    return rows > 0 && width >= 0 &&
           uint32_t(rowBase) + uint32_t(rows - 1) * kScreenWidth + uint32_t(width) + 1 <= dst.size;
}

bool Matches(const SpritePatches::Patch& p, const SpriteReader& reader, int width,
             const int (&key)[6]) {
    const Surface& src = reader.Source();
    return p.source == src.bytes && p.sourceSize == src.size && p.start == reader.Cursor() &&
           p.runsBefore == reader.Runs() && p.width == width &&
           std::equal(std::begin(key), std::end(key), std::begin(p.key)) &&
           uint32_t(p.start) + p.data.size() <= src.size &&
           std::equal(p.data.begin(), p.data.end(), src.bytes + p.start);
}

// Draws from a patch that matches; otherwise records one for the next draw and leaves the
// drawing to the decode. Returns whether it drew.
bool DrawFromPatch(Show& show, const Surface& dst, SpriteReader& reader, int width,
                   const Placement& placement, uint64_t& pixels) {
    const Surface& src = reader.Source();
    const uint16_t rowBase = PixelOffset(int16_t(placement.x), int16_t(placement.firstRow));
    if (!PatchFits(dst, rowBase, width, placement.rows)) return false;
    // Data inside the frame it is drawn on changes as it is drawn.
    if (src.bytes < dst.bytes + dst.size && dst.bytes < src.bytes + src.size) return false;
    const int key[6] = {placement.mirrored, placement.x,         placement.firstRow,
                        placement.rows,     placement.lowColumn, placement.highColumn};
    const uint32_t span = uint32_t(width) + 1;
    auto& store = show.display.spritePatches;
    if (!store) store = std::make_shared<SpritePatches>();
    for (const SpritePatches::Patch& p : store->patches) {
        if (!Matches(p, reader, width, key)) continue;
        for (int row = 0; row < placement.rows; ++row) {
            uint8_t* out = dst.bytes + rowBase + row * kScreenWidth;
            const uint8_t* v = p.values.data() + row * span;
            MaskedStore(out, v, p.mask.data() + row * span, span);
        }
        reader.Skip(uint32_t(p.data.size()), p.runs);
        pixels = p.pixels;
        return true;
    }

    SpritePatches::Patch p;
    std::vector<uint8_t> zeros(dst.size, 0x00), ones(dst.size, 0xFF);
    SpriteReader a = reader, b = reader;
    p.pixels = DecodeRows({zeros.data(), dst.size, false}, a, width, placement);
    DecodeRows({ones.data(), dst.size, false}, b, width, placement);
    if (uint32_t(reader.Cursor()) + a.Consumed() > src.size) return false;  // wrapped
    p.source = src.bytes;
    p.sourceSize = src.size;
    p.start = reader.Cursor();
    p.runsBefore = reader.Runs();
    p.width = width;
    std::copy(std::begin(key), std::end(key), std::begin(p.key));
    p.data.assign(src.bytes + p.start, src.bytes + p.start + a.Consumed());
    p.runs = a.Runs() - reader.Runs();
    p.values.resize(size_t(span) * size_t(placement.rows));
    p.mask.resize(p.values.size());
    for (int row = 0; row < placement.rows; ++row) {
        const uint32_t o = rowBase + uint32_t(row) * kScreenWidth;
        for (uint32_t i = 0; i < span; ++i) {
            p.values[row * span + i] = zeros[o + i];
            p.mask[row * span + i] = zeros[o + i] == ones[o + i] ? 0xFF : 0x00;
        }
    }
    if (store->patches.size() < SpritePatches::kCapacity) {
        store->patches.push_back(std::move(p));
    } else {
        store->patches[store->next] = std::move(p);
        store->next = (store->next + 1) % SpritePatches::kCapacity;
    }
    return false;
}

void DrawRows(Show& show, SpriteReader& reader, int width, const Placement& placement) {
    const Surface dst = BackBufferFrame(show);
    uint64_t pixels = 0;
    if (!DrawFromPatch(show, dst, reader, width, placement, pixels)) {
        pixels = DecodeRows(dst, reader, width, placement);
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
