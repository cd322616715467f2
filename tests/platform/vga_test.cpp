// The VGA: the retrace, the DAC ports, the monitor's picture and what changed in it.
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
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

TEST(MonitorChange, AFirstLookSeesTheWholePictureAndALookWithNothingDoneSeesNoChange) {
    Pc pc(FixedMachine());
    const auto first = pc.Vga().MonitorChangeSince(0);
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.bottom, 400);  // the text screen at power-on
    const auto again = pc.Vga().MonitorChangeSince(first.generation);
    EXPECT_EQ(again.generation, first.generation);
    EXPECT_FALSE(again.Changed());
}

struct MonitorChangeCase {
    const char* what;
    std::function<void(Pc&)> act;
    int top, bottom;  // rows of the picture reported changed; equal: none
};

class MonitorChangeAfter : public ::testing::TestWithParam<MonitorChangeCase> {};

TEST_P(MonitorChangeAfter, ReportsTheRowsThatChanged) {
    Pc pc(FixedMachine());
    pc.Bios().SetMode(kModeGraphics);
    pc.VideoMemory()[320 * 10] = 7;
    const uint64_t seen = pc.Vga().MonitorChangeSince(0).generation;
    Pc::Picture picture = pc.Vga().MonitorPicture();
    GetParam().act(pc);
    const auto change = pc.Vga().MonitorChangeSince(seen);
    EXPECT_EQ(change.top, GetParam().top);
    EXPECT_EQ(change.bottom, GetParam().bottom);
    EXPECT_EQ(change.generation, change.Changed() ? seen + 1 : seen);
    // Bringing only the reported rows up to date gives what the monitor shows.
    pc.Vga().MonitorRows(picture, change.top, change.bottom);
    const Pc::Picture now = pc.Vga().MonitorPicture();
    EXPECT_EQ(picture.width, now.width);
    EXPECT_EQ(picture.height, now.height);
    EXPECT_TRUE(picture.rgb == now.rgb) << "the rows brought up to date differ";
}

INSTANTIATE_TEST_SUITE_P(
    Vga, MonitorChangeAfter,
    ::testing::Values(
        MonitorChangeCase{"one pixel", [](Pc& pc) { pc.VideoMemory()[320 * 57 + 3] = 9; }, 57, 58},
        MonitorChangeCase{"pixels on two rows",
                          [](Pc& pc) {
                              pc.VideoMemory()[320 * 20] = 1;
                              pc.VideoMemory()[320 * 199 + 319] = 1;
                          },
                          20, 200},
        MonitorChangeCase{"the same value written again",
                          [](Pc& pc) { pc.VideoMemory()[320 * 10] = 7; }, 0, 0},
        MonitorChangeCase{"video memory past the picture",
                          [](Pc& pc) { pc.VideoMemory()[64'000] = 1; }, 0, 0},
        MonitorChangeCase{"the text buffer, not displayed in mode 13h",
                          [](Pc& pc) { pc.TextMemory()[0] = 'x'; }, 0, 0},
        MonitorChangeCase{"a DAC entry",
                          [](Pc& pc) {
                              pc.Out8(0x3C8, 200);
                              for (int i = 0; i < 3; ++i) pc.Out8(0x3C9, 63);
                          },
                          0, 200},
        MonitorChangeCase{"a mode set", [](Pc& pc) { pc.Bios().SetMode(kModeText); }, 0, 400},
        MonitorChangeCase{"a mode set to the same mode, on a cleared screen",
                          [](Pc& pc) { pc.Bios().SetMode(kModeGraphics); }, 10, 11}),
    [](const auto& param) {
        std::string name;
        for (const char* c = param.param.what; *c; ++c)
            if (std::isalnum(uint8_t(*c))) name.push_back(*c);
        return name;
    });

TEST(MonitorChange, ATextCellReportsTheSixteenLinesOfItsRow) {
    Pc pc(FixedMachine());
    const uint64_t seen = pc.Vga().MonitorChangeSince(0).generation;
    pc.Bios().SetCursor(3, 0);
    pc.Bios().WriteCharAttr('x', 0x07, 1);
    const auto change = pc.Vga().MonitorChangeSince(seen);
    EXPECT_EQ(change.top, 3 * 16);
    EXPECT_EQ(change.bottom, 4 * 16);
}

TEST(MonitorChange, ACallerSeveralChangesBehindSeesTheirUnionAndOneFarBehindTheWholePicture) {
    Pc pc(FixedMachine());
    pc.Bios().SetMode(kModeGraphics);
    const uint64_t early = pc.Vga().MonitorChangeSince(0).generation;
    pc.VideoMemory()[320 * 30] = 1;
    const uint64_t middle = pc.Vga().MonitorChangeSince(early).generation;  // another caller looks
    pc.VideoMemory()[320 * 90] = 1;
    const auto behind = pc.Vga().MonitorChangeSince(early);
    EXPECT_EQ(behind.top, 30);
    EXPECT_EQ(behind.bottom, 91);
    const auto recent = pc.Vga().MonitorChangeSince(middle);
    EXPECT_EQ(recent.top, 90);
    EXPECT_EQ(recent.bottom, 91);
    for (int i = 0; i < 40; ++i) {
        pc.VideoMemory()[320 * 100] = uint8_t(i + 2);
        pc.Vga().MonitorChangeSince(recent.generation);
    }
    const auto farBehind = pc.Vga().MonitorChangeSince(early);
    EXPECT_EQ(farBehind.top, 0);
    EXPECT_EQ(farBehind.bottom, 200);
}

}  // namespace
}  // namespace ts
