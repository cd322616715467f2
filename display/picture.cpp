// Transparent picture blits into the back buffer, plain and mirrored left to right, clipped to
// the screen on all four sides; colour 255 is never written.
#include <algorithm>

#include "display/display.h"
#include "display/private/surface.h"
#include "state/show.h"

namespace ts {

namespace {

// Writes the n source bytes from `src` (walking forwards, or backwards when mirrored) to `dst`,
// leaving the destination alone wherever the source byte is 255. Written as a select, not a
// branch, so that the compiler can do a whole row with vector blends; on x86-64 a second copy
// for processors with AVX2 blends 32 bytes at a time, chosen once when the program loads.
TITLESHOW_WIDE_VECTORS void BlendRowForwards(uint8_t* dst, const uint8_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const uint8_t v = src[i];
        dst[i] = v == kTransparentColour ? dst[i] : v;
    }
}

TITLESHOW_WIDE_VECTORS void BlendRowBackwards(uint8_t* dst, const uint8_t* src, int n) {
    for (int i = 0; i < n; ++i) {
        const uint8_t v = src[-i];
        dst[i] = v == kTransparentColour ? dst[i] : v;
    }
}

template <bool kMirrored>
void BlendRow(uint8_t* dst, const uint8_t* src, int n) {
    if constexpr (kMirrored) {
        BlendRowBackwards(dst, src, n);
    } else {
        BlendRowForwards(dst, src, n);
    }
}

template <bool kMirrored>
FarPtr DrawPictureRows(Show& show, FarPtr source) {
    const BlitRect& rect = show.display.blitRect;
    // The clipping works in full integers; within the operations' domain (a picture no larger
    // than the screen) every sum fits 16 bits, and larger pictures are clipped at both ends.
    const int w = rect.width, h = rect.height, x = rect.x, y = rect.y;
    if (w < 1 || h < 1) return source;  // outside the domain: nothing to draw
    if (x > kScreenWidth - 1 || x + w < 1 || y + h <= 0 || y >= kScreenHeight) return source;

    const int topRows = y < 0 ? -y : 0;  // source rows passed over above the screen
    const int firstRow = std::max(y, 0);
    const int endRow = std::min(y + h, kScreenHeight);
    const int firstColumn = std::max(x, 0);
    const int endColumn = std::min(x + w, kScreenWidth);
    const int columns = endColumn - firstColumn;
    // Source column of the first screen column drawn; the mirrored row is read from its right
    // end towards its left end.
    const int firstSourceColumn = kMirrored ? x + w - 1 - firstColumn : firstColumn - x;
    // The source column range a row reads, lowest first.
    const int lowSourceColumn = kMirrored ? firstSourceColumn - (columns - 1) : firstSourceColumn;

    const Surface src = SourceSegment(show, source.segment);
    const Surface dst = BackBufferFrame(show);
    uint16_t s = uint16_t(source.offset + topRows * w);
    for (int row = firstRow; row < endRow; ++row) {
        uint8_t* out = dst.bytes + row * kScreenWidth + firstColumn;
        const uint32_t low = uint16_t(s + lowSourceColumn);
        if (low + uint32_t(columns) <= src.size) {
            // The row's bytes lie inside the segment without wrapping.
            BlendRow<kMirrored>(out, src.bytes + low + (kMirrored ? columns - 1 : 0), columns);
        } else {
            for (int i = 0; i < columns; ++i) {
                const int column = kMirrored ? firstSourceColumn - i : firstSourceColumn + i;
                const uint8_t v = ReadByte(src, uint16_t(s + column));
                if (v != kTransparentColour) out[i] = v;
            }
        }
        s = uint16_t(s + w);
    }
    show.pc.Spend(cost::kDrawSetup +
                  Cycles(endRow - firstRow) * Cycles(columns) * cost::kTransparentPixel);
    return {s, source.segment};
}

}  // namespace

FarPtr DrawPicture(Show& show, FarPtr source) {
    return DrawPictureRows<false>(show, source);
}

FarPtr DrawPictureMirrored(Show& show, FarPtr source) {
    return DrawPictureRows<true>(show, source);
}

}  // namespace ts
