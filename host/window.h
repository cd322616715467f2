// The window front end: the show on the wall clock, in an SDL2 window with sound.
#pragma once

#include "host/options.h"

namespace ts {

// Typematic settings and times of the window's own key handling are those of the headless
// runner (host/headless.h). Returns the process exit code: the show's own, 1 when --seconds ran
// out or a capture failed, 2 when no window can be opened.
int RunWindow(const Options& options);

}  // namespace ts
