// The text screen read back as lines of UTF-8.
#include "diag/screen_transcript.h"

#include <algorithm>
#include <span>

#include "platform/cp437.h"

namespace ts {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// One row of the text buffer (character, attribute pairs) as a line with its trailing spaces
// trimmed. Only the space glyph and the blank NUL cell count as spaces.
std::string RowText(std::span<const uint8_t> row) {
    std::string line;
    size_t keep = 0;
    for (int c = 0; c < kColumns; ++c) {
        const uint8_t ch = row[size_t(c) * 2];
        line += Cp437ToUtf8(ch);
        if (ch != ' ' && ch != 0) keep = line.size();
    }
    line.resize(keep);
    return line;
}

bool RowBlank(std::span<const uint8_t> row) {
    for (int c = 0; c < kColumns; ++c) {
        const uint8_t ch = row[size_t(c) * 2];
        if (ch != ' ' && ch != 0) return false;
    }
    return true;
}

}  // namespace

std::string Cp437ToUtf8(uint8_t ch) {
    // A NUL cell shows as a blank.
    const char16_t cp = ch == 0 ? u' ' : Cp437ToUnicode(ch);
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

ScreenTranscript::ScreenTranscript(Pc& pc) : pc_(pc) {
    pc_.Bios().SetScrollRecorder(
        [this](std::span<const uint8_t> row) { scrolled_.push_back(RowText(row)); });
}

ScreenTranscript::~ScreenTranscript() {
    pc_.Bios().SetScrollRecorder(nullptr);
}

// The screen's own rows count down to the last one that holds a glyph, or the last one the
// cursor has left or stands in with a column past 0: a line end that moved the cursor down
// shows an empty line, the fresh row under the cursor does not.
std::string ScreenTranscript::Text() {
    std::string text;
    for (const auto& line : scrolled_) text += line + "\n";
    const auto screen = pc_.TextMemory();
    const auto [cursorRow, cursorColumn] = pc_.Bios().GetCursor();
    int last = cursorColumn > 0 ? int(cursorRow) : int(cursorRow) - 1;
    for (int r = 0; r < kRows; ++r) {
        if (!RowBlank(screen.subspan(size_t(r) * kColumns * 2, kColumns * 2)))
            last = std::max(last, r);
    }
    for (int r = 0; r <= last && r < kRows; ++r)
        text += RowText(screen.subspan(size_t(r) * kColumns * 2, kColumns * 2)) + "\n";
    return text;
}

}  // namespace ts
