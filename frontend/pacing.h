// The pace of a run on the wall clock, for the window and the page alike: when each virtual time
// is due, in seconds of whatever clock the front end reads (the window's steady clock, the
// page's performance.now()); and where the sound stands against the virtual clock.
//
// The wall time of a virtual time comes from the start, never from the last frame, so nothing
// accumulates. While the sound plays, the sound card's own clock sets the pace, through the
// queue of sound ahead of the speaker and its distance from the queue's target. A host that falls
// behind by more than a quarter of a second (a stall, a suspended process, a busy tab) goes on
// from where it is rather than rush to catch up.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/pc.h"
#include "sound/audio_mix.h"

namespace ts {

class Pacer {
  public:
    // How the sound queue's distance from its target moves the pace.
    enum class SoundLock {
        // The queue is known in the device's blocks (the window's SDL queue): each call moves
        // the start by a small fraction of the distance, which locks the pace to the card's
        // clock over seconds without following the blocks.
        kGradual,
        // The queue is known to the frame (the page's Web Audio clock): each time is due once
        // the queue has come down to its target, and the wall clock takes the pace again from
        // where it is when the sound stops.
        kImmediate,
    };

    // `speed`: the virtual clock's speed against the wall clock, in percent.
    explicit Pacer(double speed, SoundLock lock = SoundLock::kGradual)
        : speed_(speed), lock_(lock) {}

    // The wall time at which `virtualSeconds` of virtual time is due, the wall clock reading
    // `now`; the caller waits until then (a time at or before `now`: not at all). The first call
    // starts the pace. `soundQueueError`, while the sound plays: how many seconds more are
    // queued than the queue's target (negative when fewer).
    double Due(double virtualSeconds, double now,
               std::optional<double> soundQueueError = std::nullopt);

    // The virtual clock stood still for `stood` seconds of wall time (a pause).
    void Hold(double stood) { wallStart_ += stood; }
    // The next call starts the pace again from where both clocks are then.
    void Restart() { started_ = false; }

    // How many times the host fell behind and the pace went on from there.
    uint64_t Stalls() const { return stalls_; }

  private:
    double speed_;
    SoundLock lock_;
    bool started_ = false;
    double wallStart_ = 0;
    double virtualStart_ = 0;
    uint64_t stalls_ = 0;
};

// The sound a front end keeps queued ahead of the speaker, in output frames: `wanted` less the
// mix's delay (AudioMix::Delay()), so that the sound reaches the speaker in step with the picture
// as if the mix had no delay; but never less than `least` (a device's own buffer).
uint32_t SoundQueueTarget(uint32_t wanted, uint32_t least = 0);

}  // namespace ts
