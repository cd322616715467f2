// Window geometry: default sizes, the picture's rectangle, the sharp filter's prescale; and
// telling a software OpenGL from a graphics card's.
#include "frontend/picture_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ts {
namespace {

TEST(WindowSize, GivenAScaleThenTheWindowHasThatManyTimes200LinesAtTheAspectsShape) {
    EXPECT_EQ(WindowSizeForScale(4, Aspect::kFourThree), (Size{1067, 800}));
    EXPECT_EQ(WindowSizeForScale(3, Aspect::kFourThree), (Size{800, 600}));
    EXPECT_EQ(WindowSizeForScale(1, Aspect::kFourThree), (Size{267, 200}));
    EXPECT_EQ(WindowSizeForScale(1, Aspect::kSquare), (Size{320, 200}));
    EXPECT_EQ(WindowSizeForScale(4, Aspect::kSquare), (Size{1280, 800}));
}

TEST(WindowSize, GivenADesktopThenTheDefaultIsTheLargestWholeFactorThatFitsComfortably) {
    struct Case {
        Size desktop;
        Aspect aspect;
        int scale;
    } cases[] = {
        {{1920, 1080}, Aspect::kFourThree, 4},  // 1067 x 800
        {{1920, 1040}, Aspect::kFourThree, 4},  // a task bar taken off
        {{2560, 1440}, Aspect::kFourThree, 6},
        {{3840, 2160}, Aspect::kFourThree, 9},
        {{1024, 768}, Aspect::kFourThree, 3},
        {{1280, 1024}, Aspect::kSquare, 3},  // 1280 wide is too wide for 4
        {{640, 480}, Aspect::kFourThree, 2},
        {{300, 200}, Aspect::kFourThree, 1},  // never below 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DefaultScale(c.desktop, c.aspect), c.scale)
            << c.desktop.width << " x " << c.desktop.height;
    }
}

TEST(FittingScale, GivenAScaleLargerThanTheDesktopThenTheLargestThatFitsWithItsTitleBar) {
    struct Case {
        int asked;
        Size desktop;
        Aspect aspect;
        int scale;
    };
    const Case cases[] = {
        {6, {1920, 1080}, Aspect::kFourThree, 5},  // 1600 x 1200 is too tall; 1333 x 1000 fits
        {4, {1920, 1080}, Aspect::kFourThree, 4},  // what fits stays as asked
        {5, {1920, 1053}, Aspect::kFourThree, 5},  // 1000 lines are 95 % of 1053
        {5, {1920, 1052}, Aspect::kFourThree, 4},
        {5, {1500, 1200}, Aspect::kSquare, 4},   // 1600 wide is too wide; 1280 fits
        {3, {300, 200}, Aspect::kFourThree, 1},  // never below 1
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FittingScale(c.asked, c.desktop, c.aspect), c.scale)
            << c.asked << " on " << c.desktop.width << " x " << c.desktop.height;
    }
}

TEST(PictureRect, GivenAWindowThenThePictureKeepsItsShapeCentredWithBlackBars) {
    // 4:3 in a wide window: bars left and right.
    EXPECT_EQ(PictureRect({1920, 1080}, {320, 200}, Aspect::kFourThree),
              (Rect{240, 0, 1440, 1080}));
    // 4:3 in a tall window: bars above and below.
    EXPECT_EQ(PictureRect({800, 800}, {320, 200}, Aspect::kFourThree), (Rect{0, 100, 800, 600}));
    // The text screen keeps 4:3 too.
    EXPECT_EQ(PictureRect({1067, 800}, {720, 400}, Aspect::kFourThree), (Rect{0, 0, 1067, 800}));
    // Square pixels: 16:10 for mode 13h, 9:5 for the text screen.
    EXPECT_EQ(PictureRect({320, 200}, {320, 200}, Aspect::kSquare), (Rect{0, 0, 320, 200}));
    EXPECT_EQ(PictureRect({1280, 800}, {720, 400}, Aspect::kSquare), (Rect{0, 44, 1280, 711}));
    // Stretch fills the window whatever its shape.
    EXPECT_EQ(PictureRect({500, 900}, {320, 200}, Aspect::kStretch), (Rect{0, 0, 500, 900}));
}

TEST(SharpPrescale, GivenATargetThenThePrescaleIsTheSmallestWholeMultipleCoveringIt) {
    EXPECT_EQ(SharpPrescale({320, 200}, {0, 0, 1067, 800}), (Size{1280, 800}));
    EXPECT_EQ(SharpPrescale({320, 200}, {0, 0, 1280, 800}), (Size{1280, 800}));  // exact: no blur
    EXPECT_EQ(SharpPrescale({320, 200}, {0, 0, 200, 100}), (Size{320, 200}));    // never below 1
    EXPECT_EQ(SharpPrescale({720, 400}, {0, 0, 1067, 800}), (Size{1440, 800}));
}

TEST(ScaleTaps, GivenNearestOrAWholeMultipleThenEveryOutputPixelCopiesOneSourcePixel) {
    // Nearest at the same size, the sharp filter's exact multiple, and nearest enlarging by
    // 2.5 (sampled at each output pixel's centre).
    const auto same = ScaleTaps(320, 1, 320, true);
    const auto tripled = ScaleTaps(320, 3, 960, false);
    const auto enlarged = ScaleTaps(320, 1, 800, true);
    for (int d = 0; d < 320; ++d) EXPECT_EQ(same[size_t(d)], (Tap{d, d, 0})) << d;
    for (int d = 0; d < 960; ++d) EXPECT_EQ(tripled[size_t(d)], (Tap{d / 3, d / 3, 0})) << d;
    for (int d = 0; d < 800; ++d) {
        EXPECT_EQ(enlarged[size_t(d)], (Tap{(2 * d + 1) / 5, (2 * d + 1) / 5, 0})) << d;
    }
}

TEST(ScaleTaps, GivenLinearThenPixelCentresBlendTheirNeighboursAndTheEdgesHold) {
    EXPECT_EQ(ScaleTaps(2, 1, 4, false),
              (std::vector<Tap>{{0, 0, 0}, {0, 1, 64}, {0, 1, 192}, {1, 1, 0}}));
    // Shrinking by two: each output pixel sits half way between two source pixels.
    EXPECT_EQ(ScaleTaps(4, 1, 2, false), (std::vector<Tap>{{0, 1, 128}, {2, 3, 128}}));
}

TEST(ScaleTaps, GivenTheSharpFilterShrinkingAMultipleThenOnlyTheSeamsBlend) {
    // 320 columns tripled to 960, then 800 wide: 3 output pixels in 5 are pure, the others
    // blend two neighbouring source columns, and every source column is shown.
    const auto taps = ScaleTaps(320, 3, 800, false);
    int blended = 0;
    std::vector<bool> shown(320);
    for (const Tap& t : taps) {
        EXPECT_TRUE(t.second == t.first || t.second == t.first + 1);
        EXPECT_TRUE(t.first == t.second ? t.weight == 0 : t.weight > 0 && t.weight < 256);
        if (t.weight != 0) ++blended;
        shown[size_t(t.first)] = true;
        shown[size_t(t.second)] = true;
    }
    EXPECT_GT(blended, 0);
    EXPECT_LT(blended, 800 / 2);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), false), 0);
    EXPECT_EQ(taps.front(), (Tap{0, 0, 0}));
    EXPECT_EQ(taps.back(), (Tap{319, 319, 0}));
}

}  // namespace
}  // namespace ts
