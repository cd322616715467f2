// The machine's first megabyte: conventional memory, the video and text buffers, the ROM.
//
// Addresses are real-mode far pointers; a linear address beyond 1 MB wraps to 0, as on the 8086.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/far_ptr.h"

namespace ts {

// Well-known segments of the machine.
inline constexpr uint16_t kVideoSegment = 0xA000;
inline constexpr uint16_t kTextSegment = 0xB800;
inline constexpr uint16_t kBiosSegment = 0xF000;
inline constexpr uint32_t kMemorySize = 0x100000;  // 1 MB: conventional memory, video, ROM

// The sizes of the two display buffers: 64 KB at A000h, 80 x 25 character and attribute pairs at
// B800h.
inline constexpr uint32_t kVideoMemorySize = 0x10000;
inline constexpr uint32_t kTextMemorySize = 80 * 25 * 2;

class Memory {
  public:
    Memory() : bytes_(kMemorySize, 0) {}

    uint8_t* At(uint32_t linear) { return &bytes_[linear & (kMemorySize - 1)]; }
    const uint8_t* At(uint32_t linear) const { return &bytes_[linear & (kMemorySize - 1)]; }
    uint8_t Peek(FarPtr p) const { return bytes_[p.Linear() & (kMemorySize - 1)]; }
    void Poke(FarPtr p, uint8_t v) { bytes_[p.Linear() & (kMemorySize - 1)] = v; }
    // A word is two bytes, low first; the high byte of a word at offset FFFFh is at offset 0 of
    // the same segment.
    uint16_t PeekWord(FarPtr p) const {
        return uint16_t(Peek(p) | (Peek({uint16_t(p.offset + 1), p.segment}) << 8));
    }
    void PokeWord(FarPtr p, uint16_t v) {
        Poke(p, uint8_t(v));
        Poke({uint16_t(p.offset + 1), p.segment}, uint8_t(v >> 8));
    }

    std::span<uint8_t> Video() { return {At(uint32_t(kVideoSegment) << 4), kVideoMemorySize}; }
    std::span<const uint8_t> Video() const {
        return {At(uint32_t(kVideoSegment) << 4), kVideoMemorySize};
    }
    std::span<uint8_t> Text() { return {At(uint32_t(kTextSegment) << 4), kTextMemorySize}; }
    std::span<const uint8_t> Text() const {
        return {At(uint32_t(kTextSegment) << 4), kTextMemorySize};
    }

  private:
    std::vector<uint8_t> bytes_;
};

}  // namespace ts
