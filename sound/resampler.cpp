// The polyphase resampler: the exact position of each output frame, and its 112 taps summed in
// one fixed order.
#include "sound/resampler.h"

#include <algorithm>
#include <cfloat>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>

#include "sound/filter_design.h"
#include "sound/opl_chip.h"

// Floating-point arithmetic must be done as written, in single precision: no wider
// intermediates (x87), no contraction of a multiply and an add into one (the build gives this
// file -ffp-contract=off), no reassociation (never -ffast-math).
static_assert(FLT_EVAL_METHOD == 0, "single precision must be evaluated as single precision");
#if defined(__FAST_MATH__)
#error "the resampler's sums must not be reordered: build without -ffast-math"
#endif

namespace ts {
namespace {

// Eight partial sums side by side. The compilers turn these into the processor's vector
// operations where it has them (two of four lanes, or one of eight); each lane is an ordinary
// single-precision sum either way, so every way gives the same bits.
using Sums = float __attribute__((vector_size(32)));
static_assert(kResamplerTaps % 8 == 0);

// The weighted sums of 112 samples by two rows of weights. Each row's sum is kept in eight
// partial sums, sum j taking taps j, j + 8, j + 16 and so on in that order; the eight are then
// added pairwise, always in the same pairs.
struct TwoSums {
    float first;
    float second;
};

// Inlined into the loop over frames, and compiled with it.
inline __attribute__((always_inline)) TwoSums WeightedSums(const float* x, const float* a,
                                                           const float* b) {
    Sums sa = {0, 0, 0, 0, 0, 0, 0, 0};
    Sums sb = sa;
    for (int k = 0; k < kResamplerTaps; k += 8) {
        Sums xk;
        Sums ak;
        Sums bk;
        std::memcpy(&xk, x + k, sizeof xk);
        std::memcpy(&ak, a + k, sizeof ak);
        std::memcpy(&bk, b + k, sizeof bk);
        sa += xk * ak;
        sb += xk * bk;
    }
    return {((sa[0] + sa[4]) + (sa[2] + sa[6])) + ((sa[1] + sa[5]) + (sa[3] + sa[7])),
            ((sb[0] + sb[4]) + (sb[2] + sb[6])) + ((sb[1] + sb[5]) + (sb[3] + sb[7]))};
}

}  // namespace

// On x86-64 the processor's wider vectors are used where it has them (chosen when the program
// loads): the same operations, lane for lane.
#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define TS_WIDER_WHERE_AVAILABLE __attribute__((target_clones("avx", "default")))
#else
#define TS_WIDER_WHERE_AVAILABLE
#endif

// Every frame whose taps end before chip sample `end`, from the samples of history (the first
// is sample historyStart), into out; how many.
TS_WIDER_WHERE_AVAILABLE
size_t ChipResampler::MakeFrames(const float* history, int64_t historyStart, int64_t end,
                                 float* out) {
    size_t made = 0;
    const float* weights = weights_.data() + weightsAt_;
    while (whole_ + kAfter < end) {
        const float* x = history + (whole_ - kBefore - historyStart);
        const float* row = weights + size_t(phase_) * kResamplerTaps;
        const TwoSums s = WeightedSums(x, row, row + kResamplerTaps);
        // Between the two phases either side of the frame's position, in proportion.
        const float a = float(fraction_) * inverseRatio_;
        out[made++] = s.first + a * (s.second - s.first);
        whole_ += int64_t(stepWhole_);
        phase_ += stepPhase_;
        fraction_ += stepFraction_;
        if (fraction_ >= ratio_) {
            fraction_ -= ratio_;
            ++phase_;
        }
        if (phase_ >= uint32_t(kResamplerPhases)) {
            phase_ -= uint32_t(kResamplerPhases);
            ++whole_;
        }
    }
    frame_ += made;
    return made;
}

namespace {

constexpr size_t kLineBytes = 64;
constexpr size_t kLineFloats = kLineBytes / sizeof(float);

// Past this many consumed samples the history is moved down.
constexpr size_t kHistoryKeep = 8'192;

}  // namespace

const std::vector<float>& ResamplerWeights(uint32_t rate) {
    // Each rate's weights, made once: after that only read. (std::map keeps an element where
    // it is while others are added.)
    static std::mutex guard;
    static std::map<uint32_t, const std::vector<float>> made;
    const std::lock_guard<std::mutex> lock(guard);
    if (const auto it = made.find(rate); it != made.end()) return it->second;
    return made.emplace(rate, DesignResamplerWeights(BuiltInFilterDesign(rate))).first->second;
}

ChipResampler::ChipResampler(uint32_t rate) {
    const std::vector<float>& table = ResamplerWeights(rate);
    constexpr size_t kStored = size_t(kResamplerStoredPhases) * kResamplerTaps;
    // Phase i's weight for tap k is the filter at 55 + i / 512 - k chip samples; the filter is
    // even, so phase 512 - i is phase i backwards.
    // The rows start on a cache line (112 weights are seven lines), so that no load of eight
    // weights straddles two.
    weights_.assign(size_t(kResamplerPhases + 1) * kResamplerTaps + kLineFloats, 0.0f);
    const uintptr_t start = reinterpret_cast<uintptr_t>(weights_.data());
    weightsAt_ = (kLineBytes - start % kLineBytes) % kLineBytes / sizeof(float);
    float* const weights = weights_.data() + weightsAt_;
    std::copy_n(table.begin(), kStored, weights);
    for (int i = kResamplerStoredPhases; i <= kResamplerPhases; ++i) {
        for (int k = 0; k < kResamplerTaps; ++k) {
            weights[size_t(i) * kResamplerTaps + size_t(k)] =
                weights[size_t(kResamplerPhases - i) * kResamplerTaps +
                        size_t(kResamplerTaps - 1 - k)];
        }
    }
    // Chip samples per output frame, 3,579,545 / (72 * rate), in 512ths of a sample: a whole
    // number and a remainder over the reduced denominator.
    const uint64_t numerator = uint64_t(kOplMasterClock) * kResamplerPhases;
    const uint64_t denominator = uint64_t(kOplClocksPerSample) * rate;
    const uint64_t common = std::gcd(numerator, denominator);
    ratio_ = denominator / common;
    const uint64_t step = (numerator / common) / ratio_;
    stepWhole_ = step / kResamplerPhases;
    stepPhase_ = uint32_t(step % kResamplerPhases);
    stepFraction_ = (numerator / common) % ratio_;
    inverseRatio_ = 1.0f / float(ratio_);
    history_.assign(size_t(kBefore), 0.0f);
}

void ChipResampler::Push(const int16_t* samples, uint64_t count, std::vector<float>& out,
                         int stride) {
    const size_t at = history_.size();
    history_.resize(at + size_t(count));
    for (size_t i = 0; i < size_t(count); ++i) {
        history_[at + i] = float(samples[i * size_t(stride)]);
    }
    const int64_t end = historyStart_ + int64_t(history_.size());
    // A frame is more than one chip sample after the one before, at either rate.
    const size_t room = size_t(std::max<int64_t>(0, end - kAfter - whole_)) + 1;
    const size_t first = out.size();
    out.resize(first + room);
    out.resize(first + MakeFrames(history_.data(), historyStart_, end, out.data() + first));
    // The samples no later frame reaches are let go.
    const int64_t unused = whole_ - kBefore - historyStart_;
    if (unused > int64_t(kHistoryKeep)) {
        history_.erase(history_.begin(), history_.begin() + std::ptrdiff_t(unused));
        historyStart_ += unused;
    }
}

}  // namespace ts
