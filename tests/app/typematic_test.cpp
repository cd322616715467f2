// The typematic schedule: which key repeats, when, and that repeats are made as time goes.
#include "app/typematic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/options.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

// A bare PC whose keyboard handler records each byte with the virtual time it came.
class KeyboardRecorder {
  public:
    KeyboardRecorder() {
        pc.PlaceRoutine(kHandler, [this] {
            bytes.push_back(pc.In8(0x60));
            times.push_back(pc.Now());
            pc.Out8(0x20, 0x20);
        });
        pc.SetVector(0x09, kHandler);
    }
    static constexpr FarPtr kHandler{0x0100, 0x2000};
    Pc pc{testing_support::TestMachine()};
    std::vector<uint8_t> bytes;
    std::vector<Cycles> times;
};

std::vector<uint8_t> Times(uint8_t byte, int n) {
    return std::vector<uint8_t>(size_t(n), byte);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(Typematic, GivenScriptedHoldsThenTheKeyPressedLastRepeatsUntilItComesUpOrAnotherGoesDown) {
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
        k.pc.Spend(k.pc.CyclesFor(3));
        EXPECT_EQ(k.bytes, c.expected) << c.what;
    }
}

TEST(Typematic, GivenAHeldKeyThenEachRepeatComesAtItsExactTimeWithoutDrift) {
    KeyboardRecorder k;
    const double hold = 600;
    ScheduleKeys(k.pc, {ScriptedKey{"g", 1, hold}});
    k.pc.Spend(k.pc.CyclesFor(1 + hold + 1));
    // Repeats stand at 1.5 s + n / 10.9 s; the last before the release is number 6534.
    ASSERT_EQ(k.bytes.size(), size_t(1 + 6535 + 1));
    const Cycles down = k.pc.CyclesFor(1);
    const uint32_t hz = k.pc.CpuHz();
    for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(6534)}) {
        const Cycles due = down + Cycles((0.5 + double(n) / 10.9) * hz);
        EXPECT_EQ(TypematicRepeatAt(down, n, hz), due) << n;
        // Delivered at its time, give or take the handler's entry.
        EXPECT_GE(k.times[1 + n], due) << n;
        EXPECT_LT(k.times[1 + n], due + hz / 10'000) << n;
    }
}

TEST(Typematic, GivenAKeyHeldForAnAgeThenOnlyTheNextRepeatIsEverQueued) {
    KeyboardRecorder k;
    const auto typematic = ScheduleKeys(k.pc, {ScriptedKey{"esc", 1, 1e9}});
    EXPECT_LE(typematic->RepeatsSent(), 1u);
    k.pc.Spend(k.pc.CyclesFor(30));
    // The repeats from 1.5 s to 30 s have come, and at most one more waits at the keyboard.
    const uint64_t came = uint64_t(28.5 * 10.9) + 1;
    EXPECT_EQ(std::count(k.bytes.begin(), k.bytes.end(), 0x01), int(1 + came));
    EXPECT_GE(typematic->RepeatsSent(), came);
    EXPECT_LE(typematic->RepeatsSent(), came + 1);
}

TEST(Typematic, GivenALiveKeyThenItRepeatsUntilStoppedAndANewKeyTakesOver) {
    KeyboardRecorder k;
    Typematic typematic(k.pc);
    typematic.Repeat({0x1E}, k.pc.Now());
    k.pc.Spend(k.pc.CyclesFor(0.8));  // repeats at 0.5, 0.59, 0.68 and 0.77 s
    typematic.Repeat({0x30}, k.pc.Now());
    k.pc.Spend(k.pc.CyclesFor(0.55));  // the new key's first repeat at 1.3 s
    typematic.Stop();
    k.pc.Spend(k.pc.CyclesFor(2));
    EXPECT_EQ(k.bytes, Join({Times(0x1E, 4), Times(0x30, 1)}));
    EXPECT_EQ(typematic.RepeatsSent(), 5u);
}

}  // namespace
}  // namespace ts
