// The show's keyboard handler on interrupt 09h, the key table of two held-key sets, the pause
// toggle, and the BIOS keyboard buffer flush.
#pragma once

#include <cstdint>

#include "state/keyboard_state.h"

namespace ts {

struct Show;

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

}  // namespace ts
