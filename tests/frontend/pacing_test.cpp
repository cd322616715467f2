// The pace on the wall clock for both front ends: each virtual time due from the start, the
// speed, stalls, pauses and the pull of the sound queue, gradual (the window) or immediate (the
// page); the queue's target and where the sound stands against the virtual clock.
#include "frontend/pacing.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/machine.h"

namespace ts {
namespace {

constexpr double kRetrace = 1 / 70.0;

// Wall time between two points, in microseconds.
double Micros(double a, double b) {
    return (b - a) * 1e6;
}

TEST(Pacing, GivenASpeedThenEachRetraceIsDueFromTheStartAtThatSpeed) {
    const struct {
        double speed;
        double secondsPerRetrace;
    } cases[] = {{100, 1 / 70.0}, {200, 1 / 140.0}, {50, 1 / 35.0}};
    for (const auto& c : cases) {
        Pacer pacer(c.speed);
        const double start = 1000;
        EXPECT_EQ(pacer.Due(10 * kRetrace, start), start) << "the first call starts the pace";
        for (uint64_t k : {11, 12, 710, 7010}) {
            // The wall clock keeps up exactly: the due time is never late, and nothing adds up.
            const double due = pacer.Due(double(k) * kRetrace, start);
            EXPECT_NEAR(Micros(start, due), double(k - 10) * c.secondsPerRetrace * 1e6, 1)
                << c.speed << " " << k;
        }
        EXPECT_EQ(pacer.Stalls(), 0u);
    }
}

TEST(Pacing, GivenTheHostFallsBehindThenAShortLagIsCaughtUpAndALongOneIsLeftBehind) {
    Pacer pacer(100);
    const double start = 1000;
    pacer.Due(0, start);
    // 100 ms late: due in the past, caught up without waiting.
    double due = pacer.Due(1, start + 1.1);
    EXPECT_NEAR(Micros(start, due), 1e6, 1);
    EXPECT_EQ(pacer.Stalls(), 0u);
    // Half a second late: the pace goes on from here.
    due = pacer.Due(2, start + 2.5);
    EXPECT_EQ(pacer.Stalls(), 1u);
    due = pacer.Due(3, start + 2.5);
    EXPECT_NEAR(Micros(start, due), 3.5e6, 1);
}

TEST(Pacing, GivenAPauseOrARestartThenLaterTimesAreDueFromWhereTheClocksStood) {
    Pacer held(100);
    held.Due(0, 1000);
    held.Hold(2);
    EXPECT_NEAR(Micros(1000, held.Due(1, 1000)), 3e6, 1);
    // A restart (the page after a hold) starts again from the next call's two clocks.
    Pacer restarted(100);
    restarted.Due(0, 1000);
    restarted.Restart();
    EXPECT_EQ(restarted.Due(5, 1010), 1010);
    EXPECT_NEAR(Micros(1010, restarted.Due(6, 1010)), 1e6, 1);
    EXPECT_EQ(restarted.Stalls(), 0u);
}

TEST(Pacing, GivenSoundQueuedAgainstItsTargetThenThePaceFollowsItGraduallyOrAtOnce) {
    // The window: half a second too much moves the start by 1 ms; too little moves it back.
    Pacer window(100);
    const double start = 1000;
    window.Due(0, start);
    EXPECT_NEAR(Micros(start, window.Due(1, start, 0.5)), 1e6 + 1000, 1);
    EXPECT_NEAR(Micros(start, window.Due(2, start, -0.5)), 2e6, 1);

    // The page: each time is due once the excess has played, at once when there is none; when
    // the sound stops, the wall clock takes the pace from there.
    Pacer page(100, Pacer::SoundLock::kImmediate);
    page.Due(0, start);
    EXPECT_NEAR(Micros(start, page.Due(1, start + 0.5, 0.02)), 0.52e6, 1);
    EXPECT_EQ(page.Due(2, start + 0.6, -0.01), start + 0.6);
    EXPECT_EQ(page.Due(3, start + 0.7), start + 0.7);
    EXPECT_NEAR(Micros(start, page.Due(4, start + 0.7)), 1.7e6, 1);
    EXPECT_EQ(page.Stalls(), 0u);
}

TEST(Pacing, GivenADeviceBufferThenTheQueueTargetTakesTheMixsDelayAndKeepsTheBuffer) {
    constexpr uint32_t kDelay = AudioMix::Delay();
    const struct {
        uint32_t wanted;
        uint32_t least;
        uint32_t target;
    } cases[] = {
        {1920, 960, 1920 - kDelay},        // the window's default buffer, twice
        {kDelay, kDelay / 2, kDelay / 2},  // a buffer below the delay stays queued whole
        {4800, 0, 4800 - kDelay},          // the page's 100 ms at 48 kHz
        {kDelay / 2, 0, 0},                // less than the delay: nothing is left
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundQueueTarget(c.wanted, c.least), c.target) << c.wanted << " " << c.least;
}

}  // namespace
}  // namespace ts
