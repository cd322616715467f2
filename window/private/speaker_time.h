// The picture in step with the speaker: when the sound of a virtual time is heard, from SDL's
// queue and the sound device's latency beyond it, and the pictures waiting for their sound, each
// shown when it is heard rather than when it is made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "capture/frame.h"
#include "platform/picture.h"

namespace ts {

// What the sound device adds beyond SDL's queue, in frames: SDL's audio thread takes a whole
// device buffer off the queue at a time and plays it on (half of one still to play, on average,
// which the queue no longer counts), and a sound server or a sound card holds a buffer of its
// own (SDL asks the pulseaudio server, or the card, for one device buffer; the dummy driver has
// none). SDL does not say what the device really holds: this is the estimate, driver by driver.
struct DeviceLatency {
    double inThread = 0;  // frames in SDL's audio thread, on average
    double beyond = 0;    // frames the server or the card holds
    double Frames() const { return inThread + beyond; }
};
// The estimate for SDL's audio driver `driver` with a device buffer of `deviceBuffer` frames.
DeviceLatency DeviceLatencyFor(const std::string& driver, uint32_t deviceBuffer);

// When the sound of a virtual time leaves the speaker, in seconds of the wall clock the window
// reads. The queue is known in SDL's blocks of a device buffer (it falls by one at a time as the
// audio thread takes it), so each reading is off by up to a buffer; their running mean locks
// onto the speaker's clock within a second and follows its drift.
class SpeakerTime {
  public:
    SpeakerTime(uint32_t rate, DeviceLatency latency) : rate_(rate), latency_(latency) {}

    // Where the sound stands at the wall time `now`: `made` frames made since the run began,
    // `queued` of them still in SDL's queue.
    void Note(double now, uint64_t made, uint32_t queued);
    // When the sound of `virtualSeconds` is heard; none before the first Note.
    std::optional<double> HeardAt(double virtualSeconds) const;
    // The sound stopped (a pause, a device not yet started): the next Note starts afresh.
    void Restart() { notes_ = 0; }

    const DeviceLatency& Latency() const { return latency_; }

  private:
    uint32_t rate_;
    DeviceLatency latency_;
    // The wall time at which the run's first sound frame would have left SDL's queue, the
    // running mean of the readings, and how many it holds.
    double origin_ = 0;
    uint64_t notes_ = 0;
};

// The pictures made but not yet shown, each with the wall time it is due, oldest first, and the
// picture on screen. The copies are kept in a few buffers used over and over.
class DuePictures {
  public:
    // The most pictures kept waiting, 6 MB: half a second of pictures that change at every
    // retrace, twice that of the show's animation (a sound server may take a third of a second
    // to start taking the queue); beyond that the oldest is shown at once.
    static constexpr size_t kMost = 32;

    // A copy of the frame's picture, due at `due`; `timed`: the due time is when its sound is
    // heard (not merely now), for the offset figures.
    void Push(const Frame& frame, double due, bool timed);
    bool Full() const { return waiting_.size() >= kMost; }
    bool Empty() const { return waiting_.empty(); }
    // The earliest due time waiting.
    std::optional<double> NextDue() const;

    // The pictures due by `until` (at least `least` of them) become the one on screen; returns
    // the frame to draw, the last of them with every row that changed since the one shown
    // before and that one as `before`; none when nothing was due. `dues` gets the due time of
    // each timed picture taken.
    std::optional<Frame> Take(double until, size_t least = 0, std::vector<double>* dues = nullptr);
    // Every picture waiting, at once (a hold, the end of the run, the sound stopped).
    std::optional<Frame> TakeAll(std::vector<double>* dues = nullptr) {
        return Take(std::numeric_limits<double>::infinity(), 0, dues);
    }

    // The frame on screen, nothing changed (to draw it again); none before the first.
    std::optional<Frame> OnScreen() const;
    // The picture on screen; null before the first.
    const Picture* Shown() const { return shown_.width > 0 ? &shown_ : nullptr; }

  private:
    struct Waiting {
        Picture picture;
        int top = 0;
        int bottom = 0;
        double due = 0;
        bool timed = false;
    };
    std::vector<Waiting> waiting_;  // oldest first
    std::vector<Picture> spare_;    // buffers to copy into
    Picture shown_;                 // on screen
    Picture before_;                // on screen before it
};

// The spread of shown-time minus due-time of the pictures shown while the sound played, in
// milliseconds, kept as a histogram of tenths of a millisecond (a run of any length takes the
// same memory) with the largest exactly.
class OffsetSpread {
  public:
    void Add(double ms);
    uint64_t Count() const { return count_; }
    // The median, to a tenth of a millisecond; 0 with none.
    double Median() const;
    // The one furthest from zero (signed); 0 with none.
    double Largest() const { return largest_; }

  private:
    static constexpr int kBins = 4001;  // -200.0 ms to +200.0 ms; beyond, the end bins
    std::vector<uint64_t> bins_ = std::vector<uint64_t>(kBins);
    uint64_t count_ = 0;
    double largest_ = 0;
};

}  // namespace ts
