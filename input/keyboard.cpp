// The interrupt 09h keyboard handler, the scan-code recorder, the key table of two held-key sets
// and the BIOS keyboard buffer flush.
#include "input/keyboard.h"

#include "state/show.h"

namespace ts {

namespace {

// Set-1 scan codes the handler decodes itself.
constexpr uint8_t kEscMake = 0x01;
constexpr uint8_t kPMake = 0x19;
constexpr uint8_t kPBreak = 0x99;
constexpr uint8_t kF1Make = 0x3B;

// PauseLatch: the last P event seen.
constexpr uint8_t kLatchPressed = 1;
constexpr uint8_t kLatchReleaseCounted = 2;

constexpr int kSlotsPerSet = 7;   // code slots per key set; slot 7 is carried, never compared
constexpr int kWatchedSlots = 6;  // held flags per key set

// Factory codes, slots 1-7: key set 1 on the left of the keyboard, key set 2 on the right.
constexpr uint8_t kFactorySet1[kSlotsPerSet] = {0x13, 0x2F, 0x22, 0x20, 0x2A, 0x2C, 0xBC};
constexpr uint8_t kFactorySet2[kSlotsPerSet] = {0x48, 0x50, 0x4D, 0x4B, 0x36, 0x35, 0xBB};
// The first live codes of key set 1: the two buttons exchanged and another slot 7.
constexpr uint8_t kFirstLiveSet1[kSlotsPerSet] = {0x13, 0x2F, 0x22, 0x20, 0x2C, 0x2A, 0xB6};

// Ports of the keyboard controller and the master 8259.
constexpr uint16_t kKeyboardData = Keyboard::kDataPort;
constexpr uint16_t kKeyboardControl = Keyboard::kControlPort;
constexpr uint16_t kPicCommand = Pic::kCommandPort;
constexpr uint8_t kNonSpecificEoi = 0x20;

FarPtr KeyboardHandlerAddress(const Show& show) {
    return {code::kKeyboardHandler, show.codeSegment.Segment()};
}

FarPtr ScanRecorderAddress(const Show& show) {
    return {code::kScanRecorder, show.codeSegment.Segment()};
}

}  // namespace

void KeyboardHandler(Show& show) {
    Pc& pc = show.pc;
    KeyboardState& kb = show.keyboard;
    pc.Cli();
    const uint8_t scanCode = pc.In8(kKeyboardData);

    // The previous handler (normally the BIOS) sees the same byte: it updates its shift states
    // and keyboard buffer and returns with IRET.
    pc.CallInterruptRoutine(kb.savedKeyboardVector);

    // Acknowledge the byte to the keyboard by pulsing bit 7 of port 61h, then end the interrupt.
    const uint8_t control = pc.In8(kKeyboardControl);
    pc.Out8(kKeyboardControl, uint8_t(control | 0x80));
    pc.Out8(kKeyboardControl, control);
    pc.Out8(kPicCommand, kNonSpecificEoi);

    // Every test is made for every byte.
    if (scanCode == kPMake) kb.pauseLatch = kLatchPressed;
    if (scanCode == kPBreak && kb.pauseLatch != kLatchReleaseCounted) {
        // Only the first release after a press toggles, however long P auto-repeated.
        kb.pauseLatch = kLatchReleaseCounted;
        kb.pauseFlag = kb.pauseFlag == 0 ? 1 : 0;
    }
    if (scanCode == kEscMake) show.shell.quitFlag = 1;
    // F1 flips a switch byte of the keyboard's own; the frame counter is never touched.
    if (scanCode == kF1Make) kb.f1Switch = uint8_t(1 - kb.f1Switch);
    UpdateKeySet(show, 1, scanCode);
    UpdateKeySet(show, 2, scanCode);
    pc.Spend(cost::kKeyDecode);
    // The IRET that CallInterruptRoutine models restores the interrupt flag.
}

void ScanRecorder(Show& show) {
    Pc& pc = show.pc;
    const uint8_t scanCode = pc.In8(kKeyboardData);
    // The chained handler acknowledges the keyboard and the interrupt controller.
    pc.CallInterruptRoutine(show.keyboard.savedKeyboardVector);
    show.keyboard.lastScanCode = scanCode;
}

void SaveKeyboardVector(Show& show) {
    show.keyboard.savedKeyboardVector = show.pc.Dos().GetVector(9);
}

void InstallKeyboardHandler(Show& show) {
    const FarPtr handler = KeyboardHandlerAddress(show);
    show.pc.PlaceRoutine(handler, [&show] { KeyboardHandler(show); });
    show.pc.Dos().SetVector(9, handler);
}

void InstallScanRecorder(Show& show) {
    show.keyboard.lastScanCode = 0;
    const FarPtr recorder = ScanRecorderAddress(show);
    show.pc.PlaceRoutine(recorder, [&show] { ScanRecorder(show); });
    show.pc.Dos().SetVector(9, recorder);
}

void RestoreKeyboardVector(Show& show) {
    show.pc.Dos().SetVector(9, show.keyboard.savedKeyboardVector);
}

void SetDefaultKeys(Show& show) {
    KeyTable& table = show.keyboard.keyTable;
    // Stored in this order: set 2 before set 1, defaults before live codes.
    for (int i = 0; i < kSlotsPerSet; ++i) table.defaults[kSlotsPerSet + i] = kFactorySet2[i];
    for (int i = 0; i < kSlotsPerSet; ++i) table.defaults[i] = kFactorySet1[i];
    for (int i = 0; i < kSlotsPerSet; ++i) table.codes[kSlotsPerSet + i] = kFactorySet2[i];
    for (int i = 0; i < kSlotsPerSet; ++i) table.codes[i] = kFirstLiveSet1[i];
}

void ResetKeysToDefaults(Show& show) {
    KeyTable& table = show.keyboard.keyTable;
    table.codes = table.defaults;
}

void UpdateKeySet(Show& show, int keySet, uint8_t scanCode) {
    if (keySet != 1 && keySet != 2) return;
    KeyTable& table = show.keyboard.keyTable;
    const int codeBase = (keySet - 1) * kSlotsPerSet;
    const int heldBase = (keySet - 1) * kWatchedSlots;
    for (int slot = 0; slot < kWatchedSlots; ++slot) {
        const uint8_t make = table.codes[codeBase + slot];
        // A make code sets the flag (auto-repeats keep it set); its break code, make + 80h,
        // clears it.
        if (scanCode == make) table.held[heldBase + slot] = 1;
        if (scanCode == uint8_t(make + 0x80)) table.held[heldBase + slot] = 0;
    }
}

void FlushKeyboard(Show& show) {
    while (show.pc.Bios().KeyStatus()) show.pc.Bios().ReadKey();
}

}  // namespace ts
