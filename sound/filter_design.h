// The design of the resampler's low-pass filters: a line of resources/resampler.txt to the
// weights the resampler reads (sound/resampler.h), computed when a rate is first used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ts {

struct FilterDesign {
    uint32_t rate;    // the output rate, Hz
    double cutoffHz;  // where the ideal low-pass ends
    double beta;      // the Kaiser window's shape
};

// The designs in a resampler.txt: one line each of rate, cutoff and beta; '#' starts a comment.
// Throws std::runtime_error on a malformed line.
std::vector<FilterDesign> ParseFilterDesigns(const std::string& text);

// The built-in design of an output rate: its line of resources/resampler.txt, as the program
// embeds it. Throws std::invalid_argument for a rate it has none for.
FilterDesign BuiltInFilterDesign(uint32_t rate);

// The filter of one design: the windowed sinc, with the window's constant denominator I0(beta)
// computed once.
class ResamplerFilter {
  public:
    explicit ResamplerFilter(const FilterDesign& design);
    // The filter at a distance of `t` chip samples from a frame's position (0 beyond the taps'
    // reach), before it is scaled and rounded.
    double At(double t) const;

  private:
    double band_;
    double beta_;
    double windowScale_;
};

// The resampler's weights: phases 0 to 256 (kResamplerStoredPhases) of 112 taps each, row by
// row, scaled so that a constant passes at exactly 1 on average over all 512 phases, and
// rounded to single precision.
std::vector<float> DesignResamplerWeights(const FilterDesign& design);

}  // namespace ts
