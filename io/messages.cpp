// Outside text inside the program's messages.
#include "io/messages.h"

#include <cstdint>
#include <cstdio>

namespace ts {
namespace {

std::string Shown(std::string_view text, size_t limit) {
    size_t cut = text.size();
    if (cut > limit) {
        cut = limit;
        // Back off to the first byte of a UTF-8 sequence.
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
    }
    std::string out;
    out.reserve(cut + 3);
    for (size_t i = 0; i < cut; ++i) {
        const auto c = uint8_t(text[i]);
        out += c < 0x20 || c == 0x7F ? '?' : char(c);
    }
    if (cut < text.size()) out += "...";
    return out;
}

}  // namespace

std::string QuoteValue(std::string_view value) {
    // Appended piece by piece: GCC 12 warns of an overlap that cannot happen (-Wrestrict, a
    // known false positive) in "'" + a string.
    std::string quoted = "'";
    quoted += Shown(value, 60);
    quoted += '\'';
    return quoted;
}

std::string ShownPath(std::string_view path) {
    return Shown(path, 4096);
}

std::string SecondsText(double seconds) {
    if (seconds > 0 && seconds < 0.0005) return "under 0.001";
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

}  // namespace ts
