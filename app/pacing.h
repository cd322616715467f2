// The pace of a run on the wall clock: when each virtual time is due.
//
// The wall time of a virtual time comes from the start, never from the last frame, so nothing
// accumulates. While the sound plays, the start moves by a small fraction of the sound queue's
// distance from its target, which locks the pace to the sound card's own clock. A host that
// falls behind by more than a quarter of a second (a stall, a suspended process) goes on from
// where it is rather than rush to catch up.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "platform/clock.h"

namespace ts {

class Pacer {
  public:
    using Clock = std::chrono::steady_clock;

    // `speed`: the virtual clock's speed against the wall clock, in percent.
    explicit Pacer(double speed) : speed_(speed) {}

    // The wall time at which virtual time `when` (of a processor at `cpuHz`) is due, the wall
    // clock reading `now`; the caller waits until then (a time at or before `now`: not at all).
    // The first call starts the pace. `soundQueueError`, while the sound plays: how many
    // seconds more are queued than the queue's target (negative when fewer).
    Clock::time_point Due(Cycles when, uint32_t cpuHz, Clock::time_point now,
                          std::optional<double> soundQueueError = std::nullopt);

    // The virtual clock stood still for `stood` of wall time (a pause).
    void Hold(Clock::duration stood) { wallStart_ += stood; }

    // How many times the host fell behind and the pace went on from there.
    uint64_t Stalls() const { return stalls_; }

  private:
    double speed_;
    bool started_ = false;
    Clock::time_point wallStart_;
    Cycles cycleStart_ = 0;
    uint64_t stalls_ = 0;
};

}  // namespace ts
