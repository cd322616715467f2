// The picture in step with the speaker.
#include "window/private/speaker_time.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ts {
namespace {

// A reading this far from the mean (the host stalled, the device stopped and went on) starts
// the mean afresh.
constexpr double kJumpSeconds = 0.05;
// The running mean's memory, in readings (one a retrace): about a second.
constexpr uint64_t kMeanReadings = 64;

}  // namespace

DeviceLatency DeviceLatencyFor(const std::string& driver, uint32_t deviceBuffer) {
    DeviceLatency latency;
    latency.inThread = deviceBuffer / 2.0;
    // The dummy driver plays a buffer in its time and holds nothing more; a server or a card
    // was asked for one device buffer.
    latency.beyond = driver == "dummy" || driver == "disk" ? 0.0 : double(deviceBuffer);
    return latency;
}

void SpeakerTime::Note(double now, uint64_t made, uint32_t queued) {
    // The wall time at which frame 0 would leave the queue, were it played at the rate from
    // the first frame on: the same at every reading but for the blocks and the clocks' drift.
    const double origin = now - (double(made) - double(queued)) / rate_;
    if (notes_ == 0 || std::abs(origin - origin_) > kJumpSeconds) {
        origin_ = origin;
        notes_ = 1;
        return;
    }
    notes_ = std::min(notes_ + 1, kMeanReadings);
    origin_ += (origin - origin_) / double(notes_);
}

std::optional<double> SpeakerTime::HeardAt(double virtualSeconds) const {
    if (notes_ == 0) return std::nullopt;
    return origin_ + virtualSeconds + latency_.Frames() / rate_;
}

void DuePictures::Push(const Frame& frame, double due, bool timed) {
    Waiting w;
    if (!spare_.empty()) {
        w.picture = std::move(spare_.back());
        spare_.pop_back();
    }
    w.picture.width = frame.picture.width;
    w.picture.height = frame.picture.height;
    w.picture.rgb.assign(frame.picture.rgb.begin(), frame.picture.rgb.end());
    w.top = frame.top;
    w.bottom = frame.bottom;
    w.due = due;
    w.timed = timed;
    waiting_.push_back(std::move(w));
}

std::optional<double> DuePictures::NextDue() const {
    if (waiting_.empty()) return std::nullopt;
    return waiting_.front().due;
}

std::optional<Frame> DuePictures::Take(double until, size_t least, std::vector<double>* dues) {
    size_t n = 0;
    while (n < waiting_.size() && (n < least || waiting_[n].due <= until)) ++n;
    if (n == 0) return std::nullopt;
    // The rows that changed from the picture on screen to the last one taken: those of each
    // picture taken, as each changed from the one before it. A picture of another size changes
    // every row.
    int top = 0;
    int bottom = 0;
    int width = shown_.width;
    int height = shown_.height;
    for (size_t i = 0; i < n; ++i) {
        const Waiting& w = waiting_[i];
        if (w.picture.width != width || w.picture.height != height) {
            top = 0;
            bottom = w.picture.height;
            width = w.picture.width;
            height = w.picture.height;
        } else if (w.top < w.bottom) {
            top = top < bottom ? std::min(top, w.top) : w.top;
            bottom = std::max(bottom, w.bottom);
        }
        if (dues && w.timed) dues->push_back(w.due);
    }
    // The one on screen becomes the one before; the last taken goes on screen; the buffers of
    // the rest are kept for later copies.
    std::swap(before_, shown_);
    std::swap(shown_, waiting_[n - 1].picture);
    for (size_t i = 0; i < n; ++i)
        if (waiting_[i].picture.rgb.capacity() > 0)
            spare_.push_back(std::move(waiting_[i].picture));
    waiting_.erase(waiting_.begin(), waiting_.begin() + std::ptrdiff_t(n));
    if (spare_.size() > kMost) spare_.resize(kMost);
    return Frame{shown_, before_, top, bottom};
}

std::optional<Frame> DuePictures::OnScreen() const {
    if (!Shown()) return std::nullopt;
    return Frame{shown_, before_, 0, 0};
}

void OffsetSpread::Add(double ms) {
    ++count_;
    if (std::abs(ms) > std::abs(largest_)) largest_ = ms;
    const long bin = std::lround(ms * 10) + kBins / 2;
    ++bins_[size_t(std::clamp(bin, 0L, long(kBins - 1)))];
}

double OffsetSpread::Median() const {
    if (count_ == 0) return 0;
    const uint64_t half = (count_ + 1) / 2;
    uint64_t seen = 0;
    for (int i = 0; i < kBins; ++i) {
        seen += bins_[size_t(i)];
        if (seen >= half) return (i - kBins / 2) / 10.0;
    }
    return 0;
}

}  // namespace ts
