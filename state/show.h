// The show's state: its memory image in the virtual PC and the globals of every subsystem, and
// the helpers every subsystem shares (file access, random numbers).
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "state/display_state.h"
#include "state/keyboard_state.h"
#include "state/memory_image.h"
#include "state/music_state.h"
#include "state/sprite_cache.h"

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
    // Beside the display's state, not part of it: what sprite draws wrote, kept to draw them
    // again without decoding (state/sprite_cache.h).
    SpritePatchCache spritePatches;
    MusicState music;
};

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

}  // namespace ts
