// The VGA: the retrace, the DAC ports and the monitor's picture.
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

using testing_support::FixedMachine;

TEST(Vga, RetraceBitFollowsASeventyHertzFrame) {
    Pc pc(FixedMachine());
    struct Counter : RetraceObserver {
        std::vector<Cycles> at;
        void OnRetrace(Cycles when) override { at.push_back(when); }
    } counter;
    pc.Vga().AddRetraceObserver(&counter);
    pc.Spend(pc.CpuHz());  // one second
    // Retrace 0 starts at time 0; 70 more follow within the second.
    EXPECT_EQ(counter.at.size(), 71u);
    const Cycles start = counter.at[10];
    EXPECT_TRUE(pc.Vga().InRetrace(start));
    EXPECT_TRUE(pc.Vga().InRetrace(start + pc.CyclesFor(60e-6)));
    EXPECT_FALSE(pc.Vga().InRetrace(start + pc.CyclesFor(70e-6)));
    EXPECT_FALSE(pc.Vga().InRetrace(start - 1));
    EXPECT_EQ(pc.Vga().NextRetraceStart(start), counter.at[11]);
}

TEST(Vga, DacPortsTakeThreeComponentsPerEntryAndAdvance) {
    Pc pc(FixedMachine());
    pc.Out8(0x3C8, 254);
    for (int v : {1, 2, 3, 4, 5, 0xFF, 7}) pc.Out8(0x3C9, uint8_t(v));
    EXPECT_EQ(pc.Vga().Dac()[254 * 3 + 0], 1);
    EXPECT_EQ(pc.Vga().Dac()[255 * 3 + 2], 0x3F);  // six bits kept
    EXPECT_EQ(pc.Vga().Dac()[0], 7);               // the index wraps to entry 0
}

TEST(Vga, MonitorShowsVideoMemoryThroughTheDac) {
    Pc pc(FixedMachine());
    pc.Bios().SetMode(kModeGraphics);
    pc.Out8(0x3C8, 9);
    for (int v : {63, 32, 0}) pc.Out8(0x3C9, uint8_t(v));
    pc.VideoMemory()[5 + 320 * 2] = 9;
    const auto picture = pc.Vga().MonitorPicture();
    ASSERT_EQ(picture.width, 320);
    const uint8_t* px = &picture.rgb[(5 + 320 * 2) * 3];
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 130);
    EXPECT_EQ(px[2], 0);
}

// The indexed picture is the monitor's picture before the DAC: each pixel's index looks up its
// colour, in both modes.
TEST(Vga, GivenEitherModeThenTheIndexedPictureThroughItsPaletteIsTheMonitorsPicture) {
    Pc pc(FixedMachine());
    pc.Out8(0x3C8, 0);
    for (int i = 0; i < 768; ++i) pc.Out8(0x3C9, uint8_t(i * 7));
    for (const uint8_t mode : {kModeText, kModeGraphics}) {
        pc.Bios().SetMode(mode);
        if (mode == kModeGraphics) {
            for (int i = 0; i < 64'000; ++i) pc.VideoMemory()[i] = uint8_t(i * 13);
        } else {
            for (int c = 0; c < 80 * 25; ++c) {
                pc.Mem(0xB8000)[c * 2] = uint8_t(c);  // every glyph, line drawing ones too
                pc.Mem(0xB8000)[c * 2 + 1] = uint8_t(c * 3);
            }
        }
        const Pc::Picture rgb = pc.Vga().MonitorPicture();
        const Pc::IndexedPicture indexed = pc.Vga().MonitorIndexed();
        ASSERT_EQ(indexed.width, rgb.width);
        ASSERT_EQ(indexed.height, rgb.height);
        ASSERT_EQ(indexed.index.size(), size_t(rgb.width) * size_t(rgb.height));
        std::vector<uint8_t> looked(rgb.rgb.size());
        for (size_t i = 0; i < indexed.index.size(); ++i)
            for (size_t k = 0; k < 3; ++k)
                looked[i * 3 + k] = indexed.palette[indexed.index[i] * 3 + k];
        EXPECT_TRUE(looked == rgb.rgb) << "mode " << int(mode);
    }
}

}  // namespace
}  // namespace ts
