// The interval timer, channel 0.
#include "platform/pit.h"

namespace ts {

Pit::Pit(Scheduler& scheduler, Pic& pic)
    : scheduler_(scheduler), pic_(pic), nextTick_(TickTime(1)) {}

Cycles Pit::TickTime(uint64_t n) const {
    return MulDiv(n, uint64_t(kPitDivisor) * scheduler_.CpuHz(), kPitHz);
}

void Pit::RunDue() {
    // IRQ 0 once per 65,536 input clocks. A tick raised while the last one is still pending
    // merges with it, as the 8259's request latch does.
    while (nextTick_ <= scheduler_.Now()) {
        pic_.Raise(kIrqTimer);
        ++ticks_;
        nextTick_ = TickTime(ticks_ + 1);
    }
}

}  // namespace ts
