// The virtual clock and the cost model of the modelled processor.
//
// Virtual time counts processor cycles. Nothing in the show or the virtual PC reads the wall
// clock; everything that takes time on the real machine charges its cost here, through
// Pc::Spend, which is the one place where time advances.
//
// The default machine is a 486DX at 33 MHz with an ISA VGA card. The costs below are what the
// show's loops take on such a machine (instruction timings of the 486 plus ISA bus wait states),
// rounded to whole cycles. With them the unpaced main loop composes 31.4 frames a second.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/wide.h"

namespace ts {

using Cycles = uint64_t;

// A virtual time that never comes: what a device with nothing pending reports as its next due.
inline constexpr Cycles kNever = std::numeric_limits<Cycles>::max();

// a * b / c without overflow, rounded down: the conversions between clocks of different rates.
// (A quotient past 64 bits keeps its low 64.)
inline Cycles MulDiv(uint64_t a, uint64_t b, uint64_t c) {
    return Divide(Multiply(a, b), c).quotient.low;
}

// Default processor speed in cycles per second.
inline constexpr uint32_t kDefaultCpuHz = 33'000'000;

namespace cost {
// One IN or OUT to an ISA port: the 486 instruction plus the bus cycle, about 1 us.
inline constexpr Cycles kPortIo = 33;
// One turn of an empty counted loop (`LOOP` with its body of at most two NOPs).
inline constexpr Cycles kLoopTurn = 8;
// A BIOS or DOS software interrupt: entry, dispatch and return, before any work it does.
inline constexpr Cycles kSoftInt = 120;
// A hardware interrupt's entry and return (the handler's own work is charged by the handler).
inline constexpr Cycles kHardInt = 60;
// A far call and return.
inline constexpr Cycles kFarCall = 20;
// Memory work in the data and resource segments (system RAM), per byte.
inline constexpr Cycles kRamByteMove = 1;   // REP MOVSW halves: 2 cycles a word
inline constexpr Cycles kRamByteStore = 1;  // REP STOSW
// The transparent picture blit: load, compare with 255, branch, store: per pixel.
inline constexpr Cycles kTransparentPixel = 8;
// The run-length sprite draw: per pixel written, and per run decoded.
inline constexpr Cycles kSpritePixel = 2;
inline constexpr Cycles kSpriteRun = 12;
// A store to video memory over the 16-bit ISA bus, per byte (wait states of a period card).
inline constexpr Cycles kVideoByte = 8;
// The keyboard handler's decode of one byte: the special keys and the twelve watched slots.
inline constexpr Cycles kKeyDecode = 60;
// One palette component of a fade step: load, subtract, test the sign, store.
inline constexpr Cycles kFadeComponent = 4;
// A byte-at-a-time port output loop's own work per byte (LODSB, LOOP), beside the port cost.
inline constexpr Cycles kPortLoopByte = 6;
// Fixed work of a drawing call: clipping decisions, setting up the pointers.
inline constexpr Cycles kDrawSetup = 40;
}  // namespace cost

}  // namespace ts
