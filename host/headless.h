// The headless front end: the show on the virtual clock as fast as the host allows, driven by
// scripted keys, writing PNGs (and the audio and chip captures) of the run.
#pragma once

#include "host/options.h"
#include "host/runner.h"

namespace ts {

// Runs the show headless. Returns the process exit code.
int RunHeadless(const Options& options);

}  // namespace ts
