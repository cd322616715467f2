// The resampler's filter designs: resampler.txt read strictly, the filter computed without the
// maths library still the windowed sinc the maths library gives, and the weights made from it
// the same bits in every build.
#include "sound/filter_design.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "sound/opl_chip.h"
#include "sound/resampler.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

TEST(FilterDesign, GivenTheCommittedDesignsThenEachRateHasOne) {
    const auto designs = ParseFilterDesigns(
        testing_support::ReadFile(std::string(TITLESHOW_SOURCE_DIR) + "/resources/resampler.txt"));
    ASSERT_EQ(designs.size(), 2u);
    EXPECT_EQ(designs[0].rate, 48'000u);
    EXPECT_EQ(designs[1].rate, 44'100u);
}

// The weights are made from the design with the program's own arithmetic in a fixed order, so
// every build (any compiler, optimisation, processor, and the page's WebAssembly) must make
// exactly these bits: phases 0 to 256 of 112 float32 weights, little-endian, by their SHA-256.
TEST(FilterDesign, GivenEachRateThenItsWeightsAreTheseBitsInEveryBuild) {
    const testing_support::ScratchDir dir("weights");
    for (const auto& [rate, sha256] :
         {std::pair<uint32_t, const char*>{
              48'000, "5c1e78e63450809c32aff421afdc6dce5ca8e530c00cc04b209e8239adda38d5"},
          std::pair<uint32_t, const char*>{
              44'100, "d6426ec385284e2648fc0aeb0a5da2d3d1626996c6e7a608d7f73bcd67bb2c72"}}) {
        const std::vector<float>& weights = ResamplerWeights(rate);
        ASSERT_EQ(weights.size(), size_t(kResamplerStoredPhases) * kResamplerTaps);
        // The same weights again, not made anew: the first use made them.
        EXPECT_EQ(&ResamplerWeights(rate), &weights);
        std::string bytes;
        for (const float w : weights) {
            const uint32_t bits = std::bit_cast<uint32_t>(w);
            for (int b = 0; b < 4; ++b) bytes.push_back(char(bits >> (8 * b)));
        }
        const auto file = dir / ("weights_" + std::to_string(rate));
        std::ofstream(file, std::ios::binary) << bytes;
        const auto sum = testing_support::RunShell("sha256sum " + file.string());
        EXPECT_EQ(sum.output.substr(0, 64), sha256) << rate;
    }
    EXPECT_THROW(ResamplerWeights(32'000), std::invalid_argument);
}

// The filter is even and the weights are made from half of it: made from all 512 phases one by
// one they are the same.
TEST(FilterDesign, GivenTheWeightsThenEachIsTheScaledFilterAtItsPhaseAndTap) {
    for (const FilterDesign& design :
         {FilterDesign{48'000, 22'000, 13.0}, FilterDesign{44'100, 20'350, 11.5}}) {
        const std::vector<float>& weights = ResamplerWeights(design.rate);
        const ResamplerFilter filter(design);
        double total = 0;
        for (int i = 0; i < kResamplerPhases; ++i)
            for (int k = 0; k < kResamplerTaps; ++k)
                total += filter.At(ChipResampler::kBefore + double(i) / 512 - k);
        const double scale = kResamplerPhases / total;
        for (int i = 0; i < kResamplerStoredPhases; ++i) {
            for (int k = 0; k < kResamplerTaps; ++k) {
                const double v = filter.At(ChipResampler::kBefore + double(i) / 512 - k);
                ASSERT_EQ(weights[size_t(i) * kResamplerTaps + size_t(k)], float(v * scale))
                    << design.rate << " phase " << i << " tap " << k;
            }
        }
    }
}

TEST(FilterDesign, GivenAMalformedLineThenItIsRefusedWithItsNumber) {
    const std::pair<const char*, const char*> cases[] = {
        {"48000 22000\n", "line 1:"},          {"48000 22000 13 7\n", "line 1:"},
        {"# ok\n48000 x 13\n", "line 2:"},     {"48000 30000 13\n", "line 1:"},
        {"48000 22000 -1\n", "line 1:"},       {"rate 1 2\n", "line 1:"},
        {"48000 22000 1e1\n", "line 1:"},      {"48000.5 22000 13\n", "line 1:"},
        {"\n\n48000 22000 13.0.1", "line 3:"}, {"48000 22000 .\n", "line 1:"},
    };
    for (const auto& [text, says] : cases) {
        try {
            ParseFilterDesigns(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << text << e.what();
        }
    }
    const auto designs = ParseFilterDesigns(
        "  # only a comment\n\n48000 22000 13 # and one here\n44100\t20350 11.5");
    ASSERT_EQ(designs.size(), 2u);
    EXPECT_EQ(designs[0].rate, 48'000u);
    EXPECT_EQ(designs[0].cutoffHz, 22'000.0);
    EXPECT_EQ(designs[0].beta, 13.0);
    EXPECT_EQ(designs[1].rate, 44'100u);
    EXPECT_EQ(designs[1].cutoffHz, 20'350.0);
    EXPECT_EQ(designs[1].beta, 11.5);
    EXPECT_EQ(BuiltInFilterDesign(44'100).cutoffHz, 20'350.0);
    EXPECT_THROW(BuiltInFilterDesign(32'000), std::invalid_argument);
}

// The filter the table holds, against the same windowed sinc from the maths library's sine
// and Bessel function: equal to well below the single precision the table keeps.
TEST(FilterDesign, GivenAnyDistanceThenTheFilterIsTheWindowedSincOfTheMathsLibrary) {
    const FilterDesign design{48'000, 22'000, 13.0};
    const ResamplerFilter filter(design);
    const double chipRate = double(kOplMasterClock) / kOplClocksPerSample;
    const double band = 2 * design.cutoffHz / chipRate;
    for (double t = -56; t <= 56; t += 0.0371) {
        const double u = band * t;
        const double sinc = u == 0 ? 1 : std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
        const double edge = t / 56;
        const double window =
            std::abs(t) >= 56 ? 0
                              : std::cyl_bessel_i(0.0, design.beta * std::sqrt(1 - edge * edge)) /
                                    std::cyl_bessel_i(0.0, design.beta);
        EXPECT_NEAR(filter.At(t), band * sinc * window, 1e-13) << t;
    }
    EXPECT_EQ(filter.At(56), 0.0);
    EXPECT_EQ(filter.At(-56.5), 0.0);
}

}  // namespace
}  // namespace ts
