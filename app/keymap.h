// The PC keyboard in scan code set 1, key by key under a name: the bytes a PC/AT keyboard sends
// for each key. Scripted keys (--keys) name them directly; each front end maps its own host keys
// (SDL scancodes, the browser's KeyboardEvent.code) onto the same names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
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

struct NamedKey {
    std::string_view name;  // lower case: "esc", "a", "f1", "kp8", "up", "lshift", ...
    Set1Key key;
};

// Every key of the 102-key keyboard but Print Screen and Pause, which send sequences of their
// own: one entry a key, no two with the same bytes.
std::span<const NamedKey> Set1Keys();

// The key of that name, in any case; nothing for a name the table does not have.
std::optional<Set1Key> Set1KeyByName(std::string_view name);

// The bytes the keyboard sends when the key goes down (and again at each typematic repeat)...
std::vector<uint8_t> Set1Make(Set1Key key);
// ...and when it comes up: the make code with bit 7 set. Both empty for make code 0.
std::vector<uint8_t> Set1Break(Set1Key key);

// The Pause key sends its make and break together when it goes down, E1h-prefixed, and nothing
// when it comes up; it does not repeat.
std::vector<uint8_t> Set1PauseKey();

// The make and break sequences of a key by name, as --keys presses it. Empty for an unknown
// name.
std::vector<uint8_t> MakeCodesForKeyName(std::string_view name);
std::vector<uint8_t> BreakCodesForKeyName(std::string_view name);

}  // namespace ts
