// The sprite patch cache against the decode it stands in for: the same pictures and the same
// cycles charged, draw after draw, with the cache on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "display_fixture.h"
#include "shell/shell.h"

namespace ts {
namespace {

using testing_support::TestOptions;

using Draw = void (*)(Show&, int16_t, int16_t, FarPtr);
struct DrawKind {
    const char* name;
    Draw draw;
};
constexpr DrawKind kDraws[] = {{"plain", DrawSprite},
                               {"mirrored", DrawSpriteMirrored},
                               {"clipped", DrawSpriteClipped},
                               {"mirrored clipped", DrawSpriteMirroredClipped}};

// Two machines alike but for the cache: on in `cached`, off in `decoded`.
struct CachePair {
    CachePair() {
        decoded.spritePatches.TurnOff();
        // A back buffer that is not one colour, so that a pixel under a Skip run shows.
        for (Show* s : {&cached, &decoded}) {
            auto frame = s->backBuffer.Bytes();
            for (size_t i = 0; i < 64'000; ++i) frame[i] = uint8_t(i * 7 + i / 320);
        }
    }
    void Expect(const std::string& what) {
        const auto a = cached.backBuffer.Bytes(), b = decoded.backBuffer.Bytes();
        ASSERT_TRUE(std::equal(a.begin(), a.end(), b.begin())) << what << ": the pictures differ";
        ASSERT_EQ(pcCached.Now(), pcDecoded.Now()) << what << ": the cycles charged differ";
    }
    Pc pcCached{TestOptions()};
    Pc pcDecoded{TestOptions()};
    Show cached{pcCached};
    Show decoded{pcDecoded};
};

TEST(SpritePatchCache, GivenTheWholeAnimationDrawnOverAndOverThenTheCacheChangesNoPixelOrCycle) {
    CachePair pair;
    // The show's place; the right edge, where unclipped rows run on into the next line; the left
    // and top edges, clipped; the bottom, where the frame does not fit and is decoded.
    const int16_t places[][2] = {{kAnimationX, kAnimationY}, {280, 20}, {-40, -30}, {200, 150}};
    for (int round = 0; round < 3; ++round) {
        for (const auto& place : places) {
            for (const DrawKind& kind : kDraws) {
                for (int frame = 0; frame < 4; ++frame) {
                    for (Show* s : {&pair.cached, &pair.decoded}) {
                        kind.draw(*s, place[0], place[1],
                                  s->animationSegment.Far(kFrameOffsets[frame]));
                    }
                    pair.Expect(std::string(kind.name) + " frame " + std::to_string(frame + 1) +
                                " at " + std::to_string(place[0]) + "," + std::to_string(place[1]) +
                                ", round " + std::to_string(round));
                }
            }
        }
    }
    EXPECT_GT(pair.cached.spritePatches.Hits(), 0u) << "the cache never drew";
    EXPECT_EQ(pair.decoded.spritePatches.Hits(), 0u);
}

TEST(SpritePatchCache, GivenTheShowsFramesComposedThenEachMatchesTheDecodedOne) {
    CachePair pair;
    for (Show* s : {&pair.cached, &pair.decoded}) {
        RunStartupStages(*s, StartupStage::kVoiceDriver, StartupStage::kRandomSeed);
        RunStartupStage(*s, StartupStage::kFullPalette);
    }
    for (int frame = 0; frame < 12; ++frame) {
        ComposeFrame(pair.cached);
        ComposeFrame(pair.decoded);
        pair.Expect("composed frame " + std::to_string(frame));
    }
    EXPECT_EQ(pair.cached.spritePatches.Hits(), 8u);  // each frame is recorded once
}

// A sprite read from the back buffer it is drawn on changes under its own draw: from its 13th
// row on, each row is written over runs not yet read. It is never stored.
TEST(SpritePatchCache, GivenASpriteInTheFrameItIsDrawnOnThenItIsDecodedEachTime) {
    CachePair pair;
    for (int round = 0; round < 3; ++round) {
        for (Show* s : {&pair.cached, &pair.decoded}) {
            const auto frame = s->animationSegment.Bytes().subspan(kFrameOffsets[0], 7'173);
            std::ranges::copy(frame, s->backBuffer.Bytes().begin() + 320 * 100);
            DrawSprite(*s, 0, 90, s->backBuffer.Far(320 * 100));
        }
        pair.Expect("round " + std::to_string(round));
    }
    EXPECT_EQ(pair.cached.spritePatches.Hits(), 0u);
}

}  // namespace
}  // namespace ts
