// The virtual PC's settings for a test: the DOS clock fixed, so that the random seed and every
// time the show reads repeat from run to run.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>

#include "platform/pc.h"

namespace ts::testing_support {

inline constexpr std::array<uint8_t, 4> kNoon = {12, 0, 0, 0};
inline constexpr std::array<uint8_t, 4> kMidnight = {0, 0, 0, 0};

// The default machine (a 33 MHz 286-class processor as the show detects it) with the DOS clock at
// `clock` (hours, minutes, seconds, hundredths) and `dir` as the show's current directory.
inline Pc::Options TestMachine(std::array<uint8_t, 4> clock = kNoon,
                               const std::filesystem::path& dir = ".") {
    Pc::Options o;
    o.clock = clock;
    o.directory = dir;
    return o;
}

// The machine the device tests use: every field of the DOS clock set, so that a field read from
// the wrong place shows.
inline Pc::Options FixedMachine() {
    return TestMachine({12, 34, 56, 78});
}

// The virtual time of the PIT's first IRQ 0 after power-on.
inline Cycles FirstTimerTick(const Pc& pc) {
    return Cycles(uint64_t(kPitDivisor) * pc.CpuHz() / kPitHz);
}

}  // namespace ts::testing_support
