// Outside text inside the program's messages.
#include "io/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ts {
namespace {

// The length of the UTF-8 sequence that starts `text` at `i`, or 0 when the bytes there are not
// one (a stray continuation byte, a cut or overlong sequence, a surrogate, past U+10FFFF).
size_t Utf8Length(std::string_view text, size_t i) {
    const auto c = uint8_t(text[i]);
    if (c < 0x80) return 1;
    size_t n = 0;
    uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        code = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const auto d = uint8_t(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        code = code << 6 | (d & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[n] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return n;
}

std::string Shown(std::string_view text, size_t limit) {
    size_t cut = text.size();
    if (cut > limit) {
        cut = limit;
        // Back off to the first byte of a UTF-8 sequence.
        while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80) --cut;
    }
    std::string out;
    out.reserve(cut + 3);
    // A byte that is no part of a UTF-8 character (a name in another encoding) shows as '?',
    // as a control character does: the line stays text a terminal and a title bar can show.
    for (size_t i = 0; i < cut;) {
        const auto c = uint8_t(text[i]);
        const size_t n = Utf8Length(text, i);
        if (n == 0 || i + n > cut) {
            out += '?';
            ++i;
        } else if (n == 1) {
            out += c < 0x20 || c == 0x7F ? '?' : char(c);
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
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

std::string AskedSecondsText(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", seconds);
    if (std::strtod(text, nullptr) != seconds) std::snprintf(text, sizeof text, "%.9g", seconds);
    return text;
}

std::string ProgramMessage(std::string_view message) {
    std::string line(kProgramName);
    line += ": ";
    line += message;
    return line;
}

void Say(std::string_view message) {
    const std::string line = ProgramMessage(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void SayFormatted(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::vector<char> text(size_t(std::max(length, 0)) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    va_end(again);
    Say(std::string_view(text.data(), text.size() - 1));
}

}  // namespace ts
