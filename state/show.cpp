// The show's image as it is loaded: the segments at their paragraphs, the built-in assets and
// the preloaded tables in place, every other byte zero.
#include "state/show.h"

#include <algorithm>
#include <cstring>

#include "resources/builtin.h"

namespace ts {

namespace {

// The 12 semitone F-numbers from C to B, for the 11 octaves of FNumberTable.
constexpr uint16_t kSemitoneFNumbers[12] = {0x157, 0x16B, 0x181, 0x198, 0x1B1, 0x1C9,
                                            0x1E5, 0x201, 0x221, 0x241, 0x263, 0x287};

SegmentRef MakeSegment(Pc& pc, const SegmentLayout& layout) {
    return SegmentRef(pc, uint16_t(kLoadSegment + layout.paragraph), layout.size);
}

void Preload(const SegmentRef& segment, uint32_t offset, const unsigned char* bytes,
             unsigned long size, uint32_t capacity) {
    auto span = segment.Bytes();
    const uint32_t n = uint32_t(std::min<unsigned long>(size, capacity));
    std::copy_n(bytes, n, span.begin() + offset);
}

void PreloadString(const SegmentRef& segment, uint16_t offset, const char* text) {
    for (size_t i = 0; i <= std::strlen(text); ++i)
        segment.Set(offset + uint32_t(i), uint8_t(text[i]));
}

// Fills the preloaded tables of the data segment that belong to the music (FNumberTable).
void PreloadMusicTables(const SegmentRef& dataSegment) {
    for (uint16_t i = 0; i < 132; ++i) {
        dataSegment.SetWord(uint16_t(data::kFNumberTable + 2 * i), kSemitoneFNumbers[i % 12]);
    }
}

}  // namespace

Show::Show(Pc& pcRef)
    : pc(pcRef),
      codeSegment(MakeSegment(pcRef, kCodeLayout)),
      dataSegment(MakeSegment(pcRef, kDataLayout)),
      stackSegment(MakeSegment(pcRef, kStackLayout)),
      pictureSegment(MakeSegment(pcRef, kPictureLayout)),
      animationSegment(MakeSegment(pcRef, kAnimationLayout)),
      bankSegment(MakeSegment(pcRef, kBankLayout)),
      songSegment(MakeSegment(pcRef, kSongLayout)),
      backBuffer(MakeSegment(pcRef, kBackBufferLayout)) {
    // DOS hands the program its memory as it was; the image itself is loaded from the file and
    // the back buffer holds whatever was there before (zero in the virtual PC).
    for (const SegmentRef* s : {&codeSegment, &dataSegment, &stackSegment, &pictureSegment,
                                &animationSegment, &bankSegment, &songSegment}) {
        auto bytes = s->Bytes();
        std::fill(bytes.begin(), bytes.end(), uint8_t(0));
    }
    Preload(dataSegment, data::kMasterPalette, palette_bin_data, palette_bin_size, 768);
    PreloadString(dataSegment, data::kBankFileName, "standard.bnk");
    PreloadString(dataSegment, data::kSongFileName, "test.rol");
    Preload(pictureSegment, 0, picture_bin_data, picture_bin_size, kPictureLayout.size);
    Preload(animationSegment, 0, animation_bin_data, animation_bin_size, kAnimationLayout.size);
    Preload(bankSegment, 0, standard_bnk_data, standard_bnk_size, kBankLayout.size);
    Preload(songSegment, 0, title_rol_data, title_rol_size, kSongStoredSize);
    PreloadMusicTables(dataSegment);
}

}  // namespace ts
