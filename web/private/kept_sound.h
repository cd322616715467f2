// The sound a page keeps of its run for its sound button: the first minutes of the run, kept
// compactly, and the WAV made of them only when it is asked for, a piece at a time, in memory.
//
// The samples are kept in blocks of a fixed size, each allocated once, so that a long run grows
// the store one block at a time and never copies what it holds. While every frame's channels
// are the same (the mix gives the card's one output on both), one sample a frame is kept; the
// first frame whose channels differ turns the store to every channel, the frames before it
// written out again as they came. The WAV is the one WavWriter makes of the same samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace ts {

class KeptSound {
  public:
    // Keeps at most `mostFrames` frames of `channels` interleaved channels at `rate`.
    KeptSound(uint32_t rate, int channels, uint64_t mostFrames);

    // Appends interleaved samples, as far as the store's limit.
    void Add(std::span<const int16_t> samples);
    uint64_t Frames() const { return frames_; }
    // Whether every frame kept had the same sample on each channel.
    bool Alike() const { return alike_; }
    // The bytes the samples take in memory (the blocks allocated).
    size_t HeldBytes() const;

    // The WAV of what is kept now: its header, then its sample bytes taken a piece at a time.
    uint64_t WavBytes() const;
    std::vector<uint8_t> WavHeader() const;
    // The WAV's sample bytes of frames [from, from + count) (as many as there are), appended to
    // `out`.
    void AppendWavSamples(uint64_t from, uint64_t count, std::vector<uint8_t>& out) const;
    // The whole WAV at once.
    std::vector<uint8_t> Wav() const;

    // Frames in one block: ten seconds at 48 kHz. A block is larger than the pictures and the
    // pieces of sound a run allocates and frees as it goes, so that none of their holes in the
    // heap can take one, and the blocks lie end to end.
    static constexpr uint64_t kBlockFrames = 480'000;

  private:
    // Samples a block holds: one a frame while the channels are alike, else every channel.
    size_t BlockSamples() const { return size_t(kBlockFrames) * (alike_ ? 1 : size_t(channels_)); }
    void Store(const int16_t* frame);
    void Separate();

    uint32_t rate_;
    int channels_;
    uint64_t mostFrames_;
    uint64_t frames_ = 0;
    bool alike_ = true;
    std::vector<std::unique_ptr<int16_t[]>> blocks_;
};

}  // namespace ts
