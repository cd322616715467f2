// The pace on the wall clock: each virtual time due from the start, the speed, stalls, pauses
// and the pull of the sound queue.
#include "app/pacing.h"

#include <gtest/gtest.h>

namespace ts {
namespace {

using namespace std::chrono_literals;
using Clock = Pacer::Clock;

constexpr uint32_t kHz = 33'000'000;

Cycles Retrace(uint64_t k) {
    return Cycles(k) * kHz / 70;
}

// Wall time between two points, in microseconds.
double Micros(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::micro>(b - a).count();
}

TEST(Pacing, GivenASpeedThenEachRetraceIsDueFromTheStartAtThatSpeed) {
    const struct {
        double speed;
        double secondsPerRetrace;
    } cases[] = {{100, 1 / 70.0}, {200, 1 / 140.0}, {50, 1 / 35.0}};
    for (const auto& c : cases) {
        Pacer pacer(c.speed);
        const Clock::time_point start{};
        EXPECT_EQ(pacer.Due(Retrace(10), kHz, start), start) << "the first call starts the pace";
        for (uint64_t k : {11, 12, 710, 7010}) {
            // The wall clock keeps up exactly: the due time is never late, and nothing adds up.
            const auto due = pacer.Due(Retrace(k), kHz, start);
            EXPECT_NEAR(Micros(start, due), double(k - 10) * c.secondsPerRetrace * 1e6, 1)
                << c.speed << " " << k;
        }
        EXPECT_EQ(pacer.Stalls(), 0u);
    }
}

TEST(Pacing, GivenTheHostFallsBehindThenAShortLagIsCaughtUpAndALongOneIsLeftBehind) {
    Pacer pacer(100);
    const Clock::time_point start{};
    pacer.Due(0, kHz, start);
    // 100 ms late: due in the past, caught up without waiting.
    auto due = pacer.Due(Retrace(70), kHz, start + 1100ms);
    EXPECT_NEAR(Micros(start, due), 1e6, 1);
    EXPECT_EQ(pacer.Stalls(), 0u);
    // Half a second late: the pace goes on from here.
    due = pacer.Due(Retrace(140), kHz, start + 2500ms);
    EXPECT_EQ(pacer.Stalls(), 1u);
    due = pacer.Due(Retrace(210), kHz, start + 2500ms);
    EXPECT_NEAR(Micros(start, due), 3.5e6, 1);
}

TEST(Pacing, GivenAPauseThenEveryLaterTimeIsDueThatMuchLater) {
    Pacer pacer(100);
    const Clock::time_point start{};
    pacer.Due(0, kHz, start);
    pacer.Hold(2s);
    EXPECT_NEAR(Micros(start, pacer.Due(Retrace(70), kHz, start)), 3e6, 1);
}

TEST(Pacing, GivenTooMuchSoundQueuedThenThePaceSlowsByAFractionOfTheExcess) {
    Pacer pacer(100);
    const Clock::time_point start{};
    pacer.Due(0, kHz, start);
    // Half a second too much moves the start by 1 ms; too little moves it back.
    EXPECT_NEAR(Micros(start, pacer.Due(Retrace(70), kHz, start, 0.5)), 1e6 + 1000, 1);
    EXPECT_NEAR(Micros(start, pacer.Due(Retrace(140), kHz, start, -0.5)), 2e6, 1);
}

}  // namespace
}  // namespace ts
