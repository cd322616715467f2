// The display's fast paths against plain references: the vector picture blit against a pixel by
// pixel walk, the one-copy full-width transfer against row by row copies, and sprites stored again
// from the pixels an earlier draw wrote against decoding their runs afresh. Every byte of memory
// and every cycle charged must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "display/display.h"
#include "display/private/surface.h"
#include "shell/shell.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

Pc::Options Machine() {
    return testing_support::TestMachine(testing_support::kMidnight);
}

std::vector<uint8_t> Memory(Pc& pc) {
    return {pc.Mem(0), pc.Mem(0) + kMemorySize};
}

// Bytes that are transparent with probability `clear` (out of 256), random otherwise.
void Scatter(std::span<uint8_t> bytes, std::mt19937& rng, int clear) {
    for (auto& b : bytes) {
        const uint32_t r = uint32_t(rng());
        b = int(r & 0xFF) < clear ? kTransparentColour : uint8_t(r >> 8);
    }
}

// The transparent blit as the machine does it: each pixel of the clipped rectangle read through
// its 16-bit source offset, written unless it is 255; 8 cycles a pixel drawn after the setup.
FarPtr ReferencePicture(Show& show, FarPtr source, bool mirrored) {
    const BlitRect r = show.display.blitRect;
    const int w = r.width, h = r.height;
    if (w < 1 || h < 1) return source;
    const int firstRow = std::max<int>(r.y, 0), endRow = std::min(r.y + h, kScreenHeight);
    const int firstColumn = std::max<int>(r.x, 0), endColumn = std::min(r.x + w, kScreenWidth);
    if (firstRow >= endRow || firstColumn >= endColumn) return source;
    const Surface src = SourceSegment(show, source.segment);
    const Surface dst = BackBufferFrame(show);
    for (int row = firstRow; row < endRow; ++row) {
        for (int column = firstColumn; column < endColumn; ++column) {
            const int c = mirrored ? w - 1 - (column - r.x) : column - r.x;
            const uint8_t v = ReadByte(src, uint16_t(source.offset + (row - r.y) * w + c));
            if (v != kTransparentColour) dst.bytes[row * kScreenWidth + column] = v;
        }
    }
    show.pc.Spend(cost::kDrawSetup +
                  Cycles(endRow - firstRow) * Cycles(endColumn - firstColumn) * 8);
    return {uint16_t(source.offset + (endRow - r.y) * w), source.segment};
}

class FastPathTest : public ::testing::Test {
  protected:
    Pc pcA{Machine()};
    Show showA{pcA};
    Pc pcB{Machine()};
    Show showB{pcB};
    std::mt19937 rng{20261222};

    int Uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }

    // The same random back buffer and video memory in both machines.
    void SameFrames() {
        Scatter(showA.backBuffer.Bytes(), rng, 16);
        std::ranges::copy(showA.backBuffer.Bytes(), showB.backBuffer.Bytes().begin());
        Scatter(pcA.VideoMemory(), rng, 0);
        std::ranges::copy(pcA.VideoMemory(), pcB.VideoMemory().begin());
    }

    void ExpectSameMachines(const char* what, int item) {
        ASSERT_EQ(pcA.Now(), pcB.Now()) << what << " " << item;
        ASSERT_TRUE(Memory(pcA) == Memory(pcB)) << what << " " << item;
    }
};

TEST_F(FastPathTest, GivenRandomRectanglesWhenAPictureIsBlittedThenEveryPixelAndCycleMatchTheWalk) {
    for (int item = 0; item < 800; ++item) {
        SameFrames();
        // Pictures from dense to sparse, placed anywhere in the segment so that some wrap.
        Scatter(showA.pictureSegment.Bytes(), rng, item % 3 == 0 ? 0 : Uniform(1, 255));
        std::ranges::copy(showA.pictureSegment.Bytes(), showB.pictureSegment.Bytes().begin());
        const bool mirrored = item % 2 == 1;
        BlitRect rect;
        if (item % 10 == 0) {
            rect = {320, 200, 0, 0};
        } else {
            rect = {int16_t(Uniform(-2, 340)), int16_t(Uniform(-2, 210)),
                    int16_t(Uniform(-360, 340)), int16_t(Uniform(-220, 210))};
        }
        const FarPtr source = showA.pictureSegment.Far(uint16_t(Uniform(0, 65'535)));
        showA.display.blitRect = rect;
        showB.display.blitRect = rect;
        const FarPtr fast =
            mirrored ? DrawPictureMirrored(showA, source) : DrawPicture(showA, source);
        const FarPtr plain = ReferencePicture(showB, source, mirrored);
        EXPECT_EQ(fast, plain) << item;
        ExpectSameMachines("picture", item);
    }
}

TEST_F(FastPathTest, GivenRectanglesOfAnyWidthWhenPresentedThenVideoMemoryMatchesRowByRowCopies) {
    for (int item = 0; item < 600; ++item) {
        SameFrames();
        const int16_t width = item % 2 == 0 ? int16_t(kScreenWidth) : int16_t(Uniform(0, 330));
        const BlitRect rect{width, int16_t(Uniform(1, 210)), int16_t(Uniform(-40, 330)),
                            int16_t(Uniform(-40, 230))};
        showA.display.blitRect = rect;
        PresentRect(showA, kVideoSegment);
        // Row by row, each row wrapping at 64 KB, 8 cycles a byte into video memory.
        const Surface video = DestinationSegment(showB, kVideoSegment);
        const Surface back = SourceSegment(showB, showB.backBuffer.Segment());
        uint16_t o = PixelOffset(rect.x, rect.y);
        for (int row = 0; row < rect.height; ++row) {
            for (int i = 0; i < rect.width; ++i) {
                WriteByte(video, uint16_t(o + i), ReadByte(back, uint16_t(o + i)));
            }
            o = uint16_t(o + kScreenWidth);
        }
        pcB.Spend(cost::kDrawSetup + Cycles(rect.width) * Cycles(rect.height) * cost::kVideoByte);
        ExpectSameMachines("present", item);
    }
}

// A random sprite: rows of Skip, Literal and Fill runs; with `broken`, runs that overshoot their
// row and, now and then, a run of an unknown kind.
std::vector<uint8_t> RandomSprite(std::mt19937& rng, int width, int height, bool broken) {
    auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(rng);
    };
    std::vector<uint8_t> data{uint8_t(width), uint8_t(height)};
    for (int row = 0; row < height; ++row) {
        for (int s = 0; s < width;) {
            const int kind = broken && uniform(0, 200) == 0 ? 3 : uniform(0, 2);
            const int room = width - s;
            const int length = broken ? uniform(1, 40) : uniform(1, std::min(room, 30));
            data.push_back(uint8_t(kind));
            data.push_back(uint8_t(length));
            if (kind == 1) {
                for (int i = 0; i < length; ++i) data.push_back(uint8_t(uniform(0, 255)));
            }
            if (kind == 2) data.push_back(uint8_t(uniform(0, 255)));
            s += length;
        }
    }
    return data;
}

using SpriteDraw = void (*)(Show&, int16_t, int16_t, FarPtr);
constexpr SpriteDraw kSpriteDraws[] = {DrawSprite, DrawSpriteMirrored, DrawSpriteClipped,
                                       DrawSpriteMirroredClipped};

TEST_F(FastPathTest, GivenSpritesDrawnAgainThenTheStoredPixelsMatchAFreshDecode) {
    for (int item = 0; item < 300; ++item) {
        const int width = Uniform(0, 120), height = Uniform(0, 80);
        const auto sprite = RandomSprite(rng, width, height, item % 4 == 3);
        const auto segment = showA.animationSegment.Bytes();
        // Mostly well inside the segment; now and then running off its end.
        const uint32_t at =
            item % 8 == 7
                ? uint32_t(segment.size() - std::min<size_t>(sprite.size() / 2, segment.size()))
                : uint32_t(Uniform(0, 2'000));
        Scatter(segment, rng, 0);
        for (size_t i = 0; i < sprite.size() && at + i < segment.size(); ++i)
            segment[at + i] = sprite[i];
        std::ranges::copy(segment, showB.animationSegment.Bytes().begin());
        const SpriteDraw draw = kSpriteDraws[item % 4];
        const bool clipped = item % 4 >= 2;
        int16_t x = int16_t(Uniform(clipped ? -130 : 0, clipped ? 330 : 320 - width));
        int16_t y = int16_t(Uniform(clipped ? -90 : 0, clipped ? 210 : std::max(0, 200 - height)));
        const FarPtr source = showA.animationSegment.Far(uint16_t(at));
        // The same draw several times over changing frames; between some of them a byte of the
        // sprite or the place changes, which a stored draw must notice.
        for (int pass = 0; pass < 4; ++pass) {
            SameFrames();
            if (pass == 2 && sprite.size() > 2) {
                const uint32_t i = at + uint32_t(Uniform(2, int(sprite.size()) - 1));
                if (i < segment.size()) {
                    segment[i] = uint8_t(segment[i] + 1);
                    showB.animationSegment.Bytes()[i] = segment[i];
                }
            }
            if (pass == 3) x = int16_t(x + 1);
            draw(showA, x, y, source);
            showB.spritePatches.TurnOff();  // nothing stored: the runs are decoded
            draw(showB, x, y, source);
            ExpectSameMachines("sprite", item * 4 + pass);
        }
    }
}

TEST_F(FastPathTest, GivenTheTitleShowWhenFramesAreComposedThenEachMatchesAFreshlyDecodedFrame) {
    for (Show* show : {&showA, &showB}) {
        RunStartupStages(*show, StartupStage::kVoiceDriver, StartupStage::kRandomSeed);
        RunStartupStage(*show, StartupStage::kFullPalette);
    }
    for (int frame = 0; frame < 12; ++frame) {
        ComposeFrame(showA);
        showB.spritePatches.TurnOff();
        ComposeFrame(showB);
        ExpectSameMachines("frame", frame);
    }
}

}  // namespace
}  // namespace ts
