// The resampling stage alone, fed pure tones and clicks in place of the chip: what passes, what
// is stopped, where the output frames stand, how far the output trails its input, and the
// headroom that keeps band-limited full-scale sound from clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "sound/audio_mix.h"
#include "tests/support/spectrum.h"

namespace ts {
namespace {

using namespace testing_support;

constexpr double kChipRate = double(kOplMasterClock) / kOplClocksPerSample;
constexpr size_t kWindow = 1 << 16;
constexpr size_t kSettle = 2'000;  // output frames left out at the start
constexpr double kAmplitude = 16'384;

// One channel of chip samples through the stage in pieces of one retrace (710 samples), the
// output scaled back to the chip's units.
std::vector<double> Resample(const std::vector<int16_t>& in, uint32_t rate) {
    ChipResampler stage(rate);
    std::vector<float> out;
    for (size_t at = 0; at < in.size(); at += 710) {
        stage.Push(in.data() + at, std::min<size_t>(710, in.size() - at), out);
    }
    std::vector<double> scaled(out.size());
    for (size_t i = 0; i < out.size(); ++i) scaled[i] = double(out[i]) * 32768.0;
    return scaled;
}

std::vector<int16_t> Tone(double hz, double amplitude, size_t samples, double phase = 0) {
    std::vector<int16_t> x(samples);
    for (size_t i = 0; i < samples; ++i) {
        x[i] = int16_t(std::lround(
            amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kChipRate + phase)));
    }
    return x;
}

// Enough chip samples for the settling frames and one window of output.
size_t ToneSamples(uint32_t rate) {
    return size_t(double(kSettle + kWindow + 1'000) * kChipRate / rate);
}

std::vector<double> Measured(const std::vector<double>& out) {
    return {out.begin() + long(kSettle), out.begin() + long(kSettle + kWindow)};
}

struct Band {
    uint32_t rate;
    double passbandTop;  // Hz, flat to within 0.5 dB up to here
};
constexpr Band kBands[] = {{48'000, 20'000}, {44'100, 18'000}};

TEST(ChipResampler, GivenTonesInTheBandThenEachPassesWithinHalfADecibelAndNothingElseComesOut) {
    const std::vector<double> window = KaiserWindow(kWindow);
    for (const Band& band : kBands) {
        std::vector<double> tones = {20,     31.5,   50,     100,    250,   500,
                                     1'000,  2'000,  4'000,  6'000,  8'000, 10'000,
                                     12'000, 14'000, 16'000, 17'000, 18'000};
        if (band.passbandTop > 18'000) tones.insert(tones.end(), {19'000, 19'500, 20'000});
        for (double hz : tones) {
            const auto out =
                Measured(Resample(Tone(hz, kAmplitude, ToneSamples(band.rate)), band.rate));
            const double level = Db(ToneAmplitude(out, hz, band.rate, window) / kAmplitude);
            EXPECT_LT(std::abs(level), 0.5) << band.rate << " Hz output, tone " << hz;
            // Images of the tone that the filter lets through fold back into the band as
            // aliases: every other component at least 90 dB below the tone.
            const auto spectrum = AmplitudeSpectrum(out, window);
            const double other = Db(LoudestElsewhere(spectrum, hz, band.rate) / kAmplitude);
            EXPECT_LT(other, -90) << band.rate << " Hz output, tone " << hz;
        }
    }
}

TEST(ChipResampler, GivenTonesAboveTheOutputsNyquistFrequencyThenTheyAreStoppedByNinetyDecibels) {
    const std::vector<double> window = KaiserWindow(kWindow);
    for (const Band& band : kBands) {
        // From the output's Nyquist frequency to the chip's (24.86 kHz): all of it would fold
        // back into the band.
        for (double hz = band.rate / 2.0; hz < kChipRate / 2; hz += 97) {
            const auto out =
                Measured(Resample(Tone(hz, kAmplitude, ToneSamples(band.rate)), band.rate));
            const auto spectrum = AmplitudeSpectrum(out, window);
            const double loudest = *std::max_element(spectrum.begin(), spectrum.end());
            EXPECT_LT(Db(loudest / kAmplitude), -90) << band.rate << " Hz output, tone " << hz;
        }
    }
}

// Output frame m is the chip's signal at time m / rate: the filter's delay is taken out. A
// tone's phase in the output says where the frames stand, to a small part of a frame.
TEST(ChipResampler, GivenATonesPhaseThenEachOutputFrameStandsAtItsOwnTime) {
    for (const Band& band : kBands) {
        for (double hz : {440.0, 3'000.0}) {
            const auto out = Resample(Tone(hz, kAmplitude, ToneSamples(band.rate), 0.3), band.rate);
            std::complex<double> measured = 0;
            std::complex<double> expected = 0;
            for (size_t m = kSettle; m < kSettle + kWindow; ++m) {
                const double t = double(m) / band.rate;
                const auto turn = std::polar(1.0, -2 * std::numbers::pi * hz * t);
                measured += out[m] * turn;
                expected += kAmplitude * std::sin(2 * std::numbers::pi * hz * t + 0.3) * turn;
            }
            const double frames =
                std::arg(measured / expected) / (2 * std::numbers::pi * hz) * band.rate;
            EXPECT_LT(std::abs(frames), 0.01) << band.rate << " " << hz;
        }
    }
}

// The library computes in blocks; whatever the pieces the input comes in, an output frame is
// out once the input has gone the hold-back past it, no frame is out before its input, and the
// frames are the same.
TEST(ChipResampler, GivenInputInPiecesOfAnySizeThenTheOutputTrailsItByAtMostTheHoldBack) {
    std::mt19937 rng(49'716);
    for (const Band& band : kBands) {
        for (int pieces : {1, 3, 97, 710, 4'096, 0}) {
            ChipResampler stage(band.rate);
            const auto tone = Tone(1'000, kAmplitude, 60'000);
            // Interleaved with a second channel that the stage passes over.
            std::vector<int16_t> stereo(tone.size() * 2, 12'345);
            for (size_t i = 0; i < tone.size(); ++i) stereo[2 * i] = tone[i];
            std::vector<float> out;
            uint64_t pushed = 0;
            while (pushed < tone.size()) {
                const uint64_t n = std::min<uint64_t>(pieces ? uint64_t(pieces) : 1 + rng() % 2'000,
                                                      tone.size() - pushed);
                stage.Push(stereo.data() + 2 * pushed, n, out, 2);
                pushed += n;
                // Frames m with m * chip rate < pushed * rate.
                const double due = double(pushed) * band.rate / kChipRate;
                const double made = double(out.size());
                ASSERT_GE(made + ChipResampler::kHoldBack, due) << band.rate << " " << pieces;
                ASSERT_LE(made, due + 1) << band.rate << " " << pieces;
            }
            // The same frames, whatever the pieces, from the first channel alone.
            const auto whole = Resample(tone, band.rate);
            ASSERT_GT(out.size(), 50'000u);
            for (size_t i = 0; i < std::min(out.size(), whole.size()); ++i) {
                ASSERT_EQ(double(out[i]) * 32768.0, whole[i])
                    << band.rate << " " << pieces << " " << i;
            }
        }
    }
}

// The loudest the stage can make from full-scale input: for an output frame, the input whose
// every sample is full scale with the sign of its weight in that frame. Found from the stage's
// responses to clicks (it is linear), for a spread of output frames, so of filter phases; the
// headroom keeps even that inside full scale.
TEST(ChipResampler, GivenTheWorstFullScaleInputThenTheHeadroomKeepsEveryFrameUnclipped) {
    for (const Band& band : kBands) {
        constexpr size_t kFirst = 600;
        constexpr size_t kClicks = 400;
        std::vector<std::vector<double>> responses;
        for (size_t n = kFirst; n < kFirst + kClicks; ++n) {
            std::vector<int16_t> click(2'600, 0);
            click[n] = 32'767;
            responses.push_back(Resample(click, band.rate));
        }
        // Output frames whose weights lie well inside the clicks' span.
        const auto firstFrame = size_t(double(kFirst + 150) * band.rate / kChipRate);
        const auto lastFrame = size_t(double(kFirst + kClicks - 150) * band.rate / kChipRate);
        double worst = 0;
        for (size_t m = firstFrame; m < lastFrame; ++m) {
            double sum = 0;
            for (const auto& response : responses) sum += std::abs(response.at(m));
            worst = std::max(worst, sum);
        }
        EXPECT_GT(worst, 32'767 * 2.0) << band.rate;  // it would clip without the headroom
        EXPECT_LT(worst * ChipResampler::kHeadroom, 32'767) << band.rate << " " << worst;
    }
}

}  // namespace
}  // namespace ts
