// The sound device through SDL2's queue: the front end pushes the mix as the virtual clock
// produces it; SDL's audio thread plays what is queued.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ts {

class SdlAudio {
  public:
    SdlAudio() = default;
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Opens the device named `device` (none: the default) for signed 16-bit frames at `rate`
    // with `channels` channels and a device buffer of `bufferFrames`; SDL converts when the
    // device wants another format. Starts paused. On failure returns false with SDL's reason in
    // `error`.
    bool Open(uint32_t rate, int channels, uint32_t bufferFrames,
              const std::optional<std::string>& device, std::string& error);
    bool IsOpen() const { return device_ != 0; }
    void Queue(const int16_t* samples, size_t frames);
    uint32_t QueuedFrames() const;
    void Play(bool on);
    bool Playing() const { return playing_; }

  private:
    SDL_AudioDeviceID device_ = 0;
    int channels_ = 2;
    bool playing_ = false;
    bool subsystem_ = false;
};

}  // namespace ts
