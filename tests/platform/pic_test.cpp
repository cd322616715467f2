// The 8259: the order in which it hands interrupts to the processor.
#include "platform/pic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FirstTimerTick;
using testing_support::FixedMachine;

TEST(Interrupts, AnInterruptAcceptedFirstRunsToItsEndBeforeAHigherOneRaisedDuringItsEntry) {
    // The keyboard's byte arrives 30 cycles before the timer's tick, within the 60 cycles of the
    // interrupt's entry: IF is already clear then, so the timer waits for the keyboard's IRET.
    Pc pc(FixedMachine());
    std::vector<std::string> log;
    const FarPtr keyboard{0x0200, 0x2000}, timer{0x0300, 0x2000};
    pc.PlaceRoutine(keyboard, [&] {
        log.push_back("keyboard enter");
        pc.In8(0x60);
        pc.Out8(0x20, 0x20);
        log.push_back("keyboard leave");
    });
    pc.PlaceRoutine(timer, [&] {
        log.push_back("timer");
        pc.Out8(0x20, 0x20);
    });
    pc.SetVector(0x09, keyboard);
    pc.SetVector(0x08, timer);
    ASSERT_LT(30u, cost::kHardInt);
    pc.Keyboard().QueueScanCode(FirstTimerTick(pc) - 30, 0x1E);
    pc.Spend(FirstTimerTick(pc) + pc.CyclesFor(0.01));
    EXPECT_EQ(log, (std::vector<std::string>{"keyboard enter", "keyboard leave", "timer"}));
    EXPECT_TRUE(pc.InterruptsEnabled());
}

TEST(Pic, AcknowledgesTheHighestRequestThatNoMaskAndNoLineInServiceHoldsBack) {
    struct Case {
        std::vector<int> inService;  // acknowledged earlier, in this order, with no EOI yet
        std::vector<int> requests;
        uint8_t mask;
        int acknowledged;
    };
    const Case cases[] = {
        {{}, {}, 0x00, -1},
        {{}, {1, 0}, 0x00, 0},  // IRQ 0 before IRQ 1, whatever the order raised
        {{}, {0, 1}, 0x01, 1},  // a masked line waits
        {{1}, {0}, 0x00, 0},    // a higher line interrupts a lower one in service
        {{0}, {1}, 0x00, -1},   // a lower one waits for the EOI
        {{1}, {1}, 0x00, -1},   // so does the same line
        {{}, {3, 5}, 0x08, 5},
    };
    for (const Case& c : cases) {
        Scheduler scheduler(kDefaultCpuHz, [] {});
        Pic pic(scheduler);
        pic.Out8(0x21, 0x00);
        for (int line : c.inService) {
            pic.Raise(line);
            ASSERT_EQ(pic.Acknowledge(), line);
        }
        for (int line : c.requests) pic.Raise(line);
        pic.Out8(0x21, c.mask);
        EXPECT_EQ(pic.In8(0x21), c.mask);
        EXPECT_EQ(pic.Acknowledge(), c.acknowledged)
            << "in service " << c.inService.size() << ", mask " << int(c.mask);
    }
}

}  // namespace
}  // namespace ts
