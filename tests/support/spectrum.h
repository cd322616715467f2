// Measuring sound by its spectrum: the level of a tone at its exact frequency, the loudest
// component anywhere else, and the long-term spectrum of a long signal in bands. A Kaiser window
// with beta 20 keeps every window sidelobe far below the 90 dB that the resampler's figures go
// to (more than 150 dB down), at the cost of a main lobe about 13 bins wide.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <vector>

namespace ts::testing_support {

inline double BesselI0(double x) {
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

inline std::vector<double> KaiserWindow(size_t n, double beta = 20.0) {
    std::vector<double> w(n);
    for (size_t i = 0; i < n; ++i) {
        const double r = 2.0 * double(i) / double(n - 1) - 1.0;
        w[i] = BesselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / BesselI0(beta);
    }
    return w;
}

// In-place radix-2 FFT; the size is a power of two.
inline void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / double(len);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t j = 0; j < len / 2; ++j) {
                const auto u = a[i + j];
                const auto v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
                w *= step;
            }
        }
    }
}

// The amplitude of the component at `hz` in x (one channel), over the window's length.
inline double ToneAmplitude(const std::vector<double>& x, double hz, double rate,
                            const std::vector<double>& window) {
    std::complex<double> sum = 0;
    double weight = 0;
    const double step = -2.0 * std::numbers::pi * hz / rate;
    for (size_t i = 0; i < window.size(); ++i) {
        sum += x[i] * window[i] * std::polar(1.0, step * double(i));
        weight += window[i];
    }
    return 2.0 * std::abs(sum) / weight;
}

// The amplitude spectrum of x (its first window.size() values, a power of two), bin k at
// k * rate / size; a pure tone of amplitude A peaks at about A in its bin.
inline std::vector<double> AmplitudeSpectrum(const std::vector<double>& x,
                                             const std::vector<double>& window) {
    const size_t n = window.size();
    std::vector<std::complex<double>> a(n);
    double weight = 0;
    for (size_t i = 0; i < n; ++i) {
        a[i] = x[i] * window[i];
        weight += window[i];
    }
    Fft(a);
    std::vector<double> out(n / 2);
    for (size_t k = 0; k < n / 2; ++k) out[k] = 2.0 * std::abs(a[k]) / weight;
    return out;
}

// The loudest component of a spectrum outside `guard` bins either side of `hz`.
inline double LoudestElsewhere(const std::vector<double>& spectrum, double hz, double rate,
                               size_t guard = 16) {
    const double n = 2.0 * double(spectrum.size());
    const auto center = size_t(std::lround(hz / rate * n));
    double loudest = 0;
    for (size_t k = 0; k < spectrum.size(); ++k) {
        if (k + guard >= center && k <= center + guard) continue;
        loudest = std::max(loudest, spectrum[k]);
    }
    return loudest;
}

inline double Db(double ratio) {
    return 20.0 * std::log10(std::max(ratio, 1e-30));
}

// The long-term power spectrum of x: the mean of windowed blocks of `size` values, half
// overlapping, bin k at k * rate / size.
inline std::vector<double> LongTermPower(const std::vector<double>& x, size_t size) {
    const std::vector<double> window = KaiserWindow(size, 8.0);
    std::vector<double> power(size / 2, 0.0);
    size_t blocks = 0;
    std::vector<std::complex<double>> a(size);
    for (size_t at = 0; at + size <= x.size(); at += size / 2, ++blocks) {
        for (size_t i = 0; i < size; ++i) a[i] = x[at + i] * window[i];
        Fft(a);
        for (size_t k = 0; k < size / 2; ++k) power[k] += std::norm(a[k]);
    }
    for (double& p : power) p /= double(std::max<size_t>(blocks, 1));
    return power;
}

// The power of a long-term spectrum summed in a band [from, to) Hz.
inline double BandPower(const std::vector<double>& power, double rate, double from, double to) {
    const double binHz = rate / (2.0 * double(power.size()));
    double sum = 0;
    for (size_t k = 0; k < power.size(); ++k) {
        const double hz = double(k) * binHz;
        if (hz >= from && hz < to) sum += power[k];
    }
    return sum;
}

}  // namespace ts::testing_support
