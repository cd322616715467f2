// The resampler's filters, computed with nothing but addition, multiplication, division and
// square roots, each correctly rounded, in a fixed order (this file is compiled without
// floating-point contraction): the same bits on any machine, whatever its maths library.
#include "sound/filter_design.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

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

std::vector<FilterDesign> ParseFilterDesigns(const std::string& text) {
    std::vector<FilterDesign> designs;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        FilterDesign d{};
        if (!(fields >> d.rate)) {
            if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
            throw std::runtime_error("resampler.txt line " + std::to_string(number) +
                                     ": expected rate, cutoff and beta");
        }
        std::string rest;
        if (!(fields >> d.cutoffHz >> d.beta) || (fields >> rest) || d.cutoffHz <= 0 ||
            d.cutoffHz >= kChipRate / 2 || d.beta < 0 || d.beta > 30) {
            throw std::runtime_error("resampler.txt line " + std::to_string(number) +
                                     ": expected rate, cutoff and beta");
        }
        designs.push_back(d);
    }
    return designs;
}

namespace {

// The filter of one design, with the window's constant denominator I0(beta) computed once.
class Filter {
  public:
    explicit Filter(const FilterDesign& design)
        : band_(2.0 * design.cutoffHz / kChipRate),
          beta_(design.beta),
          windowScale_(BesselI0(design.beta)) {}

    double At(double t) const {
        if (t <= -kHalfSpan || t >= kHalfSpan) return 0.0;
        // The ideal low-pass at the chip's rate: 2 fc / rate * sinc(2 fc t / rate).
        const double u = band_ * t;
        const double ideal = u == 0.0 ? band_ : band_ * SinPi(u) / (kPi * u);
        const double edge = t / kHalfSpan;
        const double window = BesselI0(beta_ * std::sqrt(1.0 - edge * edge)) / windowScale_;
        return ideal * window;
    }

  private:
    double band_;
    double beta_;
    double windowScale_;
};

}  // namespace

double FilterAt(const FilterDesign& design, double t) {
    return Filter(design).At(t);
}

std::vector<float> DesignResamplerWeights(const FilterDesign& design) {
    const Filter filter(design);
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
