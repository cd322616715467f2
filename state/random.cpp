// The 16-bit random-number generator, seeded from the DOS time of day.
#include "state/show.h"

namespace ts {

void SeedRandom(Show& show) {
    const Dos::Time time = show.pc.Dos().GetTime();
    show.shell.randomSeed = uint16_t(time.hundredths * time.minutes + 1);
}

uint16_t Random(Show& show, uint16_t low, uint16_t high) {
    const uint16_t n = uint16_t(high - low + 1);
    const uint16_t x = uint16_t(show.shell.randomSeed * 9301u + 49297u);
    show.shell.randomSeed = x == 0 ? 1 : x;
    // A range of all 65,536 values is not allowed (n would be 0); it draws x itself.
    return n == 0 ? x : uint16_t(low + x % n);
}

}  // namespace ts
