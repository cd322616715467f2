// The resampler's filters, computed with nothing but addition, multiplication, division and
// square roots, each correctly rounded, in a fixed order (this file is compiled without
// floating-point contraction): the same bits on any machine, whatever its maths library.
#include "sound/filter_design.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "resources/filters.h"
#include "sound/opl_chip.h"
#include "sound/resampler.h"

namespace ts {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kChipRate = double(kOplMasterClock) / kOplClocksPerSample;
// Half the taps' span in chip samples: the window reaches zero here.
constexpr double kHalfSpan = kResamplerTaps / 2;

// sin(pi x), from its Taylor series about the nearest multiple of a half turn.
double SinPi(double x) {
    // To -1 .. 1 (x - 2 round(x / 2) is exact), then to -1/2 .. 1/2 by sin(pi - y) = sin(y).
    double r = x - 2.0 * std::nearbyint(x / 2.0);
    if (r > 0.5) r = 1.0 - r;
    if (r < -0.5) r = -1.0 - r;
    const double y = kPi * r;
    const double y2 = y * y;
    double term = y;
    double sum = y;
    for (int n = 1; n <= 15; ++n) {
        term = -term * y2 / double((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// The modified Bessel function of order 0, from its power series: the sum of ((x / 2)^k / k!)^2.
double BesselI0(double x) {
    const double half = x / 2.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k <= 80; ++k) {
        term = term * half / double(k);
        sum += term * term;
    }
    return sum;
}

}  // namespace

namespace {

// A number as resampler.txt writes it: digits, a point and more digits, at most 15 in all (so
// that the whole digits and the power of ten are exact, and their quotient is correctly
// rounded, on any machine and in any locale); false for anything else.
bool ParseDecimal(std::string_view field, double& value) {
    uint64_t digits = 0;
    int count = 0;
    int after = -1;  // digits after the point, once there is one
    for (const char c : field) {
        if (c == '.' && after < 0) {
            after = 0;
        } else if (c >= '0' && c <= '9' && count < 15) {
            digits = digits * 10 + uint64_t(c - '0');
            ++count;
            if (after >= 0) ++after;
        } else {
            return false;
        }
    }
    if (count == 0) return false;
    double power = 1.0;
    for (int k = 0; k < std::max(after, 0); ++k) power *= 10.0;
    value = double(digits) / power;
    return true;
}

}  // namespace

std::vector<FilterDesign> ParseFilterDesigns(const std::string& text) {
    std::vector<FilterDesign> designs;
    int number = 0;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        ++number;
        line = line.substr(0, line.find('#'));
        std::vector<std::string_view> fields;
        for (size_t at = 0; at < line.size();) {
            const size_t from = line.find_first_not_of(" \t\r", at);
            if (from == std::string_view::npos) break;
            const size_t to = std::min(line.find_first_of(" \t\r", from), line.size());
            fields.push_back(line.substr(from, to - from));
            at = to;
        }
        if (fields.empty()) continue;
        double rate = 0;
        FilterDesign d{};
        if (fields.size() != 3 || fields[0].find('.') != std::string_view::npos ||
            !ParseDecimal(fields[0], rate) || rate < 1 || rate > 1e9 ||
            !ParseDecimal(fields[1], d.cutoffHz) || !ParseDecimal(fields[2], d.beta) ||
            d.cutoffHz <= 0 || d.cutoffHz >= kChipRate / 2 || d.beta > 30) {
            throw std::runtime_error("resampler.txt line " + std::to_string(number) +
                                     ": expected rate, cutoff and beta");
        }
        d.rate = uint32_t(rate);
        designs.push_back(d);
    }
    return designs;
}

FilterDesign BuiltInFilterDesign(uint32_t rate) {
    const std::string text(reinterpret_cast<const char*>(resampler_txt_data), resampler_txt_size);
    for (const FilterDesign& design : ParseFilterDesigns(text)) {
        if (design.rate == rate) return design;
    }
    throw std::invalid_argument("no resampling filter for " + std::to_string(rate) + " Hz");
}

ResamplerFilter::ResamplerFilter(const FilterDesign& design)
    : band_(2.0 * design.cutoffHz / kChipRate),
      beta_(design.beta),
      windowScale_(BesselI0(design.beta)) {}

double ResamplerFilter::At(double t) const {
    if (t <= -kHalfSpan || t >= kHalfSpan) return 0.0;
    // The ideal low-pass at the chip's rate: 2 fc / rate * sinc(2 fc t / rate).
    const double u = band_ * t;
    const double ideal = u == 0.0 ? band_ : band_ * SinPi(u) / (kPi * u);
    const double edge = t / kHalfSpan;
    const double window = BesselI0(beta_ * std::sqrt(1.0 - edge * edge)) / windowScale_;
    return ideal * window;
}

std::vector<float> DesignResamplerWeights(const FilterDesign& design) {
    const ResamplerFilter filter(design);
    // Phase i, tap k: the filter at kBefore + i / 512 - k chip samples. The filter is even and
    // the positions are exact (multiples of 1/512), so phase 512 - i is exactly phase i
    // backwards: only phases 0 to 256 are computed.
    constexpr size_t kTaps = kResamplerTaps;
    std::vector<double> rows(size_t(kResamplerStoredPhases) * kTaps);
    for (int i = 0; i < kResamplerStoredPhases; ++i) {
        for (int k = 0; k < kResamplerTaps; ++k) {
            const double t =
                double(ChipResampler::kBefore) + double(i) / kResamplerPhases - double(k);
            rows[size_t(i) * kTaps + size_t(k)] = filter.At(t);
        }
    }
    const auto at = [&](int i, int k) {
        return i < kResamplerStoredPhases
                   ? rows[size_t(i) * kTaps + size_t(k)]
                   : rows[size_t(kResamplerPhases - i) * kTaps + (kTaps - 1 - size_t(k))];
    };
    // A constant passes at 1, on average over the phases: the sum over every phase and tap, in
    // that order.
    double total = 0.0;
    for (int i = 0; i < kResamplerPhases; ++i) {
        for (int k = 0; k < kResamplerTaps; ++k) total += at(i, k);
    }
    const double scale = double(kResamplerPhases) / total;
    std::vector<float> weights(rows.size());
    for (size_t j = 0; j < rows.size(); ++j) weights[j] = float(rows[j] * scale);
    return weights;
}

}  // namespace ts
