// The table of host keys and their set-1 scan codes.
#include "host/keymap.h"

namespace ts {

// Turns host keys into the bytes a PC keyboard would send. Set1KeyFor looks up a key's make code
// and prefix flag, and its result goes to Set1Make for the press and to Set1Break for the release.
// A make code of 0 means there is no such key, and both then give an empty sequence. Set1PauseKey
// stands apart, because its sequence does not fit the one-code form. The functions keep no state,
// so repeat and key tracking are up to the caller.
Set1Key Set1KeyFor(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_ESCAPE:
            return {0x01, false};
        case SDL_SCANCODE_1:
            return {0x02, false};
        case SDL_SCANCODE_2:
            return {0x03, false};
        case SDL_SCANCODE_3:
            return {0x04, false};
        case SDL_SCANCODE_4:
            return {0x05, false};
        case SDL_SCANCODE_5:
            return {0x06, false};
        case SDL_SCANCODE_6:
            return {0x07, false};
        case SDL_SCANCODE_7:
            return {0x08, false};
        case SDL_SCANCODE_8:
            return {0x09, false};
        case SDL_SCANCODE_9:
            return {0x0A, false};
        case SDL_SCANCODE_0:
            // Codes follow the order of the keys on the keyboard, so 0 comes after 9 with 0x0B,
            // not before 1.
            return {0x0B, false};
        case SDL_SCANCODE_MINUS:
            return {0x0C, false};
        case SDL_SCANCODE_EQUALS:
            return {0x0D, false};
        case SDL_SCANCODE_BACKSPACE:
            return {0x0E, false};
        case SDL_SCANCODE_TAB:
            return {0x0F, false};
        case SDL_SCANCODE_Q:
            return {0x10, false};
        case SDL_SCANCODE_W:
            return {0x11, false};
        case SDL_SCANCODE_E:
            return {0x12, false};
        case SDL_SCANCODE_R:
            return {0x13, false};
        case SDL_SCANCODE_T:
            return {0x14, false};
        case SDL_SCANCODE_Y:
            return {0x15, false};
        case SDL_SCANCODE_U:
            return {0x16, false};
        case SDL_SCANCODE_I:
            return {0x17, false};
        case SDL_SCANCODE_O:
            return {0x18, false};
        case SDL_SCANCODE_P:
            return {0x19, false};
        case SDL_SCANCODE_LEFTBRACKET:
            return {0x1A, false};
        case SDL_SCANCODE_RIGHTBRACKET:
            return {0x1B, false};
        case SDL_SCANCODE_RETURN:
            return {0x1C, false};
        // The left Ctrl sends the bare code; the right one further down sends the same 0x1D with
        // the prefix flag set.
        case SDL_SCANCODE_LCTRL:
            return {0x1D, false};
        case SDL_SCANCODE_A:
            return {0x1E, false};
        case SDL_SCANCODE_S:
            return {0x1F, false};
        case SDL_SCANCODE_D:
            return {0x20, false};
        case SDL_SCANCODE_F:
            return {0x21, false};
        case SDL_SCANCODE_G:
            return {0x22, false};
        case SDL_SCANCODE_H:
            return {0x23, false};
        case SDL_SCANCODE_J:
            return {0x24, false};
        case SDL_SCANCODE_K:
            return {0x25, false};
        case SDL_SCANCODE_L:
            return {0x26, false};
        case SDL_SCANCODE_SEMICOLON:
            return {0x27, false};
        case SDL_SCANCODE_APOSTROPHE:
            return {0x28, false};
        case SDL_SCANCODE_GRAVE:
            return {0x29, false};
        case SDL_SCANCODE_LSHIFT:
            return {0x2A, false};
        case SDL_SCANCODE_BACKSLASH:
            return {0x2B, false};
        // Shares 0x2B with the backslash key above, so two host keys give the same bytes and the
        // table can't be inverted one to one.
        case SDL_SCANCODE_NONUSHASH:
            return {0x2B, false};
        case SDL_SCANCODE_Z:
            return {0x2C, false};
        case SDL_SCANCODE_X:
            return {0x2D, false};
        case SDL_SCANCODE_C:
            return {0x2E, false};
        case SDL_SCANCODE_V:
            return {0x2F, false};
        case SDL_SCANCODE_B:
            return {0x30, false};
        case SDL_SCANCODE_N:
            return {0x31, false};
        case SDL_SCANCODE_M:
            return {0x32, false};
        case SDL_SCANCODE_COMMA:
            return {0x33, false};
        case SDL_SCANCODE_PERIOD:
            return {0x34, false};
        case SDL_SCANCODE_SLASH:
            return {0x35, false};
        case SDL_SCANCODE_RSHIFT:
            return {0x36, false};
        case SDL_SCANCODE_KP_MULTIPLY:
            return {0x37, false};
        case SDL_SCANCODE_LALT:
            return {0x38, false};
        case SDL_SCANCODE_SPACE:
            return {0x39, false};
        case SDL_SCANCODE_CAPSLOCK:
            return {0x3A, false};
        case SDL_SCANCODE_F1:
            return {0x3B, false};
        case SDL_SCANCODE_F2:
            return {0x3C, false};
        case SDL_SCANCODE_F3:
            return {0x3D, false};
        case SDL_SCANCODE_F4:
            return {0x3E, false};
        case SDL_SCANCODE_F5:
            return {0x3F, false};
        case SDL_SCANCODE_F6:
            return {0x40, false};
        case SDL_SCANCODE_F7:
            return {0x41, false};
        case SDL_SCANCODE_F8:
            return {0x42, false};
        case SDL_SCANCODE_F9:
            return {0x43, false};
        case SDL_SCANCODE_F10:
            return {0x44, false};
        // Num Lock is plain 0x45. The same byte also occurs inside the Pause sequence, where the
        // E1h prefix sets it apart.
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return {0x45, false};
        case SDL_SCANCODE_SCROLLLOCK:
            return {0x46, false};
        // The keypad codes run row by row from the top, with minus and plus closing their rows: 7
        // 8 9 minus is 0x47 to 0x4A, 4 5 6 plus is 0x4B to 0x4E, and 1 2 3 0 period is 0x4F to
        // 0x53. They are the same whatever the Num Lock state, which this table does not look at.
        case SDL_SCANCODE_KP_7:
            return {0x47, false};
        case SDL_SCANCODE_KP_8:
            return {0x48, false};
        case SDL_SCANCODE_KP_9:
            return {0x49, false};
        case SDL_SCANCODE_KP_MINUS:
            return {0x4A, false};
        case SDL_SCANCODE_KP_4:
            return {0x4B, false};
        case SDL_SCANCODE_KP_5:
            return {0x4C, false};
        case SDL_SCANCODE_KP_6:
            return {0x4D, false};
        case SDL_SCANCODE_KP_PLUS:
            return {0x4E, false};
        case SDL_SCANCODE_KP_1:
            return {0x4F, false};
        case SDL_SCANCODE_KP_2:
            return {0x50, false};
        case SDL_SCANCODE_KP_3:
            return {0x51, false};
        case SDL_SCANCODE_KP_0:
            return {0x52, false};
        case SDL_SCANCODE_KP_PERIOD:
            return {0x53, false};
        case SDL_SCANCODE_NONUSBACKSLASH:
            return {0x56, false};
        // F11 and F12 do not continue from F10, which is 0x44: the codes after it belong to the
        // lock keys and the keypad.
        case SDL_SCANCODE_F11:
            return {0x57, false};
        case SDL_SCANCODE_F12:
            return {0x58, false};
        // The keys of the 101-key keyboard that share a code with an older key and tell
        // themselves apart by the E0h prefix.
        case SDL_SCANCODE_KP_ENTER:
            return {0x1C, true};
        case SDL_SCANCODE_RCTRL:
            return {0x1D, true};
        case SDL_SCANCODE_KP_DIVIDE:
            return {0x35, true};
        case SDL_SCANCODE_RALT:
            return {0x38, true};
        // The cursor block reuses the keypad codes: Home is keypad 7 (0x47) with the prefix.
        // Losing the flag would turn it into the keypad key. The gaps at 0x4A, 0x4C and 0x4E are
        // keypad minus, 5 and plus, which have no counterpart in the block.
        case SDL_SCANCODE_HOME:
            return {0x47, true};
        case SDL_SCANCODE_UP:
            return {0x48, true};
        case SDL_SCANCODE_PAGEUP:
            return {0x49, true};
        case SDL_SCANCODE_LEFT:
            return {0x4B, true};
        case SDL_SCANCODE_RIGHT:
            return {0x4D, true};
        case SDL_SCANCODE_END:
            return {0x4F, true};
        case SDL_SCANCODE_DOWN:
            return {0x50, true};
        case SDL_SCANCODE_PAGEDOWN:
            return {0x51, true};
        case SDL_SCANCODE_INSERT:
            return {0x52, true};
        case SDL_SCANCODE_DELETE:
            return {0x53, true};
        case SDL_SCANCODE_LGUI:
            return {0x5B, true};
        case SDL_SCANCODE_RGUI:
            return {0x5C, true};
        case SDL_SCANCODE_APPLICATION:
            return {0x5D, true};
        default:
            // Print Screen and Pause end up here too, so a caller has to handle them before
            // relying on this lookup.
            return {0, false};
    }
}

// Builds the press sequence from the key alone: the up arrow {0x48, true} gives E0 48, while
// keypad 8 {0x48, false} gives just 48.
std::vector<uint8_t> Set1Make(Set1Key key) {
    if (key.make == 0) return {};
    if (key.extended) return {0xE0, key.make};
    return {key.make};
}

// Mirrors Set1Make with bit 7 set on the code byte only; the E0h prefix stays as it is. The up
// arrow gives E0 C8, since 0x48 | 0x80 is 0xC8. The highest make code in the table is 0x5D, so bit
// 7 is free and a break byte can't be mistaken for a make byte.
std::vector<uint8_t> Set1Break(Set1Key key) {
    if (key.make == 0) return {};
    if (key.extended) return {0xE0, uint8_t(key.make | 0x80)};
    return {uint8_t(key.make | 0x80)};
}

std::vector<uint8_t> Set1PauseKey() {
    // Two groups of three: E1 1D 45 is the make, and E1 9D C5 repeats it with bit 7 set on both
    // code bytes (0x1D to 0x9D, 0x45 to 0xC5).
    return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
}

}  // namespace ts
