// The pacer.
#include "app/pacing.h"

namespace ts {
namespace {

Pacer::Clock::duration Wall(double seconds) {
    return std::chrono::duration_cast<Pacer::Clock::duration>(
        std::chrono::duration<double>(seconds));
}

}  // namespace

Pacer::Clock::time_point Pacer::Due(Cycles when, uint32_t cpuHz, Clock::time_point now,
                                    std::optional<double> soundQueueError) {
    if (!started_) {
        started_ = true;
        wallStart_ = now;
        cycleStart_ = when;
        return now;
    }
    // Each call moves the start by 0.2% of the error, so an error of 10 ms shifts all later due
    // times by 20 µs.
    if (soundQueueError) wallStart_ += Wall(*soundQueueError * 0.002);
    const double virtualSeconds = double(when - cycleStart_) / cpuHz / (speed_ / 100.0);
    const auto target = wallStart_ + Wall(virtualSeconds);
    // Up to 250 ms late, the start stays and later calls catch up; beyond that the lost time is
    // dropped, so they don't rush.
    if (target <= now && now - target > std::chrono::milliseconds(250)) {
        wallStart_ += now - target;
        ++stalls_;
    }
    return target;
}

}  // namespace ts
