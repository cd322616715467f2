// The resampler's filter designs: resampler.txt read strictly, and the filter computed without
// the maths library still the windowed sinc the maths library gives.
#include "tools/lib/filter_design.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "sound/opl_chip.h"
#include "tools/lib/asset_build.h"

namespace ts::assets {
namespace {

TEST(FilterDesign, GivenTheCommittedDesignsThenEachRateHasOneAndItsTableIsBuilt) {
    const auto designs = ParseFilterDesigns(
        ReadFileText(std::string(TITLESHOW_SOURCE_DIR) + "/resources/resampler.txt"));
    ASSERT_EQ(designs.size(), 2u);
    EXPECT_EQ(designs[0].rate, 48'000u);
    EXPECT_EQ(designs[1].rate, 44'100u);
}

TEST(FilterDesign, GivenAMalformedLineThenItIsRefusedWithItsNumber) {
    for (const char* text : {"48000 22000\n", "48000 22000 13 7\n", "# ok\n48000 x 13\n",
                             "48000 30000 13\n", "48000 22000 -1\n", "rate 1 2\n"}) {
        try {
            ParseFilterDesigns(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("line "), std::string::npos) << text;
        }
    }
    EXPECT_EQ(ParseFilterDesigns("  # only a comment\n\n48000 22000 13 # and one here\n").size(),
              1u);
}

// The filter the table holds, against the same windowed sinc from the maths library's sine
// and Bessel function: equal to well below the single precision the table keeps.
TEST(FilterDesign, GivenAnyDistanceThenTheFilterIsTheWindowedSincOfTheMathsLibrary) {
    const FilterDesign design{48'000, 22'000, 13.0};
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
        EXPECT_NEAR(FilterAt(design, t), band * sinc * window, 1e-13) << t;
    }
    EXPECT_EQ(FilterAt(design, 56), 0.0);
    EXPECT_EQ(FilterAt(design, -56.5), 0.0);
}

}  // namespace
}  // namespace ts::assets
