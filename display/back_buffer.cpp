// The back buffer and the opaque rectangle transfers between it, video memory and packed blocks.
//
// Every rectangle walks the frame row by row with 16-bit offsets: a row starts 320 bytes after
// the previous one, and offsets wrap at 64 KB as the real machine's do. The transfers do not
// clip; a rectangle outside the frame lands where its wrapped offsets point, but never outside
// the back buffer's frame or video memory.
#include <algorithm>

#include "display/display.h"
#include "display/private/surface.h"
#include "state/show.h"

namespace ts {

namespace {

// The cost of moving `bytes` bytes into `dst`.
Cycles MoveCost(const Surface& dst, uint32_t bytes) {
    return Cycles(bytes) * (dst.video ? cost::kVideoByte : cost::kRamByteMove);
}

// Copies a packed block, `width` bytes a row from `srcStride`-byte source rows, to the frame
// rows of `dst` starting at offset `d`. The source advances by `srcStride` a row, beginning
// `srcLead` bytes into each row. Returns the source offset after the last row.
uint16_t CopyRows(const Surface& dst, uint16_t d, const Surface& src, uint16_t s, int width,
                  int height, int srcLead, int srcStride) {
    for (int row = 0; row < height; ++row) {
        CopyBytes(dst, d, src, uint16_t(s + srcLead), uint32_t(width));
        s = uint16_t(s + srcStride);
        d = uint16_t(d + kScreenWidth);
    }
    return s;
}

}  // namespace

void ClearBackBuffer(Show& show, uint8_t colour) {
    // 32,000 word stores of the colour in both bytes.
    const Surface frame = BackBufferFrame(show);
    FillBytes(frame, 0, colour, kFrameBytes);
    show.pc.Spend(Cycles(kFrameBytes) * cost::kRamByteStore);
}

void FillScreen(Show& show, uint8_t colour) {
    // 32,767 word stores: the visible frame and the undisplayed rest but its last two bytes.
    constexpr uint32_t kBytes = 2 * 32'767;
    const Surface video = DestinationSegment(show, kVideoSegment);
    FillBytes(video, 0, colour, kBytes);
    show.pc.Spend(Cycles(kBytes) * cost::kVideoByte);
}

FarPtr PutBlock(Show& show, FarPtr source, uint16_t destinationSegment) {
    const BlitRect& rect = show.display.blitRect;
    if (rect.width < 0 || rect.height <= 0) return source;  // no caller passes these
    const Surface dst = DestinationSegment(show, destinationSegment);
    const Surface src = SourceSegment(show, source.segment);
    const uint16_t end = CopyRows(dst, PixelOffset(rect.x, rect.y), src, source.offset, rect.width,
                                  rect.height, 0, rect.width);
    show.pc.Spend(cost::kDrawSetup + MoveCost(dst, uint32_t(rect.width) * uint32_t(rect.height)));
    return {end, source.segment};
}

void PutBlockToBackBuffer(Show& show, FarPtr source) {
    PutBlock(show, source, show.backBuffer.Segment());
}

void PutBlockSkipLeft(Show& show, FarPtr source, int16_t skip) {
    const BlitRect& rect = show.display.blitRect;
    if (skip < 0 || skip > rect.width || rect.height <= 0) return;  // outside the domain
    const int drawn = rect.width - skip;
    const Surface dst = BackBufferFrame(show);
    CopyRows(dst, PixelOffset(rect.x, rect.y), SourceSegment(show, source.segment), source.offset,
             drawn, rect.height, skip, rect.width);
    show.pc.Spend(cost::kDrawSetup + Cycles(drawn) * Cycles(rect.height) * cost::kRamByteMove);
}

void PutBlockKeepLeft(Show& show, FarPtr source, int16_t keep) {
    const BlitRect& rect = show.display.blitRect;
    if (keep < 0 || keep > rect.width || rect.height <= 0) return;  // outside the domain
    const Surface dst = BackBufferFrame(show);
    CopyRows(dst, PixelOffset(rect.x, rect.y), SourceSegment(show, source.segment), source.offset,
             keep, rect.height, 0, rect.width);
    show.pc.Spend(cost::kDrawSetup + Cycles(keep) * Cycles(rect.height) * cost::kRamByteMove);
}

void PresentRect(Show& show, uint16_t destinationSegment) {
    const BlitRect& rect = show.display.blitRect;
    if (rect.width < 0 || rect.height <= 0) return;  // no caller passes these
    const Surface dst = DestinationSegment(show, destinationSegment);
    const Surface src = SourceSegment(show, show.backBuffer.Segment());
    uint16_t o = PixelOffset(rect.x, rect.y);
    // The same offsets in the back buffer and the destination, so the area copied is the area
    // read. Full rows follow each other without a gap: one copy, wrapping where the rows do.
    if (rect.width == kScreenWidth) {
        CopyBytes(dst, o, src, o, uint32_t(rect.width) * uint32_t(rect.height));
        show.pc.Spend(cost::kDrawSetup +
                      MoveCost(dst, uint32_t(rect.width) * uint32_t(rect.height)));
        return;
    }
    for (int row = 0; row < rect.height; ++row) {
        CopyBytes(dst, o, src, o, uint32_t(rect.width));
        o = uint16_t(o + kScreenWidth);
    }
    show.pc.Spend(cost::kDrawSetup + MoveCost(dst, uint32_t(rect.width) * uint32_t(rect.height)));
}

void FillRect(Show& show, int16_t x, int16_t y, uint8_t colour) {
    const BlitRect& rect = show.display.blitRect;
    if (rect.width <= 0) return;
    if (rect.height <= 0) return;  // no caller passes this
    const Surface dst = BackBufferFrame(show);
    uint16_t d = PixelOffset(x, y);
    for (int row = 0; row < rect.height; ++row) {
        FillBytes(dst, d, colour, uint32_t(rect.width));
        d = uint16_t(d + kScreenWidth);
    }
    show.pc.Spend(cost::kDrawSetup +
                  Cycles(rect.width) * Cycles(rect.height) * cost::kRamByteStore);
}

void PresentFullScreen(Show& show, uint16_t destinationSegment) {
    BlitRect& rect = show.display.blitRect;
    const int16_t savedX = rect.x;
    const int16_t savedY = rect.y;
    rect = {kScreenWidth, kScreenHeight, 0, 0};
    PutBlock(show, show.backBuffer.Far(0), destinationSegment);
    rect.x = savedX;
    rect.y = savedY;
}

}  // namespace ts
