// The palette: DAC uploads through the ports at the vertical retrace or through the BIOS, and
// the subtractive fades between the master palette and black.
#include "display/display.h"
#include "display/private/surface.h"
#include "state/show.h"

namespace ts {

namespace {

// VGA ports.
constexpr uint16_t kInputStatus1 = Vga::kInputStatus1Port;
constexpr uint8_t kRetraceBit = 0x08;
constexpr uint16_t kDacWriteIndex = Vga::kDacWriteIndexPort;
constexpr uint16_t kDacData = Vga::kDacDataPort;

constexpr uint16_t kPaletteBytes = 768;
// The pause between fade steps: passes of an empty countdown loop.
constexpr Cycles kFadePauseTurns = 61'440;
// FadeIn starts from this level, FadeOut ends at it; either way every component is black.
constexpr int8_t kFadeBlackLevel = 64;
constexpr int8_t kFadeStep = 2;

bool KeyWaiting(Show& show) {
    return show.pc.Bios().KeyStatus().has_value();
}

void FadePause(Show& show) {
    show.pc.Spend(kFadePauseTurns * cost::kLoopTurn);
}

}  // namespace

void DetectFastUpload(Show& show) {
    // PUSH SP; POP AX; CMP AX, SP: the 80286 and later push SP as it was before the push, and
    // they are the processors that have the block output instruction.
    show.display.fastDacUpload = show.pc.PushSpKeepsOldValue() ? 1 : 0;
    show.pc.Spend(cost::kLoopTurn);
}

void UploadDac(Show& show, uint8_t first, uint16_t n, FarPtr source) {
    Pc& pc = show.pc;
    const uint16_t count = uint16_t(3 * n + 3);
    const bool interruptsWereOn = pc.InterruptsEnabled();
    pc.Cli();
    // Let a retrace already under way pass, then wait for the next one to begin, so that the
    // whole upload falls inside the blanking time.
    while (pc.In8(kInputStatus1) & kRetraceBit) pc.Spend(cost::kLoopTurn);
    while (!(pc.In8(kInputStatus1) & kRetraceBit)) pc.Spend(cost::kLoopTurn);
    pc.Out8(kDacWriteIndex, first);
    const Surface src = SourceSegment(show, source.segment);
    for (uint16_t i = 0; i < count; ++i) {
        pc.Out8(kDacData, ReadByte(src, uint16_t(source.offset + i)));
    }
    // REP OUTSB costs the bus cycles only; the 8086 loop adds its own instructions per byte.
    if (show.display.fastDacUpload == 0) pc.Spend(Cycles(count) * cost::kPortLoopByte);
    if (interruptsWereOn) pc.Sti();
}

void StepFade(Show& show) {
    DisplayState& display = show.display;
    display.fadeLevel = int8_t(display.fadeLevel + display.fadeDelta);
    if (display.fadeLevel < 0) display.fadeLevel = 0;  // no upper limit
    const SegmentRef& data = show.dataSegment;
    for (uint16_t i = 0; i < kPaletteBytes; ++i) {
        // Subtractive: every component drops by the level and stops at 0, as a signed byte.
        const int8_t darker = int8_t(data.Get(data::kMasterPalette + i) - display.fadeLevel);
        data.Set(data::kWorkingPalette + i, darker < 0 ? 0 : uint8_t(darker));
    }
    show.pc.Spend(Cycles(kPaletteBytes) * (cost::kRamByteMove + cost::kFadeComponent));
    UploadDac(show, 0, 255, data.Far(data::kWorkingPalette));
}

void FadeIn(Show& show) {
    DisplayState& display = show.display;
    display.fadeLevel = kFadeBlackLevel;
    display.fadeDelta = -kFadeStep;
    // A waiting keystroke cuts the fade short; it stays in the buffer.
    while (!KeyWaiting(show)) {
        StepFade(show);
        if (display.fadeLevel == 0) break;
        FadePause(show);
    }
    display.fadeLevel = 0;
    StepFade(show);  // 0 - 2 is reset to 0: the master palette as it is
}

void FadeOut(Show& show) {
    DisplayState& display = show.display;
    display.fadeLevel = 0;
    display.fadeDelta = kFadeStep;
    while (!KeyWaiting(show)) {
        StepFade(show);
        if (display.fadeLevel == kFadeBlackLevel) break;
        FadePause(show);
    }
    display.fadeLevel = kFadeBlackLevel;
    StepFade(show);  // level 66: every component black
}

void UploadPaletteBios(Show& show) {
    show.pc.Bios().SetDacBlock(0, 256, show.dataSegment.Far(data::kMasterPalette));
}

}  // namespace ts
