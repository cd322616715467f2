// The software scaler: a draw of only what changed leaves the window's memory exactly as a
// whole draw of the new picture would, for every filter.
#include "frontend/software_scaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ts {
namespace {

constexpr uint32_t kAlpha = 0xFF000000;

struct Memory {
    // A pitch wider than the line, as a window's memory may have.
    Memory(int w, int h)
        : width(w), height(h), pitch(w * 4 + 16), pixels(size_t(pitch) * size_t(h), 0x5A) {}
    PixelBuffer Buffer() { return {pixels.data(), pitch, width, height, 16, 8, 0, kAlpha}; }
    uint32_t At(int x, int y) const {
        uint32_t v = 0;
        std::memcpy(&v, &pixels[size_t(y) * size_t(pitch) + size_t(x) * 4], 4);
        return v;
    }
    int width;
    int height;
    int pitch;
    std::vector<uint8_t> pixels;
};

Picture Gradient(int w, int h) {
    Picture p{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = &p.rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
            px[0] = uint8_t(x * 255 / (w - 1));
            px[1] = uint8_t(y * 255 / (h - 1));
            px[2] = uint8_t((x ^ y) & 0xFF);
        }
    return p;
}

TEST(SoftwareScaler, GivenAPictureThatChangedThenDrawingTheChangeEqualsDrawingItWhole) {
    const Picture before = Gradient(320, 200);
    Picture after = before;
    // One pixel, and a block like the animation's.
    after.rgb[(size_t(7) * 320 + 300) * 3] ^= 0xFF;
    for (int y = 39; y < 120; ++y)
        for (int x = 33; x < 140; ++x) after.rgb[(size_t(y) * 320 + size_t(x)) * 3 + 1] = 0x10;
    const struct {
        Filter filter;
        Aspect aspect;
        int width, height;
    } cases[] = {
        {Filter::kSharp, Aspect::kFourThree, 1067, 800},
        {Filter::kSharp, Aspect::kSquare, 701, 433},
        {Filter::kNearest, Aspect::kSquare, 640, 400},
        {Filter::kNearest, Aspect::kFourThree, 500, 500},
        {Filter::kLinear, Aspect::kStretch, 811, 377},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.filter) << " " << c.width << "x" << c.height);
        Memory changed(c.width, c.height);
        SoftwareScaler scaler(c.aspect, c.filter);
        const auto first = scaler.Draw(before, {}, true, changed.Buffer());
        EXPECT_TRUE(first.whole);
        const auto update = scaler.Draw(after, before, false, changed.Buffer());
        EXPECT_FALSE(update.whole);
        EXPECT_GT(update.changed.width, 0);
        EXPECT_LT(update.changed.width * update.changed.height, c.width * c.height);

        Memory fresh(c.width, c.height);
        SoftwareScaler(c.aspect, c.filter).Draw(after, {}, true, fresh.Buffer());
        EXPECT_TRUE(changed.pixels == fresh.pixels) << "the changed part was drawn differently";

        // Told the rows that changed, the scaler looks at the picture before in those alone:
        // what lies outside them there may be anything.
        Memory hinted(c.width, c.height);
        SoftwareScaler told(c.aspect, c.filter);
        told.Draw(before, {}, true, hinted.Buffer());
        Picture stale = before;
        for (size_t i = 0; i < size_t(7) * 320 * 3; ++i) stale.rgb[i] ^= 0x55;
        for (size_t i = size_t(120) * 320 * 3; i < stale.rgb.size(); ++i) stale.rgb[i] ^= 0x55;
        const auto rows = told.Draw(after, stale, false, hinted.Buffer(), {7, 120});
        EXPECT_FALSE(rows.whole);
        EXPECT_EQ(rows.changed, update.changed);
        EXPECT_TRUE(hinted.pixels == fresh.pixels) << "the rows told were drawn differently";

        // Nothing changed: nothing drawn, nothing to send.
        const auto none = scaler.Draw(after, after, false, changed.Buffer());
        EXPECT_FALSE(none.whole);
        EXPECT_EQ(none.changed.width, 0);
    }
}

TEST(SoftwareScaler, GivenAWindowOfAnotherShapeThenTheBarsAreBlackAndTheWindowIsDrawnWhole) {
    const Picture picture = Gradient(320, 200);
    SoftwareScaler scaler(Aspect::kFourThree, Filter::kSharp);
    Memory small(400, 300);
    scaler.Draw(picture, {}, true, small.Buffer());
    // A resize: a window of another size is drawn whole, though the picture is the same.
    Memory wide(1000, 400);
    const auto update = scaler.Draw(picture, picture, false, wide.Buffer());
    EXPECT_TRUE(update.whole);
    EXPECT_EQ(wide.At(0, 200), kAlpha);    // left bar
    EXPECT_EQ(wide.At(999, 200), kAlpha);  // right bar
    EXPECT_NE(wide.At(500, 200) & 0xFFFFFF, 0u);
    EXPECT_EQ(wide.At(500, 200) & kAlpha, kAlpha);
}

}  // namespace
}  // namespace ts
