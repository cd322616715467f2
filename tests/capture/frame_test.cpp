// The frames of a run: which rows of the monitor's picture changed since the frame before, the
// picture brought up to date from them alone, and the rows as the frame before showed them.
#include "capture/frame.h"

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

// Rows [top, bottom) of two pictures of the same size are the same.
bool SameRows(const Picture& a, const Picture& b, int top, int bottom) {
    const size_t line = size_t(a.width) * 3;
    return a.width == b.width && a.height == b.height &&
           std::equal(a.rgb.begin() + std::ptrdiff_t(size_t(top) * line),
                      a.rgb.begin() + std::ptrdiff_t(size_t(bottom) * line),
                      b.rgb.begin() + std::ptrdiff_t(size_t(top) * line));
}

TEST(Frames, GivenTheFirstFrameThenEveryRowChangedAndThenNoneWhileNothingIsDone) {
    Pc pc(FixedMachine());
    FrameMaker frames(pc.Vga());
    const Frame first = frames.Take();
    EXPECT_EQ(first.top, 0);
    EXPECT_EQ(first.bottom, 400);  // the text screen at power-on
    EXPECT_TRUE(first.picture.rgb == pc.Vga().MonitorPicture().rgb);
    EXPECT_EQ(first.indexed, nullptr);
    EXPECT_FALSE(frames.Take().Changed());
}

struct FrameCase {
    const char* what;
    std::function<void(Pc&)> act;
    int top, bottom;  // rows of the picture reported changed; equal: none
};

class FrameAfter : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameAfter, GivesTheRowsThatChangedAndThePictureTheMonitorShows) {
    Pc pc(FixedMachine());
    pc.Bios().SetMode(kModeGraphics);
    pc.VideoMemory()[320 * 10] = 7;
    FrameMaker frames(pc.Vga());
    frames.Take();
    const Picture was = pc.Vga().MonitorPicture();
    GetParam().act(pc);
    const Frame frame = frames.Take();
    EXPECT_EQ(frame.top, GetParam().top);
    EXPECT_EQ(frame.bottom, GetParam().bottom);
    // The picture, brought up to date from those rows alone, is what the monitor shows.
    const Picture now = pc.Vga().MonitorPicture();
    EXPECT_EQ(frame.picture.width, now.width);
    EXPECT_EQ(frame.picture.height, now.height);
    EXPECT_TRUE(frame.picture.rgb == now.rgb) << "the rows brought up to date differ";
    // The changed rows as the frame before showed them, for a picture of the same size.
    if (now.height == was.height) {
        EXPECT_TRUE(SameRows(frame.before, was, frame.top, frame.bottom));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, FrameAfter,
    ::testing::Values(FrameCase{"one pixel", [](Pc& pc) { pc.VideoMemory()[320 * 57 + 3] = 9; }, 57,
                                58},
                      FrameCase{"pixels on two rows",
                                [](Pc& pc) {
                                    pc.VideoMemory()[320 * 20] = 1;
                                    pc.VideoMemory()[320 * 199 + 319] = 1;
                                },
                                20, 200},
                      FrameCase{"the same value written again",
                                [](Pc& pc) { pc.VideoMemory()[320 * 10] = 7; }, 0, 0},
                      FrameCase{"video memory past the picture",
                                [](Pc& pc) { pc.VideoMemory()[64'000] = 1; }, 0, 0},
                      FrameCase{"the text buffer, not displayed in mode 13h",
                                [](Pc& pc) { pc.TextMemory()[0] = 'x'; }, 0, 0},
                      FrameCase{"a DAC entry",
                                [](Pc& pc) {
                                    pc.Out8(0x3C8, 200);
                                    for (int i = 0; i < 3; ++i) pc.Out8(0x3C9, 63);
                                },
                                0, 200},
                      FrameCase{"a mode set", [](Pc& pc) { pc.Bios().SetMode(kModeText); }, 0, 400},
                      FrameCase{"a mode set to the same mode, on a cleared screen",
                                [](Pc& pc) { pc.Bios().SetMode(kModeGraphics); }, 10, 11}),
    [](const auto& param) {
        std::string name;
        for (const char* c = param.param.what; *c; ++c)
            if (std::isalnum(uint8_t(*c))) name.push_back(*c);
        return name;
    });

TEST(Frames, GivenATextCellThenTheSixteenLinesOfItsRowChanged) {
    Pc pc(FixedMachine());
    FrameMaker frames(pc.Vga());
    frames.Take();
    pc.Bios().SetCursor(3, 0);
    pc.Bios().WriteCharAttr('x', 0x07, 1);
    const Frame frame = frames.Take();
    EXPECT_EQ(frame.top, 3 * 16);
    EXPECT_EQ(frame.bottom, 4 * 16);
    EXPECT_TRUE(frame.picture.rgb == pc.Vga().MonitorPicture().rgb);
}

// A picture taken between two frames (at a chosen virtual time) does not lose a change for the
// next frame: its rows are those of every change since the frame before, the rows between them
// included, and `before` holds what that frame showed in all of them.
TEST(Frames, GivenAPictureTakenBetweenFramesThenTheNextFrameHasEveryChangeSinceTheOneBefore) {
    Pc pc(FixedMachine());
    pc.Bios().SetMode(kModeGraphics);
    FrameMaker frames(pc.Vga());
    frames.Take();
    pc.VideoMemory()[320 * 5] = 3;
    const Picture shown = pc.Vga().MonitorPicture();  // what the first frame's change shows
    frames.Take();
    pc.VideoMemory()[320 * 100] = 4;
    EXPECT_TRUE(frames.Now().rgb == pc.Vga().MonitorPicture().rgb);
    pc.VideoMemory()[320 * 40] = 5;
    pc.VideoMemory()[320 * 5] = 6;
    const Frame frame = frames.Take();
    EXPECT_EQ(frame.top, 5);
    EXPECT_EQ(frame.bottom, 101);
    EXPECT_TRUE(frame.picture.rgb == pc.Vga().MonitorPicture().rgb);
    EXPECT_TRUE(SameRows(frame.before, shown, 5, 101));
    EXPECT_FALSE(frames.Take().Changed());
}

TEST(Frames, GivenIndicesAskedForThenEachFrameCarriesTheIndexedPicture) {
    Pc pc(FixedMachine());
    pc.Bios().SetMode(kModeGraphics);
    pc.VideoMemory()[321] = 42;
    FrameMaker frames(pc.Vga());
    frames.KeepIndexed();
    const Frame frame = frames.Take();
    ASSERT_NE(frame.indexed, nullptr);
    const IndexedPicture indexed = pc.Vga().MonitorIndexed();
    EXPECT_EQ(frame.indexed->index, indexed.index);
    EXPECT_EQ(frame.indexed->palette, indexed.palette);
}

}  // namespace
}  // namespace ts
