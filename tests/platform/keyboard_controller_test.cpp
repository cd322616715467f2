// The 8042 keyboard controller: one byte at a time, the interrupt held until EOI.
#include "platform/keyboard_controller.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FixedMachine;

TEST(KeyboardController, DeliversTheNextByteOnlyAfterThePreviousWasRead) {
    Pc pc(FixedMachine());
    std::vector<uint8_t> seen;
    const FarPtr handler{0x0200, 0x2000};
    pc.PlaceRoutine(handler, [&] {
        seen.push_back(pc.In8(0x60));
        seen.push_back(pc.In8(0x60));  // a second read gives the same byte
        pc.Out8(0x20, 0x20);
    });
    pc.SetVector(0x09, handler);
    pc.Keyboard().QueueScanCode(0, 0x1E);
    pc.Keyboard().QueueScanCode(0, 0x9E);
    pc.Spend(pc.CyclesFor(0.1));
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x1E, 0x1E, 0x9E, 0x9E}));
}

TEST(KeyboardController, HoldsTheInterruptUntilTheHandlerSendsEndOfInterrupt) {
    Pc pc(FixedMachine());
    int calls = 0;
    const FarPtr handler{0x0200, 0x2000};
    pc.PlaceRoutine(handler, [&] {
        ++calls;
        pc.In8(0x60);  // no EOI: the 8259 keeps IRQ 1 in service
    });
    pc.SetVector(0x09, handler);
    pc.Keyboard().QueueScanCode(0, 0x1E);
    pc.Keyboard().QueueScanCode(0, 0x9E);
    pc.Spend(pc.CyclesFor(0.1));
    EXPECT_EQ(calls, 1);
    pc.Out8(0x20, 0x20);
    pc.Spend(pc.CyclesFor(0.1));
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace ts
