// The scripted keys' schedule.
#include "run/scripted_keys.h"

#include <algorithm>
#include <numeric>

#include "run/options.h"

namespace ts {

void ScheduleKeys(Pc& pc, const std::vector<ScriptedKey>& keys) {
    Keyboard& keyboard = pc.Keyboard();
    std::vector<Cycles> down(keys.size());
    std::vector<Cycles> up(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        down[i] = pc.CyclesFor(keys[i].at);
        up[i] = pc.CyclesFor(keys[i].at + keys[i].hold);
        for (uint8_t b : MakeCodesForKeyName(keys[i].name)) keyboard.QueueScanCode(down[i], b);
        for (uint8_t b : BreakCodesForKeyName(keys[i].name)) keyboard.QueueScanCode(up[i], b);
    }
    // Each key repeats until it comes up or the next key goes down; of keys pressed at the
    // same time, the one listed later counts as pressed last.
    std::vector<size_t> order(keys.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return down[a] < down[b]; });
    for (size_t n = 0; n < order.size(); ++n) {
        const size_t i = order[n];
        Cycles until = up[i];
        if (n + 1 < order.size()) until = std::min(until, down[order[n + 1]]);
        keyboard.Repeat(MakeCodesForKeyName(keys[i].name), down[i], until);
    }
}

}  // namespace ts
