// The keyboard: its keys by name, the keys held and their typematic repeat, and the 8042's one
// byte at a time with the interrupt held until EOI.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/pc.h"
#include "tests/support/keyboard_recorder.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FixedMachine;

using testing_support::Join;
using testing_support::KeyboardRecorder;
using testing_support::Times;

TEST(Set1Keys, GivenThePauseKeyThenItSendsItsWholeE1SequenceAtOnce) {
    EXPECT_EQ(Set1PauseKey(), (std::vector<uint8_t>{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
}

TEST(Set1Keys, GivenAKeyNameInAnyCaseThenItsBytesAreFound) {
    const struct {
        const char* name;
        std::vector<uint8_t> make;
        std::vector<uint8_t> brk;
    } cases[] = {
        {"esc", {0x01}, {0x81}},
        {"Esc", {0x01}, {0x81}},
        {"UP", {0xE0, 0x48}, {0xE0, 0xC8}},
        {"kp8", {0x48}, {0xC8}},
        {"lshift", {0x2A}, {0xAA}},
        {"f12", {0x58}, {0xD8}},
        {"kpenter", {0xE0, 0x1C}, {0xE0, 0x9C}},
        {"escape", {}, {}},
        {"", {}, {}},
        {"es", {}, {}},
        {"escc", {}, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeCodesForKeyName(c.name), c.make) << c.name;
        EXPECT_EQ(BreakCodesForKeyName(c.name), c.brk) << c.name;
    }
}

// Keys pressed now, as a host's keys are: the make at once, the repeats of the key pressed last
// after 0.5 s at 10.9 a second, the break when it comes up, and nothing for a key not down.
TEST(Keyboard, GivenHostKeysThenTheKeyPressedLastRepeatsUntilItComesUp) {
    const Set1Key a = *Set1KeyByName("a");
    const Set1Key b = *Set1KeyByName("b");
    const Set1Key up = *Set1KeyByName("up");
    struct Step {
        double after;  // seconds of virtual time before the step
        void (*act)(Keyboard&, Set1Key);
        Set1Key key;
    };
    const auto press = [](Keyboard& k, Set1Key key) { k.Press(key); };
    const auto release = [](Keyboard& k, Set1Key key) { k.Release(key); };
    const auto releaseAll = [](Keyboard& k, Set1Key) { k.ReleaseAll(); };
    const auto pause = [](Keyboard& k, Set1Key) { k.PressPause(); };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"a tap shorter than the delay", {{0, press, a}, {0.3, release, a}}, {0x1E, 0x9E}},
        // Repeats at 0.5, 0.59, 0.68 and 0.77 s.
        {"a key held for 0.8 s",
         {{0, press, a}, {0.8, release, a}},
         Join({Times(0x1E, 5), {0x9E}})},
        {"an extended key repeats with its prefix",
         {{0, press, up}, {0.55, release, up}},
         {0xE0, 0x48, 0xE0, 0x48, 0xE0, 0xC8}},
        {"a second key takes the repeat over, and the first does not get it back",
         {{0, press, a}, {0.8, press, b}, {0.55, release, b}, {1, release, a}},
         Join({Times(0x1E, 5), Times(0x30, 2), {0xB0, 0x9E}})},
        {"a key that is not down sends nothing when it comes up",
         {{0, release, a}, {0.1, press, b}, {0.1, release, b}, {0.1, release, b}},
         {0x30, 0xB0}},
        {"every key down comes up, the last pressed first, and repeats no more",
         {{0, press, a}, {0.1, press, up}, {0.1, releaseAll, {}}, {2, releaseAll, {}}},
         {0x1E, 0xE0, 0x48, 0xE0, 0xC8, 0x9E}},
        {"the Pause key sends its sequence and neither repeats nor is held",
         {{0, pause, {}}, {2, releaseAll, {}}},
         {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}},
    };
    for (const auto& c : cases) {
        KeyboardRecorder k;
        for (const Step& step : c.steps) {
            k.pc.Spend(k.pc.CyclesFor(step.after));
            step.act(k.pc.Keyboard(), step.key);
        }
        k.pc.Spend(k.pc.CyclesFor(3));
        EXPECT_EQ(k.bytes, c.expected) << c.what;
        EXPECT_TRUE(k.pc.Keyboard().Idle()) << c.what;
    }
}

TEST(Keyboard, GivenKeysDownThenItKnowsWhichAreHeldAndWhetherAnyCameUp) {
    Pc pc(FixedMachine());
    Keyboard& keyboard = pc.Keyboard();
    const Set1Key a = *Set1KeyByName("a");
    const Set1Key ralt = *Set1KeyByName("ralt");
    const Set1Key lalt = *Set1KeyByName("lalt");
    EXPECT_FALSE(keyboard.ReleaseAll());
    keyboard.Press(a);
    keyboard.Press(ralt);
    EXPECT_TRUE(keyboard.Held(a));
    EXPECT_TRUE(keyboard.Held(ralt));
    EXPECT_FALSE(keyboard.Held(lalt));  // the same make code without the prefix is another key
    EXPECT_FALSE(keyboard.Release(lalt));
    EXPECT_TRUE(keyboard.Release(a));
    EXPECT_FALSE(keyboard.Release(a));
    EXPECT_TRUE(keyboard.ReleaseAll());
    EXPECT_FALSE(keyboard.Held(ralt));
    EXPECT_FALSE(keyboard.ReleaseAll());
}

TEST(Keyboard, GivenARepeatWithAKnownEndThenEachComesAtItsExactTimeUntilThatEnd) {
    KeyboardRecorder k;
    const Cycles down = k.pc.CyclesFor(1);
    const Cycles until = k.pc.CyclesFor(1 + 600);
    k.pc.Keyboard().QueueScanCode(down, 0x22);
    k.pc.Keyboard().Repeat({0x22}, down, until);
    // Only the next repeat is ever handed over ahead of its time.
    EXPECT_EQ(k.pc.Keyboard().RepeatsSent(), 1u);
    k.pc.Spend(k.pc.CyclesFor(1 + 600 + 1));
    // Repeats stand at 1.5 s + n / 10.9 s; the last before the end is number 6534.
    ASSERT_EQ(k.bytes, Times(0x22, 1 + 6535));
    EXPECT_EQ(k.pc.Keyboard().RepeatsSent(), 6535u);
    const uint32_t hz = k.pc.CpuHz();
    for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(6534)}) {
        const Cycles due = down + Cycles((0.5 + double(n) / 10.9) * hz);
        EXPECT_EQ(TypematicRepeatAt(down, n, hz), due) << n;
        // Delivered at its time, give or take the handler's entry.
        EXPECT_GE(k.times[1 + n], due) << n;
        EXPECT_LT(k.times[1 + n], due + hz / 10'000) << n;
    }
}

TEST(Keyboard, DeliversTheNextByteOnlyAfterThePreviousWasRead) {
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

TEST(Keyboard, HoldsTheInterruptUntilTheHandlerSendsEndOfInterrupt) {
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
