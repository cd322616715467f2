// The PIT's channel 0 and the BIOS timer tick it drives: the rate, interrupts held while IF is
// clear, handlers that never nest.
#include "platform/pit.h"

#include <gtest/gtest.h>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FixedMachine;

TEST(Timer, TicksAtTheBiosRateAndCallsTheUserTickVector) {
    Pc pc(FixedMachine());
    int userTicks = 0;
    const FarPtr handler{0x0100, 0x2000};
    pc.PlaceRoutine(handler, [&] { ++userTicks; });
    pc.SetVector(0x1C, handler);
    // 1,000 ticks of 65,536 PIT clocks take 54.925 s.
    pc.Spend(pc.CyclesFor(1000.0 * 65536 / 1193182) + 1);
    EXPECT_EQ(pc.Bios().TimerTicks(), 1000u);
    EXPECT_EQ(userTicks, 1000);
    EXPECT_EQ(pc.PeekWord({0x006C, 0x0040}), 1000);  // the BIOS tick count
    EXPECT_EQ(pc.Pic().EoiCount(), 1000u);
}

TEST(Timer, ATickRaisedWhileInterruptsAreOffWaitsForSti) {
    Pc pc(FixedMachine());
    pc.Cli();
    pc.Spend(pc.CyclesFor(0.2));  // about 3.6 ticks: the request latch holds one
    EXPECT_EQ(pc.Bios().TimerTicks(), 0u);
    pc.Sti();
    EXPECT_EQ(pc.Bios().TimerTicks(), 1u);
}

TEST(Timer, AHandlerRunsWithInterruptsOffAndNeverNests) {
    Pc pc(FixedMachine());
    int depth = 0, maxDepth = 0, calls = 0;
    const FarPtr handler{0x0100, 0x2000};
    pc.PlaceRoutine(handler, [&] {
        EXPECT_FALSE(pc.InterruptsEnabled());
        ++calls;
        maxDepth = std::max(maxDepth, ++depth);
        if (calls == 1) pc.Spend(pc.CyclesFor(0.07));  // the next tick comes meanwhile
        --depth;
    });
    pc.SetVector(0x1C, handler);
    pc.Spend(pc.CyclesFor(1.0));
    EXPECT_EQ(maxDepth, 1);
    EXPECT_GT(calls, 5);
}

}  // namespace
}  // namespace ts
