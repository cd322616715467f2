// The design of the resampler's low-pass filters: resources/resampler.txt to the tables the
// resampler reads (sound/resampler.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ts::assets {

struct FilterDesign {
    uint32_t rate;    // the output rate, Hz
    double cutoffHz;  // where the ideal low-pass ends
    double beta;      // the Kaiser window's shape
};

// The designs in a resampler.txt: one line each of rate, cutoff and beta; '#' starts a comment.
// Throws std::runtime_error on a malformed line.
std::vector<FilterDesign> ParseFilterDesigns(const std::string& text);

// The filter at a distance of `t` chip samples from a frame's position (0 beyond the taps'
// reach), before it is scaled and rounded.
double FilterAt(const FilterDesign& design, double t);

// The table: phases 0 to 256 of 112 taps each, float32 little-endian.
std::vector<uint8_t> MakeResamplerTable(const FilterDesign& design);

}  // namespace ts::assets
