// The headless front end: the show on the virtual clock as fast as the host allows, driven by
// scripted keys, writing PNGs (and the audio and chip captures) of the run.
#pragma once

#include <optional>
#include <string>

#include "run/options.h"
#include "run/runner.h"

namespace ts {

// Runs the show headless. Returns the process exit code.
int RunHeadless(const Options& options);

// The virtual time at which the run will end, when the options say: --seconds, or the first
// scripted Esc before it (the show's fade after it takes under a second more).
std::optional<double> KnownEnd(const Options& options);

// The progress line after `wall` seconds of the host's time, at virtual time `now`: the virtual
// time and the speed, and with a known end the total and the host's time left at that speed.
std::string ProgressLine(double now, double wall, std::optional<double> end);

}  // namespace ts
