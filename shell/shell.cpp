// The entry routine: startup in its fixed order, the unpaced main loop, shutdown; the frame
// composition, the timer hook and the calls into the CT-VOICE driver.
#include "shell/shell.h"

#include "display/display.h"
#include "input/keyboard.h"
#include "music/music.h"

namespace ts {

// ---- Entry routine ----------------------------------------------------------------------

void RunStartupStage(Show& show, StartupStage stage) {
    switch (stage) {
        case StartupStage::kVoiceDriver:
            StartVoiceDriver(show);
            show.shell.frameCounter = 1;
            break;
        case StartupStage::kKeyboardHandler:
            SaveKeyboardVector(show);
            InstallKeyboardHandler(show);
            break;
        case StartupStage::kKeyDefaults:
            SetDefaultKeys(show);
            ResetKeysToDefaults(show);
            show.shell.quitFlag = 0;
            break;
        case StartupStage::kScreen:
            DetectFastUpload(show);
            show.pc.Bios().SetMode(kModeGraphics);
            ClearBackBuffer(show, 0);
            UploadPaletteBios(show);
            break;
        case StartupStage::kRandomSeed:
            SeedRandom(show);
            show.music.musicRunning = 0;
            break;
        case StartupStage::kBank:
            LoadBankFile(show);
            ParseBank(show);
            break;
        case StartupStage::kSongVoices:
            EnableAllSongVoices(show);
            ClearEffectVoices(show);
            break;
        case StartupStage::kSong:
            ParseSong(show);
            break;
        case StartupStage::kFm:
            InitFm(show);
            break;
        case StartupStage::kTimerHook:
            SaveTimerVector(show);
            InstallTimerHandler(show);
            break;
        case StartupStage::kFullPalette:
            ClearBackBuffer(show, 0);
            // No fade-in: one step from level 0 with delta -2 clamps to 0 and loads the master
            // palette at full brightness.
            show.display.fadeDelta = -2;
            show.display.fadeLevel = 0;
            StepFade(show);
            break;
    }
}

void RunStartupStages(Show& show, StartupStage first, StartupStage last) {
    for (int stage = int(first); stage <= int(last); ++stage)
        RunStartupStage(show, StartupStage(stage));
}

void MainLoop(Show& show) {
    // Nothing paces the loop; the test follows the flush, so at least one frame is composed.
    do {
        ComposeFrame(show);
        FlushKeyboard(show);
    } while (show.shell.quitFlag != 1);
}

void Shutdown(Show& show) {
    Pc& pc = show.pc;
    RestoreKeyboardVector(show);
    RestoreTimerVector(show);  // the song stops; its sounding notes are held
    FadeOut(show);
    FlushKeyboard(show);
    pc.Bios().SetMode(kModeText);
    // Wait for voice output to end, or for a key; the key test comes first in each pass.
    for (;;) {
        if (pc.Bios().KeyStatus()) break;
        if (pc.PeekWord(show.dataSegment.Far(data::kVoiceStatus)) == 0) break;
    }
    FlushKeyboard(show);
    VoiceTerminate(show);
    RestartSong(show);
    RestartSong(show);
    pc.Dos().Terminate(0);
}

void RunShow(Show& show) {
    RunStartupStages(show, StartupStage::kVoiceDriver, StartupStage::kFullPalette);
    MainLoop(show);
    Shutdown(show);
}

// ---- Frames -----------------------------------------------------------------------------

void ComposeFrame(Show& show) {
    show.music.musicRunning = 1;
    show.display.blitRect = {320, 200, 0, 0};
    DrawPicture(show, show.pictureSegment.Far(0));
    DrawAnimationFrame(show);
    show.display.blitRect = {320, 200, 0, 0};
    PresentRect(show, kVideoSegment);
}

void DrawAnimationFrame(Show& show) {
    // FrameCounter always holds 1 to 4; the mask only keeps the table lookup inside the table.
    const uint16_t offset = kFrameOffsets[(show.shell.frameCounter - 1) & 3];
    DrawSprite(show, kAnimationX, kAnimationY, show.animationSegment.Far(offset));
    if (++show.shell.frameCounter > 4) show.shell.frameCounter = 1;
}

// ---- Timer hook -------------------------------------------------------------------------

void SaveTimerVector(Show& show) {
    show.shell.savedTimerVector = show.pc.Dos().GetVector(0x1C);
}

void InstallTimerHandler(Show& show) {
    const FarPtr handler = show.codeSegment.Far(code::kTimerTickHandler);
    show.pc.PlaceRoutine(handler, [&show] { TimerTickHandler(show); });
    show.pc.Dos().SetVector(0x1C, handler);
}

void RestoreTimerVector(Show& show) {
    show.pc.Dos().SetVector(0x1C, show.shell.savedTimerVector);
}

// ---- Voice driver -----------------------------------------------------------------------

void VoiceInit(Show& show) {
    show.pc.Voice().Call(3);
}

void VoiceSetStatusAddress(Show& show) {
    show.pc.Voice().Call(5, 0, show.dataSegment.Far(data::kVoiceStatus));
}

void VoiceSpeaker(Show& show, uint16_t on) {
    show.pc.Voice().Call(4, on);
}

void VoiceOutput(Show& show, FarPtr voiceData) {
    show.pc.Voice().Call(6, 0, voiceData);
}

void VoiceStop(Show& show) {
    show.pc.Voice().Call(8);
}

void VoiceTerminate(Show& show) {
    show.pc.Voice().Call(9);
}

void StartVoiceDriver(Show& show) {
    VoiceInit(show);
    VoiceSetStatusAddress(show);
    VoiceSpeaker(show, 1);
}

void PlayVoiceImage(Show& show) {
    VoiceStop(show);
    // A Creative Voice File's header is 1Ah bytes; its first data block follows.
    VoiceOutput(show, show.bankSegment.Far(0x001A));
}

// ---- Waits ------------------------------------------------------------------------------

namespace {
// A 16-bit count as LOOP runs it: CX = 0 wraps to FFFFh before the test, so it means 65,536.
uint32_t LoopCount(uint16_t count) {
    return count == 0 ? 65'536u : count;
}
}  // namespace

bool WaitKeyOrTimeout(Show& show, uint16_t count) {
    // Each poll is int 16h AH=01h (the BIOS charges the call) and one turn of the inner loop.
    const uint32_t rounds = LoopCount(count);
    for (uint32_t round = 0; round < rounds; ++round) {
        for (uint32_t poll = 0; poll < kKeyPollsPerCount; ++poll) {
            if (show.pc.Bios().KeyStatus()) return true;
            show.pc.Spend(cost::kLoopTurn);
        }
    }
    return false;
}

void BusyDelay(Show& show, uint16_t count) {
    // Two NOPs and a LOOP a turn: one empty loop turn each. Interrupts still fall due inside.
    show.pc.Spend(Cycles(LoopCount(count)) * kDelayTurnsPerCount * cost::kLoopTurn);
}

}  // namespace ts
