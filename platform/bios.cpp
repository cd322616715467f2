// The BIOS: timer and keyboard handlers, keyboard and video services.
#include "platform/bios.h"

#include <algorithm>
#include <cstring>

#include "platform/pc.h"

namespace ts {

namespace {

// The vectors of the BIOS's handlers and the user tick it calls.
constexpr uint8_t kVectorTimer = kIrqVectorBase + kIrqTimer;
constexpr uint8_t kVectorKeyboard = kIrqVectorBase + kIrqKeyboard;
constexpr uint8_t kVectorUserTick = 0x1C;

// Far addresses of the BIOS's own routines in the ROM segment.
constexpr FarPtr kBiosTimer{0xFEA5, kBiosSegment};
constexpr FarPtr kBiosKeyboard{0xE987, kBiosSegment};
constexpr FarPtr kBiosIret{0xFF53, kBiosSegment};

// The BIOS data area's tick counter at 0040:006C.
constexpr FarPtr kBiosTickCount{0x006C, 0x0040};

// The BIOS keyboard buffer holds 16 words, one always free: 15 keystrokes.
constexpr size_t kKeyBufferCapacity = 15;

// Set-1 make codes to the ASCII the BIOS stores, unshifted and shifted (0: no keystroke).
struct KeyAscii {
    uint8_t plain, shifted;
};
// Indexed by make code, so its length is the bound that KeyboardInt tests before a lookup. In the
// keypad range only minus (0x4A) and plus (0x4E) have ASCII here.
constexpr KeyAscii kAscii[0x59] = {
    {0, 0},     {27, 27},    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'},  {'5', '%'},
    {'6', '^'}, {'7', '&'},  {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'},  {'=', '+'},
    {8, 8},     {9, 0},      {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'},  {'t', 'T'},
    {'y', 'Y'}, {'u', 'U'},  {'i', 'I'}, {'o', 'O'}, {'p', 'P'}, {'[', '{'},  {']', '}'},
    {13, 13},   {0, 0},      {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'},  {'g', 'G'},
    {'h', 'H'}, {'j', 'J'},  {'k', 'K'}, {'l', 'L'}, {';', ':'}, {'\'', '"'}, {'`', '~'},
    {0, 0},     {'\\', '|'}, {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'},  {'b', 'B'},
    {'n', 'N'}, {'m', 'M'},  {',', '<'}, {'.', '>'}, {'/', '?'}, {0, 0},      {'*', '*'},
    {0, 0},     {' ', ' '},  {0, 0},     {0, 0},     {0, 0},     {0, 0},      {0, 0},
    {0, 0},     {0, 0},      {0, 0},     {0, 0},     {0, 0},     {0, 0},      {0, 0},
    {0, 0},     {0, 0},      {0, 0},     {0, 0},     {'-', '-'}, {0, 0},      {0, 0},
    {0, 0},     {'+', '+'},  {0, 0},     {0, 0},     {0, 0},     {0, 0},      {0, 0},
    {0, 0},     {0, 0},      {0, 0},     {0, 0},     {0, 0},
};

// Make codes that the BIOS stores with ASCII 0 (function keys, the cursor and editing block).
bool IsExtendedKeystroke(uint8_t make) {
    return (make >= 0x3B && make <= 0x44) || (make >= 0x47 && make <= 0x53) || make == 0x57 ||
           make == 0x58;
}

// The 16 colours of the text modes, loaded into the DAC by every mode set.
constexpr uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

// A blank text cell: a space, light grey on black.
void BlankCells(std::span<uint8_t> text) {
    // Testing i + 1 keeps the attribute store inside the span even if its length is odd.
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
}

}  // namespace

// ---- Power-on ---------------------------------------------------------------------------

void Bios::PowerOn() {
    // This pass must come first, since it covers all 256 vectors and would overwrite the two set
    // below. The user tick stays on the IRET until a program hooks it, so TimerInt can call it
    // unconditionally.
    for (int n = 0; n < 256; ++n) pc_.SetVector(uint8_t(n), kBiosIret);
    pc_.PlaceRoutine(kBiosTimer, [this] { TimerInt(); });
    pc_.PlaceRoutine(kBiosKeyboard, [this] { KeyboardInt(); });
    pc_.SetVector(kVectorTimer, kBiosTimer);
    pc_.SetVector(kVectorKeyboard, kBiosKeyboard);
    vga_.SetMode(kModeText);
    LoadTextColours();
    BlankCells(pc_.TextMemory());
}

void Bios::LoadTextColours() {
    // 768 components are 256 entries of red, green and blue. Component 19 is entry 6, green, which
    // gives 21; entries from 16 up become black.
    for (uint32_t i = 0; i < 768; ++i) {
        const uint32_t entry = i / 3;
        vga_.SetDacComponent(i, entry < 16 ? kTextColours[entry][i % 3] : 0);
    }
}

// ---- Timer and keyboard handlers --------------------------------------------------------

void Bios::TimerInt() {
    // Kept apart from the word in the BIOS data area, which wraps after 65,535.
    ++timerTicks_;
    pc_.PokeWord(kBiosTickCount, uint16_t(pc_.PeekWord(kBiosTickCount) + 1));
    // The user tick runs before the end-of-interrupt command, so a hook executes while the timer
    // interrupt is still in service.
    pc_.Int(kVectorUserTick);
    pc_.Out8(Pic::kCommandPort, 0x20);
}

void Bios::KeyboardInt() {
    const uint8_t byte = pc_.In8(Keyboard::kDataPort);
    // The prefix arrives as a byte of its own, in its own interrupt, so it has to be remembered
    // until the next run.
    if (byte == 0xE0) {
        e0_ = true;
    } else {
        const bool extended = e0_;
        // The prefix applies to one byte only, whether that is a press or a release.
        e0_ = false;
        const uint8_t make = byte & 0x7F;
        const bool release = byte & 0x80;
        uint8_t shiftBit = 0;
        // Right shift, left shift, ctrl and alt. The right-hand ctrl and alt send the same codes
        // after a prefix, so they share a bit with the left-hand ones.
        if (make == 0x36) shiftBit = 0x01;
        if (make == 0x2A) shiftBit = 0x02;
        if (make == 0x1D) shiftBit = 0x04;
        if (make == 0x38) shiftBit = 0x08;
        if (shiftBit) {
            // A prefixed left shift is the fake shift of the cursor block: ignore it.
            if (!(extended && shiftBit <= 0x02)) {
                shift_ = release ? uint8_t(shift_ & ~shiftBit) : shift_ | shiftBit;
            }
        } else if (!release && make < 0x59) {
            uint16_t keystroke = 0;
            // The second test lets unprefixed keypad minus and plus fall through to the table,
            // giving 0x4A2D for minus. The rest of the block gets ASCII 0: cursor up, 0x48,
            // becomes 0x4800.
            if (IsExtendedKeystroke(make) &&
                !(make >= 0x47 && make <= 0x53 && !extended && kAscii[make].plain != 0)) {
                keystroke = uint16_t(make << 8);
            } else if (extended && make == 0x35) {
                // The keypad's slash shares its make code with the main one; taking it here keeps
                // it '/' even with shift held, where the table would give '?'.
                keystroke = uint16_t(0x35 << 8 | '/');
            } else {
                // Make code in the high byte, ASCII in the low: 0x1E gives 0x1E61 for 'a' and
                // 0x1E41 with either shift held.
                const auto& a = kAscii[make];
                const uint8_t ascii = (shift_ & 0x03) ? a.shifted : a.plain;
                if (ascii) keystroke = uint16_t(make << 8 | ascii);
            }
            // When the buffer is full the new keystroke is dropped and the older ones stay.
            if (keystroke && keys_.size() < kKeyBufferCapacity) keys_.push_back(keystroke);
        }
    }
    // Sent on every path, prefixes and releases included; without it the interrupt controller
    // would hold back further keyboard interrupts.
    pc_.Out8(Pic::kCommandPort, 0x20);
}

// ---- int 16h ----------------------------------------------------------------------------

std::optional<uint16_t> Bios::KeyStatus() {
    pc_.Spend(cost::kSoftInt);
    if (keys_.empty()) return std::nullopt;
    // Only a look: the keystroke stays in the buffer until ReadKey takes it.
    return keys_.front();
}

uint16_t Bios::ReadKey() {
    pc_.Spend(cost::kSoftInt);
    // The BIOS enables interrupts and waits for a keystroke.
    const bool savedFlag = pc_.InterruptsEnabled();
    // KeyboardInt is what fills the buffer, so with interrupts off the wait below would never end.
    // Each turn spends time, which is what lets the interrupt arrive.
    pc_.Sti();
    while (keys_.empty()) pc_.Spend(cost::kPortIo);
    // Puts back the caller's interrupt flag if it was off.
    if (!savedFlag) pc_.Cli();
    const uint16_t key = keys_.front();
    keys_.pop_front();
    return key;
}

// ---- int 10h ----------------------------------------------------------------------------

void Bios::SetMode(uint8_t mode) {
    pc_.Spend(cost::kSoftInt);
    vga_.SetMode(mode);
    // Both kinds of mode get these colours, so a program's own palette has to be loaded after the
    // mode set.
    LoadTextColours();
    if (mode == kModeGraphics) {
        auto video = pc_.VideoMemory();
        std::fill(video.begin(), video.end(), uint8_t(0));
        pc_.Spend(video.size() * cost::kVideoByte);
    } else {
        auto text = pc_.TextMemory();
        BlankCells(text);
        pc_.Spend(text.size() * cost::kVideoByte);
    }
    cursorRow_ = 0;
    cursorColumn_ = 0;
}

void Bios::SetDacBlock(uint16_t first, uint16_t count, FarPtr src) {
    pc_.Spend(cost::kSoftInt);
    const uint32_t from = src.Linear();
    for (uint32_t i = 0; i < uint32_t(count) * 3; ++i) {
        // Entry numbers wrap at 256: first 250 with count 10 fills 250 to 255, then 0 to 3.
        const uint32_t entry = (first + i / 3) & 0xFF;
        vga_.SetDacComponent(entry * 3 + i % 3, *pc_.Mem(from + i));
    }
    pc_.Spend(Cycles(count) * 3 * cost::kPortIo);
}

void Bios::SetCursor(uint8_t row, uint8_t column) {
    pc_.Spend(cost::kSoftInt);
    cursorRow_ = row;
    cursorColumn_ = column;
}

std::pair<uint8_t, uint8_t> Bios::GetCursor() {
    pc_.Spend(cost::kSoftInt);
    return {cursorRow_, cursorColumn_};
}

void Bios::WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
    pc_.Spend(cost::kSoftInt);
    auto text = pc_.TextMemory();
    size_t cell = size_t(cursorRow_) * 80 + cursorColumn_;
    // Runs on across row ends but stops at the last cell: from row 24, column 78, a count of 5
    // writes two cells. The cursor does not move.
    for (uint16_t i = 0; i < count && cell < 80 * 25; ++i, ++cell) {
        text[cell * 2] = ch;
        text[cell * 2 + 1] = attr;
    }
    pc_.Spend(Cycles(count) * 2 * cost::kVideoByte);
}

void Bios::SetScrollRecorder(std::function<void(std::span<const uint8_t>)> recorder) {
    scrollRecorder_ = std::move(recorder);
}

void Bios::ScrollTextUp() {
    auto text = pc_.TextMemory();
    // Must come before the move overwrites the top row. The span views live text memory, so a
    // recorder has to copy what it wants to keep.
    if (scrollRecorder_) scrollRecorder_(text.subspan(0, 160));
    // Source and destination overlap, hence memmove: rows 1 to 24 move up by one, and the bottom
    // row is then blanked.
    std::memmove(text.data(), text.data() + 160, 160 * 24);
    BlankCells(text.subspan(160 * 24));
    pc_.Spend(text.size() * cost::kVideoByte);
}

void Bios::Teletype(uint8_t ch) {
    pc_.Spend(cost::kSoftInt);
    auto text = pc_.TextMemory();
    switch (ch) {
        case 7:  // bell
            return;
        case 8:
            // Moves without erasing, and stops at column 0 rather than going back to the previous
            // row.
            if (cursorColumn_ > 0) --cursorColumn_;
            return;
        case 10:
            // A line feed keeps the column; on the bottom row the text scrolls instead of the
            // cursor moving.
            if (cursorRow_ < 24) {
                ++cursorRow_;
            } else {
                ScrollTextUp();
            }
            return;
        case 13:
            cursorColumn_ = 0;
            return;
        default:
            break;
    }
    // Only the character byte is stored, so the cell keeps the attribute it already had.
    text[(size_t(cursorRow_) * 80 + cursorColumn_) * 2] = ch;
    pc_.Spend(cost::kVideoByte);
    // Wraps as soon as column 79 is written, so the column stays within the row for the next call;
    // filling the bottom-right cell scrolls at once.
    if (++cursorColumn_ >= 80) {
        cursorColumn_ = 0;
        if (cursorRow_ < 24) {
            ++cursorRow_;
        } else {
            ScrollTextUp();
        }
    }
}

}  // namespace ts
