// SDL's host keys onto the PC keyboard: an SDL scancode to the name of the key in the set-1
// table (platform/keyboard.h), and so to its bytes.
#pragma once

#include <SDL_scancode.h>

#include <string_view>

#include "platform/keyboard.h"

namespace ts {

// The name of the PC key for a host key; empty for a key the PC keyboard does not have (and for
// Print Screen and Pause, which the window handles itself).
std::string_view KeyNameFor(SDL_Scancode scancode);

// The set-1 key for a host key; make 0 when it has none.
Set1Key Set1KeyFor(SDL_Scancode scancode);

}  // namespace ts
