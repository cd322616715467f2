// The show's keyboard handler on interrupt 09h, the key table of two held-key sets, the pause
// toggle, and the BIOS keyboard buffer flush.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace ts {

struct Show;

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

void KeyboardHandler(Show& show);
void ScanRecorder(Show& show);
void SaveKeyboardVector(Show& show);
void InstallKeyboardHandler(Show& show);
void InstallScanRecorder(Show& show);
void RestoreKeyboardVector(Show& show);
void SetDefaultKeys(Show& show);
void ResetKeysToDefaults(Show& show);
void UpdateKeySet(Show& show, int keySet, uint8_t scanCode);
void FlushKeyboard(Show& show);

// What a listener outside the show may ask of the keyboard handler: the pause flag that P
// toggles, and the switch that F1 toggles.
bool PauseFlagSet(const Show& show);
bool F1SwitchSet(const Show& show);

}  // namespace ts
