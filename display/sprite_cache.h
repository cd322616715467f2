// The sprite patch cache that the sprite draws go through. The show holds it, so its class is
// declared with the show's state (state/sprite_cache_state.h); it is implemented in
// sprite_cache.cpp.
#pragma once

#include "display/surface.h"
#include "state/sprite_cache_state.h"
