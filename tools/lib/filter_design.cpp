// The resampler's filters, computed with nothing but addition, multiplication, division and
// square roots, each correctly rounded, in a fixed order (this file is compiled without
// floating-point contraction): the same bits on any machine, whatever its maths library.
#include "tools/lib/filter_design.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "sound/opl_chip.h"
#include "sound/resampler.h"

namespace ts::assets {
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

double FilterAt(const FilterDesign& design, double t) {
    if (t <= -kHalfSpan || t >= kHalfSpan) return 0.0;
    // The ideal low-pass at the chip's rate: 2 fc / rate * sinc(2 fc t / rate).
    const double band = 2.0 * design.cutoffHz / kChipRate;
    const double u = band * t;
    const double ideal = u == 0.0 ? band : band * SinPi(u) / (kPi * u);
    const double edge = t / kHalfSpan;
    const double window =
        BesselI0(design.beta * std::sqrt(1.0 - edge * edge)) / BesselI0(design.beta);
    return ideal * window;
}

std::vector<uint8_t> MakeResamplerTable(const FilterDesign& design) {
    // Phase i, tap k: the filter at kBefore + i / 512 - k chip samples.
    std::vector<double> all(size_t(kResamplerPhases) * kResamplerTaps);
    double total = 0.0;
    for (int i = 0; i < kResamplerPhases; ++i) {
        for (int k = 0; k < kResamplerTaps; ++k) {
            const double t =
                double(ChipResampler::kBefore) + double(i) / kResamplerPhases - double(k);
            const double v = FilterAt(design, t);
            all[size_t(i) * kResamplerTaps + size_t(k)] = v;
            total += v;
        }
    }
    // A constant passes at 1, on average over the phases.
    const double scale = double(kResamplerPhases) / total;
    std::vector<uint8_t> bytes;
    bytes.reserve(size_t(kResamplerStoredPhases) * kResamplerTaps * 4);
    for (int i = 0; i < kResamplerStoredPhases; ++i) {
        for (int k = 0; k < kResamplerTaps; ++k) {
            const double t =
                double(ChipResampler::kBefore) + double(i) / kResamplerPhases - double(k);
            const float v = float(FilterAt(design, t) * scale);
            const uint32_t bits = std::bit_cast<uint32_t>(v);
            for (int b = 0; b < 4; ++b) bytes.push_back(uint8_t(bits >> (8 * b)));
        }
    }
    return bytes;
}

}  // namespace ts::assets
