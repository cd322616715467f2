// The scripted keys (--keys) on the machine's keyboard: each key's make and break at its virtual
// times, and the typematic repeats of the key pressed last while it is held longer than the
// keyboard's repeat delay, as a real keyboard would send them.
#pragma once

#include <vector>

#include "platform/pc.h"

namespace ts {

struct ScriptedKey;

// Queues the make and break codes of every scripted key, and the repeats of each key until it
// comes up or the next key goes down; the repeats follow as the run reaches them.
void ScheduleKeys(Pc& pc, const std::vector<ScriptedKey>& keys);

}  // namespace ts
