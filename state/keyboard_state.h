// The keyboard handler's globals: the key table of the two held-key sets, the pause flag and
// latch, the last scan code, the F1 switch and the interrupt 09h vector it replaced.
#pragma once

#include <array>
#include <cstdint>

#include "platform/far_ptr.h"

namespace ts {

// Watched scan codes and held flags of the two key sets (40 bytes on the real machine).
struct KeyTable {
    std::array<uint8_t, 14> defaults{};  // set 1 slots 1-7, then set 2 slots 1-7
    std::array<uint8_t, 14> codes{};     // the live codes, same layout
    std::array<uint8_t, 12> held{};      // set 1 slots 1-6, then set 2 slots 1-6
};

struct KeyboardState {
    KeyTable keyTable;
    uint8_t pauseFlag = 0;
    uint8_t pauseLatch = 0;
    uint8_t lastScanCode = 0;
    uint8_t f1Switch = 0;  // toggled by F1; nothing in the show reads it
    FarPtr savedKeyboardVector;
};

}  // namespace ts
