// The page's kept sound.
#include "web/private/kept_sound.h"

#include <algorithm>

#include "formats/wav_writer.h"

namespace ts {

KeptSound::KeptSound(uint32_t rate, int channels, uint64_t mostFrames)
    : rate_(rate), channels_(std::max(1, channels)), mostFrames_(mostFrames) {}

void KeptSound::Add(std::span<const int16_t> samples) {
    const size_t channels = size_t(channels_);
    for (size_t i = 0; i + channels <= samples.size() && frames_ < mostFrames_; i += channels)
        Store(&samples[i]);
}

void KeptSound::Store(const int16_t* frame) {
    if (alike_ && !std::all_of(frame, frame + channels_, [&](int16_t s) { return s == frame[0]; }))
        Separate();
    const size_t block = size_t(frames_ / kBlockFrames);
    if (block == blocks_.size()) blocks_.push_back(std::make_unique<int16_t[]>(BlockSamples()));
    const size_t at = size_t(frames_ % kBlockFrames);
    if (alike_) {
        blocks_[block][at] = frame[0];
    } else {
        std::copy(frame, frame + channels_, &blocks_[block][at * size_t(channels_)]);
    }
    ++frames_;
}

// Every channel from here on: the blocks kept so far are written out again, a frame's one
// sample on each of its channels.
void KeptSound::Separate() {
    alike_ = false;
    const size_t channels = size_t(channels_);
    for (auto& block : blocks_) {
        auto wide = std::make_unique<int16_t[]>(BlockSamples());
        for (size_t f = 0; f < kBlockFrames; ++f)
            std::fill_n(&wide[f * channels], channels, block[f]);
        block = std::move(wide);
    }
}

size_t KeptSound::HeldBytes() const {
    return blocks_.size() * BlockSamples() * sizeof(int16_t);
}

uint64_t KeptSound::WavBytes() const {
    return frames_ * uint64_t(channels_) * 2;
}

std::vector<uint8_t> KeptSound::WavHeader() const {
    return ts::WavHeader(WavLayout::kRiff, rate_, channels_, WavBytes());
}

void KeptSound::AppendWavSamples(uint64_t from, uint64_t count, std::vector<uint8_t>& out) const {
    const uint64_t end = std::min(frames_, from + count);
    if (from >= end) return;
    const size_t channels = size_t(channels_);
    const size_t start = out.size();
    out.resize(start + size_t(end - from) * channels * 2);
    uint8_t* o = out.data() + start;
    for (uint64_t f = from; f < end; ++f) {
        const int16_t* block = blocks_[size_t(f / kBlockFrames)].get();
        const size_t at = size_t(f % kBlockFrames);
        for (size_t c = 0; c < channels; ++c) {
            // Little-endian, whatever the host.
            const auto s = uint16_t(alike_ ? block[at] : block[at * channels + c]);
            *o++ = uint8_t(s & 0xFF);
            *o++ = uint8_t(s >> 8);
        }
    }
}

std::vector<uint8_t> KeptSound::Wav() const {
    std::vector<uint8_t> wav = WavHeader();
    AppendWavSamples(0, frames_, wav);
    return wav;
}

}  // namespace ts
