// The 8253/8254 programmable interval timer, channel 0, as the BIOS leaves it: its 1,193,182 Hz
// input divided by 65,536, raising IRQ 0 about 18.2 times a second.
//
// The show never reprograms it, so the counter ports 40h-43h are not modelled.
#pragma once

#include <cstdint>

#include "platform/pic.h"
#include "platform/private/device.h"
#include "platform/scheduler.h"

namespace ts {

// The PIT's input clock and the BIOS's default divisor of 65,536.
inline constexpr uint32_t kPitHz = 1'193'182;
inline constexpr uint32_t kPitDivisor = 65'536;

class Pit : public TimedDevice {
  public:
    Pit(Scheduler& scheduler, Pic& pic);

    Cycles NextDue() const override { return nextTick_; }
    void RunDue() override;

  private:
    // The virtual time of the output's nth rising edge since power-on.
    Cycles TickTime(uint64_t n) const;

    Scheduler& scheduler_;
    Pic& pic_;
    uint64_t ticks_ = 0;  // edges so far
    Cycles nextTick_;
};

}  // namespace ts
