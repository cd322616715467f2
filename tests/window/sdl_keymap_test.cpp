// SDL's keys onto the PC keyboard: set-1 make and break sequences, the E0h prefix of the
// extended keys, and a host key for every name a script can press.
#include "window/private/sdl_keymap.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace ts {
namespace {

struct KeyCase {
    SDL_Scancode host;
    std::vector<uint8_t> make;
    std::vector<uint8_t> brk;
};

TEST(Set1Keys, GivenAHostKeyWhenItGoesDownAndUpThenTheKeyboardSendsItsSet1Bytes) {
    const KeyCase cases[] = {
        {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},
        {SDL_SCANCODE_P, {0x19}, {0x99}},
        {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
        {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
        {SDL_SCANCODE_F10, {0x44}, {0xC4}},
        {SDL_SCANCODE_F11, {0x57}, {0xD7}},
        {SDL_SCANCODE_F12, {0x58}, {0xD8}},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
        {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
        {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
        {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
        {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
        // The keypad's own arrows have no prefix...
        {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
        {SDL_SCANCODE_KP_4, {0x4B}, {0xCB}},
        // ...the cursor block's arrows and the other 101-key additions send E0h first.
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
        {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
        {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
        {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
        {SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
        {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
        {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
        {SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
        {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
        {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
    };
    for (const auto& c : cases) {
        const Set1Key key = Set1KeyFor(c.host);
        EXPECT_EQ(Set1Make(key), c.make) << int(c.host);
        EXPECT_EQ(Set1Break(key), c.brk) << int(c.host);
    }
}

TEST(Set1Keys, GivenAHostKeyThePcKeyboardLacksThenNothingIsSent) {
    for (SDL_Scancode sc : {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_F13, SDL_SCANCODE_MUTE,
                            SDL_SCANCODE_AUDIOPLAY, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE}) {
        const Set1Key key = Set1KeyFor(sc);
        EXPECT_EQ(key.make, 0) << int(sc);
        EXPECT_TRUE(Set1Make(key).empty());
        EXPECT_TRUE(Set1Break(key).empty());
    }
}

TEST(Set1Keys, GivenEveryHostKeyThenNoTwoKeysShareASequenceAndNoMakeHasBit7) {
    std::set<std::pair<uint8_t, bool>> seen;
    int mapped = 0;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
        const Set1Key key = Set1KeyFor(SDL_Scancode(sc));
        if (key.make == 0) continue;
        ++mapped;
        EXPECT_LT(key.make, 0x80) << sc;
        EXPECT_NE(key.make, 0xE0);
        // Backslash and the non-US hash key are one key of the PC keyboard.
        if (sc == SDL_SCANCODE_NONUSHASH) continue;
        EXPECT_TRUE(seen.insert({key.make, key.extended}).second) << sc << " repeats a sequence";
    }
    EXPECT_GE(mapped, 100);  // the whole 102-key keyboard bar Print Screen and Pause
}

TEST(Set1Keys, GivenTheNameTableThenEveryNameIsOneKeyAndEveryKeyHasAHostKey) {
    std::set<std::string_view> names;
    std::set<std::pair<uint8_t, bool>> sequences;
    std::set<std::string_view> fromHost;
    for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) fromHost.insert(KeyNameFor(SDL_Scancode(sc)));
    for (const auto& [name, key] : Set1Keys()) {
        EXPECT_TRUE(names.insert(name).second) << name << " is in the table twice";
        EXPECT_TRUE(sequences.insert({key.make, key.extended}).second) << name;
        for (char c : name) EXPECT_FALSE(std::isupper(static_cast<unsigned char>(c))) << name;
        EXPECT_EQ(Set1KeyByName(name), key) << name;
        // The window can press every key a script can.
        EXPECT_TRUE(fromHost.count(name)) << name << " has no host key";
    }
    EXPECT_EQ(names.size(), sequences.size());
}

}  // namespace
}  // namespace ts
