// The figures a window's run prints with --stats: the pictures drawn and the first one's time,
// the wall and CPU time, where the sound stood against the virtual clock at 5 s and at the end,
// how far from its sound at the speaker each picture was shown and the device latency taken for
// it, the sound queue's underruns and the pacer's stalls.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "window/private/speaker_time.h"

namespace ts {

class WindowStats {
  public:
    using Clock = std::chrono::steady_clock;

    // `processStart`: when the process started, for the wall time and the first picture's.
    explicit WindowStats(Clock::time_point processStart);

    // A picture reached the window.
    void CountPicture();
    // How many frames the sound stood behind the virtual clock at 5 s; the first one counts.
    void NoteBehindAt5s(uint64_t behind);
    bool BehindAt5sKnown() const { return behindAt5s_.has_value(); }
    // The program ended with `audioFrames` sound frames made, `behind` frames behind the clock.
    void NoteEnd(uint64_t audioFrames, uint64_t behind);
    // A picture was shown `ms` milliseconds after its sound was heard (before it: negative).
    void NoteAtSpeaker(double ms) { atSpeaker_.Add(ms); }
    // The virtual clock waited `seconds` for the sound device to start taking the sound.
    void NoteDeviceStart(double seconds) { deviceStart_ = seconds; }

    // What the sound queue and the pacer add to the figures.
    struct Sound {
        uint32_t rate;       // output frames per second
        uint32_t taken;      // frames the mix's delay took from the sound queue
        uint64_t underruns;  // the queue found empty while playing
        uint64_t stalls;     // the pacer went on from where the host was
        // With a sound device: SDL's driver, and the latency estimated beyond SDL's queue.
        struct Device {
            std::string driver;
            DeviceLatency latency;
        };
        std::optional<Device> device = std::nullopt;
    };
    // Prints the figures to stderr, `virtualSeconds` of virtual time run.
    void Print(double virtualSeconds, const Sound& sound) const;

  private:
    Clock::time_point processStart_;
    double cpuStart_;
    uint64_t pictures_ = 0;
    double firstPictureSeconds_ = -1;
    uint64_t endAudioFrames_ = 0;
    uint64_t endBehind_ = 0;
    std::optional<uint64_t> behindAt5s_;
    OffsetSpread atSpeaker_;
    double deviceStart_ = 0;
};

}  // namespace ts
