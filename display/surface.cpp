// The memory a drawing operation reaches through a segment, and wrapped byte copies and fills.
#include "display/private/surface.h"

#include <algorithm>
#include <cstring>

#include "display/display.h"
#include "state/show.h"

namespace ts {

namespace {

// Held in 32 bits because 0x10000 does not fit the 16-bit offsets it is compared with; subtracting
// such an offset leaves at least 1, so the chunk loops below always advance.
constexpr uint32_t kSegmentSpan = 0x10000;

Surface Of(const SegmentRef& segment) {
    return {segment.Bytes().data(), segment.Size(), false};
}

}  // namespace

Surface SourceSegment(Show& show, uint16_t segment) {
    for (const SegmentRef* known :
         {&show.pictureSegment, &show.animationSegment, &show.backBuffer, &show.dataSegment,
          &show.bankSegment, &show.songSegment, &show.codeSegment, &show.stackSegment}) {
        // Only an exact segment number matches, and an empty segment is passed over so that it
        // cannot claim the address.
        if (known->Size() != 0 && known->Segment() == segment) return Of(*known);
    }
    const uint32_t base = uint32_t(segment) << 4;
    // A segment starting less than 64 KB below the end of memory gets only what remains.
    const uint32_t size = std::min(kSegmentSpan, kMemorySize - base);
    return {show.pc.Mem(base), size, segment == kVideoSegment};
}

Surface DestinationSegment(Show& show, uint16_t segment) {
    if (segment == kVideoSegment) {
        return {show.pc.VideoMemory().data(), uint32_t(show.pc.VideoMemory().size()), true};
    }
    // Writes stop at the frame, while SourceSegment lets reads reach the buffer's full size.
    if (segment == show.backBuffer.Segment()) return BackBufferFrame(show);
    return {};
}

Surface BackBufferFrame(Show& show) {
    return {show.backBuffer.Bytes().data(), std::min<uint32_t>(show.backBuffer.Size(), kFrameBytes),
            false};
}

// With d = 0xFFF0, s = 0 and n = 0x20, the first pass copies 0x10 bytes, d wraps to 0, and the
// second copies the rest.
void CopyBytes(const Surface& dst, uint16_t d, const Surface& src, uint16_t s, uint32_t n) {
    while (n > 0) {
        // The longest stretch in which neither offset wraps.
        const uint32_t chunk = std::min({n, kSegmentSpan - d, kSegmentSpan - s});
        if (d + chunk <= dst.size && s + chunk <= src.size) {
            std::memmove(dst.bytes + d, src.bytes + s, chunk);
        } else {
            // Past either surface's end, reads give 0 and writes are dropped.
            for (uint32_t i = 0; i < chunk; ++i) {
                WriteByte(dst, uint16_t(d + i), ReadByte(src, uint16_t(s + i)));
            }
        }
        n -= chunk;
        d = uint16_t(d + chunk);
        s = uint16_t(s + chunk);
    }
}

void FillBytes(const Surface& dst, uint16_t d, uint8_t colour, uint32_t n) {
    while (n > 0) {
        const uint32_t chunk = std::min(n, kSegmentSpan - d);
        // Testing d first keeps dst.size - d from wrapping below zero.
        if (d < dst.size) std::memset(dst.bytes + d, colour, std::min(chunk, dst.size - d));
        n -= chunk;
        d = uint16_t(d + chunk);
    }
}

}  // namespace ts
