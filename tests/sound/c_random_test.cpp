// The C library's generator that two of the emulators draw their noise from: the page's stand-in
// gives the native C library's numbers, and every chip starts it afresh, so that its noise is
// the same in a second run in one process.
#include "sound/private/c_random.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sound/opl_chip.h"

namespace ts {
namespace {

// A new process's generator, the one every chip starts from: its first number is the one every
// program on the GNU C library sees first.
TEST(AdditiveRandom, GivenTheSeedOfANewProcessThenItsFirstNumberIsTheCLibrarysFirst) {
    EXPECT_EQ(AdditiveRandom(kRunRandomSeed).Next(), 1'804'289'383);
    EXPECT_EQ(AdditiveRandom(1).Next(), 1'804'289'383);
    // Seed 0 is taken as 1.
    AdditiveRandom zero(0);
    AdditiveRandom one(1);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(zero.Next(), one.Next()) << i;
    // Seeding again starts the sequence again.
    AdditiveRandom again(1);
    for (int i = 0; i < 5; ++i) again.Next();
    again.Seed(1);
    EXPECT_EQ(again.Next(), 1'804'289'383);
}

#if defined(__GLIBC__)
// Against the C library itself, for seeds of either sign as a 32-bit word, far into the
// sequence (well past the 34 words of the state, many times round).
TEST(AdditiveRandom, GivenAnySeedThenItGivesTheSequenceOfTheNativeCLibrary) {
    for (uint32_t seed : {0u, 1u, 2u, 12'345u, 127'773u, 2'147'483'646u, 2'147'483'647u,
                          2'147'483'648u, 3'000'000'000u, 4'294'967'295u}) {
        AdditiveRandom ours(seed);
        std::srand(seed);
        for (int i = 0; i < 5'000; ++i) ASSERT_EQ(ours.Next(), std::rand()) << seed << " " << i;
    }
    std::srand(kRunRandomSeed);
}
#else
TEST(AdditiveRandom, GivenAnySeedThenItGivesTheSequenceOfTheNativeCLibrary) {
    GTEST_SKIP() << "the native C library is not the GNU C library: nothing to compare with";
}
#endif

// The rhythm section's hi-hat and snare, the noise-driven drums, sounding from the start.
void PlayNoiseDrums(OplChip& chip) {
    const uint8_t regs[][2] = {
        {0x31, 0x01}, {0x34, 0x01}, {0x51, 0x00}, {0x54, 0x00}, {0x71, 0xF0},
        {0x74, 0xF0}, {0x91, 0x00}, {0x94, 0x00}, {0xA7, 0x57}, {0xB7, 0x09},
        {0xA8, 0x57}, {0xB8, 0x09}, {0xBD, 0x29},  // rhythm mode, snare and hi-hat
    };
    for (const auto& r : regs) chip.OplWrite(0, r[0], r[1]);
}

std::vector<int16_t> Noise(OplChip& chip) {
    PlayNoiseDrums(chip);
    chip.RenderTo(20'000);
    return {chip.Frames(), chip.Frames() + chip.FrameCount() * uint64_t(chip.Channels())};
}

// Whatever drew from the C library's generator before, a new chip makes the noise of the
// first: the noise the two cores draw from it is the same in a second run in one process.
TEST(OplChip, GivenTheCoresThatDrawFromTheCLibraryThenASecondChipMakesTheSameNoise) {
    for (OplCore core : {OplCore::kWoody, OplCore::kMame}) {
        std::vector<int16_t> first;
        {
            OplChip chip(33'000'000, core);
            first = Noise(chip);
        }
        for (int i = 0; i < 7; ++i) std::rand();
        OplChip second(33'000'000, core);
        EXPECT_EQ(Noise(second), first) << int(core);
        // The drums do depend on the generator: drawn from elsewhere in it, they sound otherwise.
        OplChip reseeded(33'000'000, core);
        std::srand(12'345);
        EXPECT_NE(Noise(reseeded), first) << int(core);
        std::srand(kRunRandomSeed);
    }
}

}  // namespace
}  // namespace ts
