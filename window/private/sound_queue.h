// The window's sound queue: the mix pushed onto the sound device as the virtual clock makes it,
// the device started once a little more than its own buffer is queued, the queue's distance from
// that target for the pacer, and the release tail played out behind the closed window.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "window/private/sdl_audio.h"

namespace ts {

// The release tail for the sound device: whole when it ends within `frames`, else cut there
// and faded out linearly over them, so that it dies away instead of stopping. The captures keep
// it whole.
std::vector<int16_t> FadedTail(std::span<const int16_t> tail, size_t channels, size_t frames);

// The samples at `percent` of their level, for the speakers (the captures keep the mix's own):
// each scaled towards zero in integers, the same on every machine; 100 leaves them as they are.
std::vector<int16_t> AtVolume(std::span<const int16_t> samples, uint32_t percent);

class SoundQueue {
  public:
    // `deviceBuffer`: the device's buffer in frames. The queue keeps twice that, the mix's delay
    // taken from it, the device's own buffer left at least. `volume`: the speakers' level in
    // percent.
    explicit SoundQueue(uint32_t deviceBuffer, uint32_t volume = 100);
    SoundQueue(const SoundQueue&) = delete;
    SoundQueue& operator=(const SoundQueue&) = delete;

    // Opens the device named `device` (none: the default) at `rate` with `channels` channels. On
    // failure returns false with SDL's reason in `error`, and the queue takes nothing.
    bool Open(uint32_t rate, int channels, const std::optional<std::string>& device,
              std::string& error);
    bool IsOpen() const { return audio_.IsOpen(); }
    // Whether the device plays: open, started at its target and not paused.
    bool Playing() const { return audio_.Playing(); }
    // The frames in SDL's queue, not yet taken by its audio thread.
    uint32_t Queued() const { return audio_.QueuedFrames(); }
    // The device's buffer in frames.
    uint32_t DeviceBuffer() const { return deviceBuffer_; }
    // Started, the device has taken nothing yet: a sound server may take a second or more
    // to start taking the queue.
    bool AwaitsDevice() const { return audio_.Playing() && audio_.QueuedFrames() == delivered_; }

    // Queues interleaved samples; starts the device once the target is queued.
    void Deliver(std::span<const int16_t> samples);

    // While the device plays: how many seconds more are queued than the target (negative when
    // fewer), for the pacer.
    std::optional<double> QueueError() const;

    // The virtual clock stands still: the device stops, and goes on at Resume where it played.
    void Pause();
    void Resume();

    // The run has ended and the window is closed: queues the sound until the end at once...
    void StartPlayOut(std::span<const int16_t> untilEnd);
    // ...keeps of the release tail, piece by piece as it is made, what plays within the tail's
    // time...
    void AddToPlayOut(std::span<const int16_t> tail);
    // ...and queues that, faded out when the tail is longer, and waits for it to be heard, until
    // the time is up or `stop` returns true.
    void FinishPlayOut(const std::function<bool()>& stop);

    // The frames the queue keeps ahead of the speaker.
    uint32_t Target() const { return target_; }
    // The frames of the wanted queue the mix's delay took from it.
    uint32_t TakenForDelay() const { return deviceBuffer_ * 2 - target_; }
    // How often a delivery found the playing device's queue empty.
    uint64_t Underruns() const { return underruns_; }

  private:
    SdlAudio audio_;
    uint32_t deviceBuffer_;
    uint32_t target_;
    uint32_t volume_;
    uint32_t rate_ = 0;
    size_t channels_ = 2;
    bool paused_ = false;
    uint64_t delivered_ = 0;  // frames queued since the device opened
    // The play-out behind the closed window: when it started, the frames of the tail that fit
    // in its time, and the tail kept so far (one frame more than fits, to tell a longer one).
    std::chrono::steady_clock::time_point closed_;
    size_t tailRoom_ = 0;
    std::vector<int16_t> tail_;
    bool wasPlaying_ = false;
    uint64_t underruns_ = 0;
};

}  // namespace ts
