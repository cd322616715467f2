// The program shell: the entry routine with its startup, main loop and shutdown, the frame
// composition, the timer hook and the calls into the CT-VOICE driver.
#pragma once

#include <cstdint>

#include "state/show.h"

namespace ts {

// Entry routine: startup, main loop, shutdown. Ends with DOS terminate (ProgramExit).
[[noreturn]] void RunShow(Show& show);
// The entry routine's startup in its fixed order, as stages named after what each brings up. A
// caller that stops between them (a test, a dump) runs a stage or a range of them in this order.
enum class StartupStage : uint8_t {
    kVoiceDriver,      // the CT-VOICE driver initialised with the status word, speaker on;
                       // FrameCounter = 1
    kKeyboardHandler,  // the keyboard vector saved, KeyboardHandler live
    kKeyDefaults,      // the factory key codes in both key sets; QuitFlag = 0
    kScreen,           // the palette upload method, mode 13h, a cleared back buffer, the
                       // MasterPalette in the DAC through the BIOS
    kRandomSeed,       // the random seed from the clock; MusicRunning = 0
    kBank,             // "standard.bnk" over the preloaded bank, and the bank parsed
    kSongVoices,       // the song owns all eleven voices; no effect pending
    kSong,             // the song's track index
    kFm,               // InitFm: instrument names resolved, the chip set up, every voice rewound
    kTimerHook,        // the 1Ch vector saved, TimerTickHandler live
    kFullPalette,      // the back buffer cleared again; one fade step to full brightness
};
void RunStartupStage(Show& show, StartupStage stage);
// The stages first to last, both included.
void RunStartupStages(Show& show, StartupStage first, StartupStage last);
void MainLoop(Show& show);
[[noreturn]] void Shutdown(Show& show);

void ComposeFrame(Show& show);
void DrawAnimationFrame(Show& show);

void SaveTimerVector(Show& show);
void InstallTimerHandler(Show& show);
void RestoreTimerVector(Show& show);

void VoiceInit(Show& show);
void VoiceSetStatusAddress(Show& show);
void VoiceSpeaker(Show& show, uint16_t on);
void VoiceOutput(Show& show, FarPtr voiceData);
void VoiceStop(Show& show);
void VoiceTerminate(Show& show);
void StartVoiceDriver(Show& show);
void PlayVoiceImage(Show& show);

// Toolkit routines the title show itself does not call.
// Polls the BIOS keyboard status `count` x 1,280 times (a count of 0 is 65,536, as LOOP counts);
// true at the first poll that finds a key waiting, which stays in the buffer; false when none did.
bool WaitKeyOrTimeout(Show& show, uint16_t count);
// `count` x 36,863 turns of an empty loop (a count of 0 is 65,536): a wait that lasts as long as
// the processor is slow.
void BusyDelay(Show& show, uint16_t count);
inline constexpr uint32_t kKeyPollsPerCount = 1280;
inline constexpr uint32_t kDelayTurnsPerCount = 36'863;

// The frame offsets in the animation segment, by FrameCounter 1-4.
inline constexpr uint16_t kFrameOffsets[4] = {0, 7173, 14363, 21554};
inline constexpr int16_t kAnimationX = 33;
inline constexpr int16_t kAnimationY = 39;

}  // namespace ts
