// Byte access for the drawing code: the memory a far address reaches, confined to the segment it
// names, with 16-bit offsets that wrap inside that segment.
#pragma once

#include <cstdint>

#include "state/memory_image.h"

namespace ts {

struct Show;

// What a read through `segment` may reach: the show's own segments at their sizes, video memory,
// or else the 64 KB the segment spans in conventional memory.
Surface SourceSegment(Show& show, uint16_t segment);
// What a drawing operation may write through `segment`: the back buffer's 64,000-byte frame or
// the 64 KB of video memory; any other segment is an empty surface.
Surface DestinationSegment(Show& show, uint16_t segment);
Surface BackBufferFrame(Show& show);

inline uint8_t ReadByte(const Surface& s, uint16_t offset) {
    return offset < s.size ? s.bytes[offset] : 0;
}
inline void WriteByte(const Surface& s, uint16_t offset, uint8_t value) {
    if (offset < s.size) s.bytes[offset] = value;
}

// Copies n bytes from src offset s to dst offset d, both offsets wrapping at 64 KB.
void CopyBytes(const Surface& dst, uint16_t d, const Surface& src, uint16_t s, uint32_t n);
// Stores colour at n bytes from dst offset d, the offset wrapping at 64 KB.
void FillBytes(const Surface& dst, uint16_t d, uint8_t colour, uint32_t n);

}  // namespace ts
