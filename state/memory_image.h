// The show's memory image: its segments at their paragraphs, the back buffer beyond it, byte
// access confined to a segment, and the places in the data segment of the tables that are
// reached by address.
#pragma once

#include <cstdint>
#include <span>

#include "platform/pc.h"

// Marks a row loop to be compiled twice on x86-64, for AVX2 and for the baseline, the copy chosen
// once when the program loads.
#if defined(__x86_64__) && defined(__GNUC__)
#define TITLESHOW_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#else
#define TITLESHOW_WIDE_VECTORS
#endif

namespace ts {

// Where the image is loaded in the virtual PC's memory (the PSP sits in the 16 paragraphs below).
inline constexpr uint16_t kLoadSegment = 0x1000;

struct SegmentLayout {
    const char* name;
    uint16_t paragraph;  // relative to the load segment
    uint32_t size;       // bytes the segment owns
};

// The image as the executable's header lays it out. Each segment follows the previous one on the
// next paragraph; the image ends 5 bytes into the song's last paragraph, and the back buffer
// starts on the paragraph after it.
inline constexpr SegmentLayout kCodeLayout{"CodeSegment", 0x0000, 12'048};
inline constexpr SegmentLayout kDataLayout{"DataSegment", 0x02F1, 22'608};
inline constexpr SegmentLayout kStackLayout{"StackSegment", 0x0876, 1'024};
inline constexpr SegmentLayout kPictureLayout{"PictureSegment", 0x08B6, 64'000};
inline constexpr SegmentLayout kAnimationLayout{"AnimationSegment", 0x1856, 28'720};
inline constexpr SegmentLayout kBankLayout{"BankSegment", 0x1F59, 8'096};
inline constexpr SegmentLayout kSongLayout{"SongSegment", 0x2153, 7'520};
inline constexpr SegmentLayout kBackBufferLayout{"BackBuffer", 0x2329, 64'016};
inline constexpr uint32_t kSongStoredSize = 7'509;  // bytes of the song present in the file
inline constexpr uint32_t kImageSize = 144'005;     // the load image, from the code segment on

// A segment of the image: byte access through 16-bit offsets, confined to the segment's size.
// Reads outside it give 0 and writes outside it are dropped, so no offset reaches a neighbour.
class SegmentRef {
  public:
    SegmentRef() = default;
    SegmentRef(Pc& pc, uint16_t segment, uint32_t size)
        : pc_(&pc), segment_(segment), size_(size) {}

    uint16_t Segment() const { return segment_; }
    uint32_t Size() const { return size_; }
    FarPtr Far(uint16_t offset) const { return {offset, segment_}; }
    std::span<uint8_t> Bytes() const { return {pc_->Mem(uint32_t(segment_) << 4), size_}; }

    uint8_t Get(uint32_t offset) const { return offset < size_ ? Bytes()[offset] : 0; }
    void Set(uint32_t offset, uint8_t value) const {
        if (offset < size_) Bytes()[offset] = value;
    }
    uint16_t GetWord(uint32_t offset) const {
        return uint16_t(Get(offset) | (Get(offset + 1) << 8));
    }
    void SetWord(uint32_t offset, uint16_t value) const {
        Set(offset, uint8_t(value));
        Set(offset + 1, uint8_t(value >> 8));
    }

  private:
    Pc* pc_ = nullptr;
    uint16_t segment_ = 0;
    uint32_t size_ = 0;
};

// A run of bytes that 16-bit offsets address. Offsets at or above `size` lie outside: they read
// as 0 and are not written.
struct Surface {
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    bool video = false;  // video memory, where stores cost ISA bus cycles
};

// Offsets in the data segment of what is reached by address (DOS and BIOS calls, the voice
// driver) or kept as a byte layout (the bank tables, the song header). The remaining globals of
// the data segment are fields of the subsystems' state records.
namespace data {
inline constexpr uint16_t kVoiceStatus = 0x0000;         // word
inline constexpr uint16_t kBankFileName = 0x0002;        // "standard.bnk", ASCIIZ, 13 bytes
inline constexpr uint16_t kSongFileName = 0x000F;        // "test.rol", ASCIIZ, 9 bytes
inline constexpr uint16_t kInstrumentFileName = 0x0018;  // record file name, ASCIIZ, 16 bytes
inline constexpr uint16_t kMasterPalette = 0x0028;       // 768 bytes
inline constexpr uint16_t kWorkingPalette = 0x0328;      // 768 bytes
inline constexpr uint16_t kFNumberTable = 0x0628;        // 132 words
inline constexpr uint16_t kSongHeader = 0x0730;          // 201 bytes
inline constexpr uint16_t kBankIndex = 0x0800;           // 500 x 10 bytes
inline constexpr uint16_t kInstrumentTable = 0x1B88;     // 480 x 30 bytes
inline constexpr uint16_t kEnd = 0x53C8;                 // first byte after the tables
static_assert(kEnd <= kDataLayout.size);
}  // namespace data

}  // namespace ts
