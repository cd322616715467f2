// The band-limited resampling of the chip's sound from its own rate (3,579,545 / 72 Hz) to the
// output rate: a polyphase FIR, the same bytes from every build.
//
// Output frame m is the chip's signal at chip position m * 3,579,545 / (72 * rate), exactly:
// the position is held as a whole sample and a remainder over the ratio's denominator, both
// integers, so frame m stands at virtual time m / rate after any length of run. The filter is
// centred on that position (its delay is taken out). Its weights are designed from the rate's
// line of resources/resampler.txt (sound/filter_design.cpp) when the rate is first used:
// 512 phases of 112 taps between one chip sample and the next, each frame's weights a straight
// line between the two phases either side of its position. Nothing here calls a transcendental
// function, the partial sums run in one fixed order, and this file is compiled without
// floating-point contraction, so every compiler, optimisation level and processor (and the
// page's WebAssembly) gives the same bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ts {

inline constexpr int kResamplerTaps = 112;
inline constexpr int kResamplerPhases = 512;
// The designed rows: phases 0 to 256 (positions 0 to 1/2 of a sample after a chip sample); the
// other half follows from the filter's symmetry.
inline constexpr int kResamplerStoredPhases = kResamplerPhases / 2 + 1;

// The weights for one output rate (a rate resources/resampler.txt designs: 44,100 or 48,000),
// phases 0 to 256 row by row: designed at the first call for the rate and kept, unchanged, for
// the rest of the process (any thread may call it). Throws std::invalid_argument for a rate
// with no design.
const std::vector<float>& ResamplerWeights(uint32_t rate);

class ChipResampler {
  public:
    // `rate` is 44,100 or 48,000 (a rate ResamplerWeights designs); any other throws
    // std::invalid_argument.
    explicit ChipResampler(uint32_t rate);

    // Takes `count` chip samples, each `stride` values after the last, and appends every output
    // frame whose taps they complete, in the chip's units (full scale 32,768).
    void Push(const int16_t* samples, uint64_t count, std::vector<float>& out, int stride = 1);

    // Output frames made so far.
    uint64_t Frames() const { return frame_; }
    // Chip samples the next frame needs: it is made once this many have been pushed.
    uint64_t SamplesForNextFrame() const { return uint64_t(whole_ + kAfter + 1); }

    // The taps reach this many chip samples past a frame's position (and kBefore before it).
    static constexpr int kAfter = kResamplerTaps / 2;
    static constexpr int kBefore = kResamplerTaps / 2 - 1;
    // How far behind the chip the output can be handed out, in output frames: frame m is made
    // once the chip has rendered past the position of frame m + kHoldBack, at either rate
    // (kAfter chip samples are 54.1 frames at 48 kHz, 49.7 at 44.1 kHz).
    static constexpr uint32_t kHoldBack = 55;

  private:
    size_t MakeFrames(const float* history, int64_t historyStart, int64_t end, float* out);

    // Positions are whole chip samples, 512ths of a sample (the phase) and a remainder over
    // ratio_ of a 512th. The step from one frame to the next:
    uint64_t ratio_;
    uint64_t stepWhole_;
    uint32_t stepPhase_;
    uint64_t stepFraction_;
    float inverseRatio_;
    // The next frame's position.
    int64_t whole_ = 0;
    uint32_t phase_ = 0;
    uint64_t fraction_ = 0;
    uint64_t frame_ = 0;
    // Every phase, 0 to kResamplerPhases, kResamplerTaps weights each, from weights_[weightsAt_]
    // on, which starts a cache line.
    std::vector<float> weights_;
    size_t weightsAt_ = 0;
    // Chip samples from number historyStart_ on (those before 0 are silence).
    std::vector<float> history_;
    int64_t historyStart_ = -kBefore;
};

}  // namespace ts
