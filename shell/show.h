// The show's state: its memory image in the virtual PC and the globals of every subsystem, and
// the shell's own operations (entry routine, frame composition, timer hook, voice driver calls,
// file access, random numbers).
#pragma once

#include <cstdint>

#include "display/display.h"
#include "input/keyboard.h"
#include "music/music.h"
#include "platform/pc.h"
#include "shell/memory_image.h"

namespace ts {

// Far addresses in the code segment at which the show's handlers stand. The code segment holds
// no x86 code; these offsets only give each handler an address the vector table can hold.
namespace code {
inline constexpr uint16_t kVoiceDriver = 0x0000;  // the CT-VOICE driver's entry
inline constexpr uint16_t kKeyboardHandler = 0x0A00;
inline constexpr uint16_t kScanRecorder = 0x0A40;
inline constexpr uint16_t kTimerTickHandler = 0x0A80;
}  // namespace code

struct ShellState {
    uint8_t quitFlag = 0;
    uint8_t frameCounter = 0;
    FarPtr savedTimerVector;
    uint16_t randomSeed = 0;
    uint16_t fileHandle = 0;
    uint16_t fileLength = 0;
};

// One run of the show: a fresh image in a virtual PC and all globals at their load values.
struct Show {
    explicit Show(Pc& pc);
    Show(const Show&) = delete;
    Show& operator=(const Show&) = delete;

    Pc& pc;
    SegmentRef codeSegment;
    SegmentRef dataSegment;
    SegmentRef stackSegment;
    SegmentRef pictureSegment;
    SegmentRef animationSegment;
    SegmentRef bankSegment;
    SegmentRef songSegment;
    SegmentRef backBuffer;

    ShellState shell;
    KeyboardState keyboard;
    DisplayState display;
    MusicState music;
};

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

// File access.
DosResult SeekToStart(Show& show, uint16_t handle);
DosResult SeekToEnd(Show& show, uint16_t handle);
// Reads the whole file named by the ASCIIZ string at `name` (a data segment offset) to
// `destination`, at most `capacity` bytes: a longer file is cut there, so nothing beyond the
// destination is written.
void LoadWholeFile(Show& show, uint16_t name, FarPtr destination, uint16_t capacity);

// Random numbers.
void SeedRandom(Show& show);
uint16_t Random(Show& show, uint16_t low, uint16_t high);

// The frame offsets in the animation segment, by FrameCounter 1-4.
inline constexpr uint16_t kFrameOffsets[4] = {0, 7173, 14363, 21554};
inline constexpr int16_t kAnimationX = 33;
inline constexpr int16_t kAnimationY = 39;

}  // namespace ts
