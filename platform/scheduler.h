// The machine's virtual clock: the current cycle, the devices whose work falls due at a cycle, the
// front end's timed callbacks, and power-off.
//
// Time advances only in Spend(). Whenever it reaches the earliest due time of any timed device or
// callback, the scheduler runs, in this order: every timed device in the order they were added,
// the front end's callbacks and power-off (on the main flow only, never inside an interrupt
// handler), then the processor's interrupt acceptance.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/private/device.h"

namespace ts {

// Raised by Spend() when the run has to end from outside (a time limit, a closed window). The
// front end catches it; the show's own code never does.
struct PowerOff {};

class Scheduler {
  public:
    // `acceptInterrupts` runs after everything else that fell due: the processor taking the
    // interrupts that the devices have just requested.
    Scheduler(uint32_t cpuHz, std::function<void()> acceptInterrupts);

    Cycles Now() const { return now_; }
    uint32_t CpuHz() const { return cpuHz_; }

    // Adds a device to the ones the scheduler runs, after those added before it.
    void AddTimed(TimedDevice* device);
    // Advances virtual time by `cycles`, running everything that falls due on the way.
    void Spend(Cycles cycles);
    // Finds the next due time again: every device calls it when its own has changed.
    void Reschedule();

    // A callback at a virtual time, run from Spend() outside any interrupt handler.
    void At(Cycles when, std::function<void()> action);
    // Ends the run at this virtual time by raising PowerOff from Spend().
    void SetPowerOffAt(std::optional<Cycles> when);

    // The processor's interrupt handlers, entered and left: callbacks and power-off wait for the
    // main flow, and are due again as soon as it resumes.
    void EnterHandler() { ++handlerDepth_; }
    void LeaveHandler() {
        if (--handlerDepth_ == 0) Reschedule();
    }

  private:
    struct Event {
        Cycles when;
        uint64_t order;
        std::function<void()> action;
    };
    void RunDue();

    uint32_t cpuHz_;
    std::function<void()> acceptInterrupts_;
    Cycles now_ = 0;
    Cycles nextDue_ = 0;
    int handlerDepth_ = 0;
    std::vector<TimedDevice*> timed_;
    std::vector<Event> events_;
    uint64_t eventOrder_ = 0;
    std::optional<Cycles> powerOffAt_;
};

}  // namespace ts
