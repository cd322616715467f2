// The audio mix's stepped frame positions against dividing afresh for every frame: every sample
// position and weight must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "platform/audio_mix.h"

namespace ts {
namespace {

TEST(FramePosition, GivenAnyStartAndRateWhenSteppedThenEachFrameMatchesTheDivision) {
    std::mt19937_64 rng(72);
    // The output rates offered, and rates above and below the chip's own.
    for (uint64_t rate : {44'100u, 48'000u, 49'716u, 8'000u, 11'025u, 96'000u, 192'000u}) {
        const uint64_t den = uint64_t(kOplClocksPerSample) * rate;
        for (uint64_t start : {uint64_t(0), uint64_t(1), uint64_t(rng() % 1'000'000),
                               uint64_t(rng() % (uint64_t(1) << 40)), uint64_t(1) << 41}) {
            FramePosition p(start, den);
            for (uint64_t m = start; m < start + 200'000; ++m, p.Next()) {
                const uint64_t whole = m * kOplMasterClock;
                ASSERT_EQ(p.Sample(), whole / den) << rate << " " << m;
                ASSERT_EQ(p.Weight(), int32_t(((whole % den) << 16) / den)) << rate << " " << m;
            }
        }
    }
}

}  // namespace
}  // namespace ts
