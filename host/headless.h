// The headless front end: the show on the virtual clock as fast as the host allows, driven by
// scripted keys, writing PNGs (and the audio and chip captures) of the run.
#pragma once

#include "host/options.h"
#include "platform/pc.h"

namespace ts {

struct Show;

// The virtual PC's settings from the command line; the DOS clock starts at the host's local time
// unless --clock fixes it.
Pc::Options MachineOptions(const Options& options);

// Queues the make and break codes of every scripted key, with the typematic repeats of the make
// code while a key is held longer than the keyboard's repeat delay.
void ScheduleKeys(Pc& pc, const std::vector<ScriptedKey>& keys);

// Typematic settings of the keyboard at power-on: 500 ms delay, 10.9 repeats a second.
inline constexpr double kTypematicDelay = 0.5;
inline constexpr double kTypematicRate = 10.9;

// Virtual seconds after which a headless run that nothing ended stops, when --seconds is absent.
inline constexpr double kDefaultHeadlessSeconds = 300;

// How a run of the show ended: the program's own DOS exit with its code, or a stop from outside
// (PowerOff: a time limit, a closed window).
struct RunEnd {
    bool exited = false;
    int code = 0;
};
RunEnd RunUntilExit(Show& show);

// Runs the show headless. Returns the process exit code.
int RunHeadless(const Options& options);

}  // namespace ts
