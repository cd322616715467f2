// The program shell: the entry routine with its startup, main loop and shutdown, the frame
// composition, the timer hook and the calls into the CT-VOICE driver.
#pragma once

#include <cstdint>

#include "state/show.h"

namespace ts {

// Entry routine: startup, main loop, shutdown. Ends with DOS terminate (ProgramExit).
[[noreturn]] void RunShow(Show& show);
// The steps of the entry routine, for tests that stop between them.
void StartupSteps(Show& show, int first, int last);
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
bool WaitKeyOrTimeout(Show& show, uint16_t count);
void BusyDelay(Show& show, uint16_t count);

// The frame offsets in the animation segment, by FrameCounter 1-4.
inline constexpr uint16_t kFrameOffsets[4] = {0, 7173, 14363, 21554};
inline constexpr int16_t kAnimationX = 33;
inline constexpr int16_t kAnimationY = 39;

}  // namespace ts
