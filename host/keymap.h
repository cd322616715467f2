// Host keys to the keyboard's scan code set 1: the bytes a PC/AT keyboard sends for a key.
#pragma once

#include <SDL_scancode.h>

#include <cstdint>
#include <vector>

namespace ts {

// A key of the PC keyboard in scan code set 1: its make code, and whether it is one of the keys
// added with the 101-key keyboard that send E0h before each make and break byte (the cursor
// block, the right Ctrl and Alt, keypad Enter and slash, the Windows keys).
struct Set1Key {
    uint8_t make = 0;
    bool extended = false;
    constexpr bool operator==(const Set1Key&) const = default;
};

// The set-1 key for a host key; make 0 for a key the PC keyboard does not have. Print Screen and
// Pause send sequences of their own and are not in this table.
Set1Key Set1KeyFor(SDL_Scancode scancode);

// The bytes the keyboard sends when the key goes down (and again at each typematic repeat)...
std::vector<uint8_t> Set1Make(Set1Key key);
// ...and when it comes up: the make code with bit 7 set.
std::vector<uint8_t> Set1Break(Set1Key key);

// The Pause key sends its make and break together when it goes down, E1h-prefixed, and nothing
// when it comes up; it does not repeat.
std::vector<uint8_t> Set1PauseKey();

}  // namespace ts
