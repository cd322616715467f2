// The pacer.
#include "frontend/pacing.h"

#include <algorithm>

namespace ts {
namespace {

// The host is behind, not merely late, once a virtual time is due this long ago.
constexpr double kStallSeconds = 0.25;
// The share of the sound queue's distance from its target that moves the start at each call,
// gradually.
constexpr double kGradualPull = 0.002;

}  // namespace

double Pacer::Due(double virtualSeconds, double now, std::optional<double> soundQueueError) {
    if (soundQueueError && lock_ == SoundLock::kImmediate) {
        started_ = false;
        return now + std::max(0.0, *soundQueueError);
    }
    if (!started_) {
        started_ = true;
        wallStart_ = now;
        virtualStart_ = virtualSeconds;
        return now;
    }
    if (soundQueueError) wallStart_ += *soundQueueError * kGradualPull;
    const double target = wallStart_ + (virtualSeconds - virtualStart_) / (speed_ / 100.0);
    if (now - target > kStallSeconds) {
        wallStart_ += now - target;
        ++stalls_;
    }
    return target;
}

uint32_t SoundQueueTarget(uint32_t wanted, uint32_t least) {
    return std::max(wanted, least + AudioMix::Delay()) - AudioMix::Delay();
}

}  // namespace ts
