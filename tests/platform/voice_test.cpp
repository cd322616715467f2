// The CT-VOICE replacement: the six calls the show makes and the status-word contract.
#include <gtest/gtest.h>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

constexpr FarPtr kStatus{0x0000, 0x3000};
constexpr FarPtr kData{0x0100, 0x3000};

// A sound-data block of `samples` 8-bit samples at 8,000 Hz, then a terminator.
void PutVoiceData(Pc& pc, uint32_t samples) {
    uint32_t at = kData.Linear();
    const uint32_t length = samples + 2;
    const uint8_t header[] = {1, uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), 131,
                              0};  // time constant 256 - 1,000,000 / 8,000
    for (uint8_t b : header) *pc.Mem(at++) = b;
    for (uint32_t i = 0; i < samples; ++i) *pc.Mem(at++) = uint8_t(i);
    *pc.Mem(at) = 0;
}

TEST(VoiceDriver, StatusIsNonzeroExactlyWhileOutputPlays) {
    Pc pc(testing_support::TestMachine());
    PutVoiceData(pc, 4000);  // half a second
    pc.Voice().Call(3);
    pc.Voice().Call(5, 0, kStatus);
    pc.Voice().Call(4, 1);
    EXPECT_EQ(pc.PeekWord(kStatus), 0);
    pc.Voice().Call(6, 0, kData);
    EXPECT_NE(pc.PeekWord(kStatus), 0);
    pc.Spend(pc.CyclesFor(0.49));
    EXPECT_NE(pc.PeekWord(kStatus), 0);
    pc.Spend(pc.CyclesFor(0.02));
    EXPECT_EQ(pc.PeekWord(kStatus), 0);
    ASSERT_EQ(pc.Voice().history.size(), 1u);
    EXPECT_EQ(pc.Voice().history[0].blocks.at(0).rate, 8000u);
    EXPECT_EQ(pc.Voice().history[0].blocks.at(0).samples.size(), 4000u);
}

TEST(VoiceDriver, StopAndTerminateEndOutputAtOnce) {
    for (uint16_t function : {uint16_t(8), uint16_t(9)}) {
        Pc pc(testing_support::TestMachine());
        PutVoiceData(pc, 8000);
        pc.Voice().Call(3);
        pc.Voice().Call(5, 0, kStatus);
        pc.Voice().Call(6, 0, kData);
        pc.Spend(pc.CyclesFor(0.1));
        pc.Voice().Call(function);
        EXPECT_EQ(pc.PeekWord(kStatus), 0) << "function " << function;
        EXPECT_FALSE(pc.Voice().playing);
    }
}

TEST(VoiceDriver, OutputBeforeInitialisationStartsNothing) {
    Pc pc(testing_support::TestMachine());
    PutVoiceData(pc, 100);
    pc.Voice().Call(5, 0, kStatus);
    pc.Voice().Call(6, 0, kData);
    EXPECT_EQ(pc.PeekWord(kStatus), 0);
    EXPECT_FALSE(pc.Voice().playing);
}

TEST(VoiceDriver, DataWithoutSoundBlocksEndsAtOnce) {
    Pc pc(testing_support::TestMachine());
    *pc.Mem(kData.Linear()) = 0;  // a terminator only
    pc.Voice().Call(3);
    pc.Voice().Call(5, 0, kStatus);
    pc.Voice().Call(6, 0, kData);
    pc.Spend(10);
    EXPECT_EQ(pc.PeekWord(kStatus), 0);
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

TEST(VoiceDriver, SilenceBlocksKeepTimeWithoutTakingMemory) {
    Pc pc(testing_support::TestMachine());
    // 4,096 blocks of 65,536 samples of silence at 8 kHz: 9.3 hours of output in 28 KB.
    uint32_t at = kData.Linear();
    for (int i = 0; i < 4096; ++i) {
        const uint8_t block[] = {3, 3, 0, 0, 0xFF, 0xFF, 131};
        for (uint8_t b : block) *pc.Mem(at++) = b;
    }
    *pc.Mem(at) = 0;
    pc.Voice().Call(3);
    pc.Voice().Call(5, 0, kStatus);
    pc.Voice().Call(6, 0, kData);
    ASSERT_TRUE(pc.Voice().playing);
    const auto& playback = *pc.Voice().playing;
    ASSERT_EQ(playback.blocks.size(), 4096u);
    EXPECT_TRUE(playback.blocks[0].samples.empty());
    EXPECT_EQ(playback.blocks[0].Length(), 65'536u);
    EXPECT_EQ(playback.end - playback.start, pc.CyclesFor(4096.0 * 65536 / 8000));
    EXPECT_NE(pc.PeekWord(kStatus), 0);
}

}  // namespace
}  // namespace ts
