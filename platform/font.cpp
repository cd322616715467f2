// The text-mode font of the virtual VGA: 8 x 16 glyphs of code page 437.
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

#include "platform/pc.h"

extern const unsigned char FullGreek_VGA16_psf_data[];
extern const unsigned long FullGreek_VGA16_psf_size;
extern const unsigned char Lat15_VGA16_psf_data[];
extern const unsigned long Lat15_VGA16_psf_size;

namespace ts {
namespace {

// The Unicode character of each code page 437 byte; 00h is the blank cell.
constexpr char16_t kCp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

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
        for (const char16_t c : {kCp437[ch], Alternative(kCp437[ch])}) {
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
