// The resampling stage alone, fed pure tones in place of the chip: what passes, what is stopped,
// where the output frames stand (after an hour as after a second), how far the output trails its
// input, and that its bits are its table's and its arithmetic's alone.
#include "sound/resampler.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "platform/wide.h"
#include "sound/opl_chip.h"
#include "tests/support/spectrum.h"

namespace ts {
namespace {

using namespace testing_support;

constexpr double kChipRate = double(kOplMasterClock) / kOplClocksPerSample;
constexpr size_t kWindow = 1 << 16;
constexpr size_t kSettle = 2'000;  // output frames left out at the start
constexpr double kAmplitude = 16'384;

// One channel of chip samples through the stage in pieces of one retrace (710 samples).
std::vector<double> Resample(const std::vector<int16_t>& in, uint32_t rate) {
    ChipResampler stage(rate);
    std::vector<float> out;
    for (size_t at = 0; at < in.size(); at += 710) {
        stage.Push(in.data() + at, std::min<size_t>(710, in.size() - at), out);
    }
    return {out.begin(), out.end()};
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
            // aliases: every other component at least 100 dB below the tone.
            const auto spectrum = AmplitudeSpectrum(out, window);
            const double other = Db(LoudestElsewhere(spectrum, hz, band.rate) / kAmplitude);
            EXPECT_LT(other, -100) << band.rate << " Hz output, tone " << hz;
        }
    }
}

TEST(ChipResampler, GivenTonesAboveTheOutputsNyquistFrequencyThenTheyAreStoppedByAHundredDecibels) {
    const std::vector<double> window = KaiserWindow(kWindow);
    for (const Band& band : kBands) {
        // From the output's Nyquist frequency to the chip's (24.86 kHz): all of it would fold
        // back into the band.
        for (double hz = band.rate / 2.0; hz < kChipRate / 2; hz += 97) {
            const auto out =
                Measured(Resample(Tone(hz, kAmplitude, ToneSamples(band.rate)), band.rate));
            const auto spectrum = AmplitudeSpectrum(out, window);
            const double loudest = *std::max_element(spectrum.begin(), spectrum.end());
            EXPECT_LT(Db(loudest / kAmplitude), -100) << band.rate << " Hz output, tone " << hz;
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

// Whatever the pieces the input comes in, an output frame is out as soon as its last tap's
// sample is in and not before, within the hold-back, and the frames are the same.
TEST(ChipResampler, GivenInputInPiecesOfAnySizeThenEachFrameIsOutOnceItsTapsAreIn) {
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
                // Frame m's last tap is chip sample floor(m * clock / (72 * rate)) + 56.
                const auto lastTap = [&](uint64_t m) {
                    return m * kOplMasterClock / (uint64_t(kOplClocksPerSample) * band.rate) +
                           ChipResampler::kAfter;
                };
                const uint64_t made = out.size();
                ASSERT_EQ(made, stage.Frames());
                if (made > 0) {
                    ASSERT_LT(lastTap(made - 1), pushed) << band.rate << " " << pieces;
                }
                ASSERT_GE(lastTap(made), pushed) << band.rate << " " << pieces;
                // The frames a hold-back behind the input's end are always out.
                const uint64_t due =
                    pushed * uint64_t(kOplClocksPerSample) * band.rate / kOplMasterClock;
                ASSERT_GE(made + ChipResampler::kHoldBack, due) << band.rate << " " << pieces;
            }
            // The same frames, whatever the pieces, from the first channel alone.
            const auto whole = Resample(tone, band.rate);
            ASSERT_GT(out.size(), 50'000u);
            for (size_t i = 0; i < std::min(out.size(), whole.size()); ++i) {
                ASSERT_EQ(double(out[i]), whole[i]) << band.rate << " " << pieces << " " << i;
            }
        }
    }
}

// A tone of exactly 1/64 of the chip's rate (776.8 Hz), an hour of it: the frames at the end
// stand where exact arithmetic puts them. Frame m is the chip's signal at m * 3,579,545 / (72 *
// rate) chip samples, whose tone phase is that over 64, taken whole turns off exactly in integers;
// a position that drifted by a thousandth of a frame in the hour would show.
TEST(ChipResampler, GivenAToneForAVirtualHourThenTheLastFramesStandOnTheirExactPhase) {
    constexpr uint64_t kPeriod = 64;
    constexpr uint64_t kHour = 3'600ull * kOplMasterClock / kOplClocksPerSample;  // chip samples
    std::vector<int16_t> cycle(kPeriod);
    for (uint64_t i = 0; i < kPeriod; ++i) {
        cycle[i] = int16_t(
            std::lround(kAmplitude * std::sin(2 * std::numbers::pi * double(i) / double(kPeriod))));
    }
    std::vector<int16_t> piece;
    for (int i = 0; i < 1'024; ++i) piece.insert(piece.end(), cycle.begin(), cycle.end());
    for (const Band& band : kBands) {
        ChipResampler stage(band.rate);
        std::vector<float> out;
        uint64_t pushed = 0;
        uint64_t firstKept = 0;
        while (pushed < kHour) {
            const uint64_t n = std::min<uint64_t>(piece.size(), kHour - pushed);
            firstKept = stage.Frames();
            out.clear();
            stage.Push(piece.data(), n, out);
            pushed += n;
        }
        ASSERT_GT(out.size(), 4'096u);
        // The fundamental's phase over the last 4,096 frames, against the exact one.
        const uint64_t denominator = uint64_t(kOplClocksPerSample) * band.rate * kPeriod;
        std::complex<double> measured = 0;
        std::complex<double> expected = 0;
        const uint64_t from = firstKept + out.size() - 4'096;
        for (uint64_t m = from; m < firstKept + out.size(); ++m) {
            const uint64_t turns = Divide(Multiply(m, kOplMasterClock), denominator).remainder;
            const double phase = 2 * std::numbers::pi * double(turns) / double(denominator);
            // Measured against the tone of the hour's start, at the frames' own spacing.
            const auto reference = std::polar(
                1.0, -2 * std::numbers::pi * double(m - from) * kChipRate / kPeriod / band.rate);
            measured += double(out[m - firstKept]) * reference;
            expected += kAmplitude * std::sin(phase) * reference;
        }
        const double offset = std::arg(measured / expected);  // radians of the tone
        const double frames = offset / (2 * std::numbers::pi) * kPeriod * band.rate / kChipRate;
        EXPECT_LT(std::abs(frames), 0.001) << band.rate;
        EXPECT_NEAR(std::abs(measured) / std::abs(expected), 1.0, 0.01) << band.rate;
        EXPECT_EQ(stage.Frames(), (kHour - ChipResampler::kAfter) * uint64_t(kOplClocksPerSample) *
                                          band.rate / kOplMasterClock +
                                      1)
            << band.rate;
    }
}

// The table and the arithmetic alone make the bits: a fixed input gives these exact frames in
// every build (the release build, the sanitizer build and the page run the same test).
TEST(ChipResampler, GivenAFixedInputThenTheFramesAreTheseBitsInEveryBuild) {
    std::mt19937 rng(3'579'545);
    std::vector<int16_t> noise(20'000);
    for (int16_t& v : noise) v = int16_t(int32_t(rng() % 65'536) - 32'768);
    for (const auto& [rate, expected] :
         {std::pair<uint32_t, uint64_t>{48'000, 11'026'336'054'743'582'074ull},
          std::pair<uint32_t, uint64_t>{44'100, 3'723'904'197'678'257'807ull}}) {
        const auto out = Resample(noise, rate);
        // FNV-1a over the frames' bits.
        uint64_t hash = 14'695'981'039'346'656'037ull;
        for (double v : out) {
            const uint32_t bits = std::bit_cast<uint32_t>(float(v));
            for (int b = 0; b < 4; ++b) {
                hash = (hash ^ ((bits >> (8 * b)) & 0xFF)) * 1'099'511'628'211ull;
            }
        }
        EXPECT_EQ(hash, expected) << rate << " Hz, " << out.size() << " frames";
    }
}

}  // namespace
}  // namespace ts
