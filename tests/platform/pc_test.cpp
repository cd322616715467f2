// The machine itself: the processor check, and callbacks on the main flow and power-off.
#include "platform/pc.h"

#include <gtest/gtest.h>

#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FirstTimerTick;
using testing_support::FixedMachine;

TEST(Processor, CheckTellsThe8086FromLaterProcessors) {
    Pc::Options o = FixedMachine();
    o.cpu = CpuKind::i8086;
    EXPECT_FALSE(Pc(o).PushSpKeepsOldValue());
    o.cpu = CpuKind::i286;
    EXPECT_TRUE(Pc(o).PushSpKeepsOldValue());
}

TEST(Events, RunOnTheMainFlowAtTheirTimeAndPowerOffUnwinds) {
    Pc pc(FixedMachine());
    Cycles ranAt = 0;
    pc.At(5000, [&] { ranAt = pc.Now(); });
    pc.SetPowerOffAt(pc.CyclesFor(0.01));
    pc.Spend(4000);
    EXPECT_EQ(ranAt, 0u);
    pc.Spend(2000);
    EXPECT_EQ(ranAt, 5000u);
    EXPECT_THROW(pc.Spend(pc.CyclesFor(1.0)), PowerOff);
}

TEST(Events, RunOnTimeAfterAHandlerThatStiLetIn) {
    // The timer's tick waits while interrupts are off; STI runs its handler from the main flow.
    // A callback due soon after must still run at its own time, not at the next device's.
    Pc pc(FixedMachine());
    pc.Cli();
    pc.Spend(FirstTimerTick(pc) + 100);
    const Cycles due = pc.Now() + 5000;
    Cycles ranAt = 0;
    pc.At(due, [&] { ranAt = pc.Now(); });
    pc.Sti();
    ASSERT_EQ(pc.Bios().TimerTicks(), 1u);
    pc.Spend(pc.CyclesFor(0.05));
    EXPECT_EQ(ranAt, due);
}

}  // namespace
}  // namespace ts
