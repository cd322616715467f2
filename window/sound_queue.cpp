// The window's sound queue on the SDL sound device.
#include "window/private/sound_queue.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "frontend/pacing.h"

namespace ts {
namespace {

// How long the sound may play on behind the closed window: the terminal is given back within
// half a second of it, with a little to spare for closing the sound device.
constexpr double kTailSeconds = 0.4;

}  // namespace

std::vector<int16_t> FadedTail(std::span<const int16_t> tail, size_t channels, size_t frames) {
    const size_t length = tail.size() / channels;
    std::vector<int16_t> out(tail.begin(),
                             tail.begin() + std::ptrdiff_t(std::min(length, frames) * channels));
    if (length <= frames) return out;
    for (size_t f = 0; f < frames; ++f)
        for (size_t c = 0; c < channels; ++c) {
            int16_t& v = out[f * channels + c];
            v = int16_t(int64_t(v) * int64_t(frames - f) / int64_t(frames));
        }
    return out;
}

std::vector<int16_t> AtVolume(std::span<const int16_t> samples, uint32_t percent) {
    std::vector<int16_t> out(samples.begin(), samples.end());
    if (percent >= 100) return out;
    for (int16_t& v : out) v = int16_t(int32_t(v) * int32_t(percent) / 100);
    return out;
}

SoundQueue::SoundQueue(uint32_t deviceBuffer, uint32_t volume)
    : deviceBuffer_(deviceBuffer),
      target_(SoundQueueTarget(deviceBuffer * 2, deviceBuffer)),
      volume_(volume) {}

bool SoundQueue::Open(uint32_t rate, int channels, const std::optional<std::string>& device,
                      std::string& error) {
    rate_ = rate;
    channels_ = size_t(channels);
    return audio_.Open(rate, channels, deviceBuffer_, device, error);
}

void SoundQueue::Deliver(std::span<const int16_t> samples) {
    if (!audio_.IsOpen()) return;
    if (audio_.Playing() && audio_.QueuedFrames() == 0) ++underruns_;
    delivered_ += samples.size() / channels_;
    if (volume_ >= 100) {
        audio_.Queue(samples.data(), samples.size() / channels_);
    } else {
        const std::vector<int16_t> quieter = AtVolume(samples, volume_);
        audio_.Queue(quieter.data(), quieter.size() / channels_);
    }
    // The device starts once a little more than its own buffer is queued.
    if (!audio_.Playing() && !paused_ && audio_.QueuedFrames() >= target_) audio_.Play(true);
}

std::optional<double> SoundQueue::QueueError() const {
    if (!audio_.Playing()) return std::nullopt;
    return (double(audio_.QueuedFrames()) - double(target_)) / rate_;
}

void SoundQueue::Pause() {
    paused_ = true;
    wasPlaying_ = audio_.Playing();
    audio_.Play(false);
}

void SoundQueue::Resume() {
    paused_ = false;
    if (wasPlaying_) audio_.Play(true);
}

void SoundQueue::StartPlayOut(std::span<const int16_t> untilEnd) {
    closed_ = std::chrono::steady_clock::now();
    Deliver(untilEnd);
    tail_.clear();
    tailRoom_ = 0;
    if (!audio_.IsOpen()) return;
    const uint64_t budget = uint64_t(kTailSeconds * rate_);
    const uint64_t queued = audio_.QueuedFrames();
    tailRoom_ = budget > queued ? size_t(budget - queued) : 0;
}

void SoundQueue::AddToPlayOut(std::span<const int16_t> tail) {
    if (!audio_.IsOpen()) return;
    const size_t most = (tailRoom_ + 1) * channels_;
    if (tail_.size() >= most) return;
    tail_.insert(tail_.end(), tail.begin(),
                 tail.begin() + std::ptrdiff_t(std::min(tail.size(), most - tail_.size())));
}

void SoundQueue::FinishPlayOut(const std::function<bool()>& stop) {
    using Clock = std::chrono::steady_clock;
    if (!audio_.IsOpen()) return;
    Deliver(FadedTail(tail_, channels_, tailRoom_));
    if (!audio_.Playing()) audio_.Play(true);
    const auto deadline = closed_ + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(kTailSeconds + 0.05));
    while (audio_.QueuedFrames() > 0 && Clock::now() < deadline) {
        if (stop()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace ts
