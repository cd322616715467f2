// The BIOS in ROM: power-on set-up, the timer handler (int 08h) with its tick count and the user
// tick (int 1Ch), the keyboard handler (int 09h) and keyboard services (int 16h), and the video
// services (int 10h).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "platform/memory.h"

namespace ts {

class Pc;
class Vga;

class Bios {
  public:
    Bios(Pc& pc, Vga& vga) : pc_(pc), vga_(vga) {}

    // What the ROM does before the program runs: every vector at an IRET, the BIOS's own
    // handlers at 08h and 09h, text mode with its colours and a blank screen.
    void PowerOn();

    // ---- int 10h ----------------------------------------------------------------------------
    void SetMode(uint8_t mode);                                    // AH=00h
    void SetDacBlock(uint16_t first, uint16_t count, FarPtr src);  // AX=1012h
    void SetCursor(uint8_t row, uint8_t column);                   // AH=02h, page 0
    std::pair<uint8_t, uint8_t> GetCursor();                       // AH=03h: row, column
    void WriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count);  // AH=09h
    void Teletype(uint8_t ch);                                     // AH=0Eh
    // Sees each 160-byte row (character, attribute pairs) as it scrolls off the top.
    void SetScrollRecorder(std::function<void(std::span<const uint8_t>)> recorder);
    // The cursor's column, without the cost of a call (DOS's tab expansion reads it).
    uint8_t CursorColumn() const { return cursorColumn_; }

    // ---- int 16h ----------------------------------------------------------------------------
    std::optional<uint16_t> KeyStatus();  // AH=01h
    uint16_t ReadKey();                   // AH=00h
    size_t KeyCount() const { return keys_.size(); }

    // Runs of the timer handler since power-on.
    uint64_t TimerTicks() const { return timerTicks_; }

  private:
    void TimerInt();     // int 08h
    void KeyboardInt();  // int 09h
    void LoadTextColours();
    void ScrollTextUp();

    Pc& pc_;
    Vga& vga_;
    uint64_t timerTicks_ = 0;
    // Keyboard state: the E0h prefix just seen, the shift keys held, the keystroke buffer.
    bool e0_ = false;
    uint8_t shift_ = 0;  // bit 0 right shift, bit 1 left shift, bit 2 ctrl, bit 3 alt
    std::deque<uint16_t> keys_;
    // Video state.
    uint8_t cursorRow_ = 0;
    uint8_t cursorColumn_ = 0;
    std::function<void(std::span<const uint8_t>)> scrollRecorder_;
};

}  // namespace ts
