// The PC keyboard's key table: names in any case, and the Pause key's whole sequence.
#include "app/keymap.h"

#include <gtest/gtest.h>

#include <vector>

namespace ts {
namespace {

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

}  // namespace
}  // namespace ts
