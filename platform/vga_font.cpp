// The text-mode font of the virtual VGA's character generator: 8 x 16 glyphs of code page 437.
//
// The glyphs come from the VGA-style console fonts of Debian's console-setup-linux package,
// which the build embeds (see the root CMakeLists.txt). They are PSF1 files of 512 glyphs of
// 8 x 16 with a table of the Unicode characters each glyph shows; each character of code page
// 437 is looked up there by its Unicode value: first in FullGreek-VGA16 (the one that has the
// most of the code page, the card suits and the Greek letters among them), then in
// Lat15-VGA16 for the four accented letters the first lacks. The two triangles at 10h and 11h
// are there under their near twins U+25B6 and U+25C0.
#include <array>
#include <cstddef>
#include <span>

#include "platform/cp437.h"
#include "platform/vga.h"

extern const unsigned char FullGreek_VGA16_psf_data[];
extern const unsigned long FullGreek_VGA16_psf_size;
extern const unsigned char Lat15_VGA16_psf_data[];
extern const unsigned long Lat15_VGA16_psf_size;

namespace ts {
namespace {

using Glyph = std::array<uint8_t, 16>;
using Font = std::array<Glyph, 256>;

// A PSF1 file: magic 36h 04h, the mode (bit 0: 512 glyphs; bit 1: a Unicode table follows), the
// bytes per glyph; the glyphs; then, per glyph, little-endian UCS-2 values ending in FFFFh, with
// FFFEh starting the sequences a glyph also stands for.
const uint8_t* FindGlyph(std::span<const uint8_t> psf, char16_t character) {
    if (psf.size() < 4 || psf[0] != 0x36 || psf[1] != 0x04 || psf[3] != 16) return nullptr;
    const size_t count = (psf[2] & 1) ? 512 : 256;
    if (!(psf[2] & 2)) return nullptr;
    const size_t glyphs = 4;
    size_t at = glyphs + count * 16;
    size_t glyph = 0;
    bool inSequence = false;
    while (at + 1 < psf.size() && glyph < count) {
        const char16_t value = char16_t(psf[at] | (psf[at + 1] << 8));
        at += 2;
        if (value == 0xFFFF) {
            ++glyph;
            inSequence = false;
        } else if (value == 0xFFFE) {
            inSequence = true;
        } else if (!inSequence && value == character) {
            return &psf[glyphs + glyph * 16];
        }
    }
    return nullptr;
}

char16_t Alternative(char16_t character) {
    switch (character) {
        case 0x25BA:
            return 0x25B6;  // black right-pointing pointer
        case 0x25C4:
            return 0x25C0;  // black left-pointing pointer
        default:
            return 0;
    }
}

Font BuildFont() {
    const std::span<const uint8_t> fonts[] = {
        {FullGreek_VGA16_psf_data, FullGreek_VGA16_psf_size},
        {Lat15_VGA16_psf_data, Lat15_VGA16_psf_size},
    };
    Font font{};
    for (size_t ch = 1; ch < 256; ++ch) {
        const uint8_t* found = nullptr;
        for (const char16_t c :
             {Cp437ToUnicode(uint8_t(ch)), Alternative(Cp437ToUnicode(uint8_t(ch)))}) {
            if (c == 0) continue;
            for (const auto& psf : fonts) {
                if ((found = FindGlyph(psf, c))) break;
            }
            if (found) break;
        }
        if (found) std::copy(found, found + 16, font[ch].begin());
    }
    return font;
}

}  // namespace

const uint8_t* TextGlyph(uint8_t ch) {
    static const Font font = BuildFont();
    return font[ch].data();
}

}  // namespace ts
