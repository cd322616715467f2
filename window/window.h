// The window front end: the show on the wall clock, in an SDL2 window with sound, on the shared
// runner (run/runner.h). The GPU probe, the software scaler, the signal watch and the pacing
// have files of their own.
#pragma once

#include <string>
#include <vector>

#include "run/options.h"

namespace ts {

// Returns the process exit code: the show's own, 0 when --seconds ran out, 1 when a capture
// failed, 2 when no window can be opened, 128 + the signal when a second signal stopped it at
// once.
int RunWindow(const Options& options);

// The names of the sound devices SDL's audio driver offers (SDL_AUDIODRIVER chooses the
// driver), for --list-audio-devices. On failure returns false with the reason in `error`.
bool AudioDeviceNames(std::vector<std::string>& names, std::string& error);

}  // namespace ts
