// The scripted keys' schedule: which key repeats, when, and that repeats are made as time goes.
#include "run/scripted_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "run/options.h"
#include "tests/support/keyboard_recorder.h"

namespace ts {
namespace {

using testing_support::Join;
using testing_support::KeyboardRecorder;
using testing_support::Times;

// Each row gives keys as name, press time and hold length in seconds, and the exact bytes the
// keyboard must send. With a 0.5 s delay and 10.9 repeats a second, a 1.0 s hold repeats at 0.5,
// 0.59 and so on to 0.96 s: six times, since the seventh would fall at 1.05 s.
TEST(ScheduleKeys, GivenScriptedHoldsThenTheKeyPressedLastRepeatsUntilItComesUpOrAnotherGoesDown) {
    struct Case {
        const char* what;
        std::vector<ScriptedKey> keys;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"a tap shorter than the delay does not repeat", {{"a", 0, 0.3}}, {0x1E, 0x9E}},
        {"a held key repeats from 0.5 s at 10.9 a second",
         {{"g", 0, 1.0}},
         Join({Times(0x22, 1 + 6), {0xA2}})},
        {"an extended key repeats with its prefix",
         {{"up", 0, 0.7}},
         Join({{0xE0, 0x48}, {0xE0, 0x48, 0xE0, 0x48, 0xE0, 0x48}, {0xE0, 0xC8}})},
        {"a second key stops the first one's repeat, which does not come back",
         {{"a", 0, 2.0}, {"b", 1.0, 0.2}},
         Join({Times(0x1E, 1 + 6), {0x30, 0xB0, 0x9E}})},
        {"the key pressed last repeats, even while an earlier one stays down",
         {{"a", 0, 2.0}, {"b", 0.2, 1.0}},
         Join({{0x1E, 0x30}, Times(0x30, 6), {0xB0, 0x9E}})},
        {"keys listed in any order are pressed in time order",
         {{"b", 0.2, 1.0}, {"a", 0, 2.0}},
         Join({{0x1E, 0x30}, Times(0x30, 6), {0xB0, 0x9E}})},
    };
    for (const auto& c : cases) {
        KeyboardRecorder k;
        ScheduleKeys(k.pc, c.keys);
        // Three seconds take the clock past the latest release, at 2.0 s, so the break codes have
        // arrived before the bytes are compared.
        k.pc.Spend(k.pc.CyclesFor(3));
        EXPECT_EQ(k.bytes, c.expected) << c.what;
    }
}

// Repeats must be made one at a time as the clock moves. This hold of 1e9 seconds would mean some
// eleven billion scan codes if they were queued when the key is scheduled.
TEST(ScheduleKeys, GivenAKeyHeldForAnAgeThenOnlyTheNextRepeatIsEverQueued) {
    KeyboardRecorder k;
    ScheduleKeys(k.pc, {ScriptedKey{"esc", 1, 1e9}});
    const Keyboard& keyboard = k.pc.Keyboard();
    EXPECT_LE(keyboard.RepeatsSent(), 1u);
    k.pc.Spend(k.pc.CyclesFor(30));
    // The repeats from 1.5 s to 30 s have come, and at most one more waits at the keyboard.
    const uint64_t came = uint64_t(28.5 * 10.9) + 1;
    // One make code for the press at 1 s and 311 repeats: 28.5 s at 10.9 a second is 310.65, cut
    // to 310, plus the repeat at 1.5 s itself.
    EXPECT_EQ(std::count(k.bytes.begin(), k.bytes.end(), 0x01), int(1 + came));
    EXPECT_GE(keyboard.RepeatsSent(), came);
    EXPECT_LE(keyboard.RepeatsSent(), came + 1);
}

}  // namespace
}  // namespace ts
