// The chip-write logs as files: VGM 1.51 and DOSBox raw OPL version 2, byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "formats/dro_writer.h"
#include "formats/vgm_writer.h"
#include "tests/support/little_endian.h"
#include "tests/support/vgm_decode.h"

namespace ts {
namespace {

constexpr uint32_t kCpuHz = 33'000'000;

using testing_support::Decoded;
using testing_support::DecodeVgm;
using testing_support::U32;

TEST(VgmCapture, GivenWritesAtVirtualTimesThenEachLandsOnItsSampleAndTheHeaderDescribesTheFile) {
    VgmWriter vgm(kCpuHz);
    vgm.OplWrite(0, 0x01, 0x20);
    vgm.OplWrite(100, 0xBD, 0x00);                 // sample 0 still
    vgm.OplWrite(kCpuHz / 2, 0xA0, 0x57);          // 0.5 s: sample 22,050
    vgm.OplWrite(Cycles(kCpuHz) * 3, 0xB0, 0x31);  // 3 s: sample 132,300, across several waits
    // 1/3 s steps: 14,700 samples each exactly; the fractions never add up to drift.
    for (int i = 1; i <= 30; ++i)
        vgm.OplWrite(Cycles(kCpuHz) * 3 + Cycles(kCpuHz) * i / 3, 0x40, 0);
    const auto bytes = vgm.Bytes(Cycles(kCpuHz) * 20);

    ASSERT_GE(bytes.size(), 0x80u);
    EXPECT_EQ(std::memcmp(bytes.data(), "Vgm ", 4), 0);
    EXPECT_EQ(U32(bytes, 0x04), bytes.size() - 4);
    EXPECT_EQ(U32(bytes, 0x08), 0x151u);
    EXPECT_EQ(U32(bytes, 0x18), 20u * 44'100);
    EXPECT_EQ(U32(bytes, 0x1C), 0u);  // no loop point was set
    EXPECT_EQ(U32(bytes, 0x34), 0x4Cu);
    EXPECT_EQ(U32(bytes, 0x50), 3'579'545u);
    EXPECT_EQ(U32(bytes, 0x5C), 0u);  // no OPL3: AdPlug would ignore the YM3812 writes
    // The data ends with 66h, where the GD3 tag starts.
    const size_t gd3 = 0x14 + U32(bytes, 0x14);
    ASSERT_LT(gd3, bytes.size());
    EXPECT_EQ(bytes[gd3 - 1], 0x66);
    EXPECT_EQ(std::string(bytes.begin() + long(gd3), bytes.begin() + long(gd3) + 4), "Gd3 ");

    const Decoded d = DecodeVgm(bytes);
    ASSERT_EQ(d.writes.size(), 34u);
    EXPECT_EQ(d.writes[0], std::make_tuple(0ull, uint8_t(0x01), uint8_t(0x20)));
    EXPECT_EQ(std::get<0>(d.writes[1]), 0u);
    EXPECT_EQ(std::get<0>(d.writes[2]), 22'050u);
    EXPECT_EQ(std::get<0>(d.writes[3]), 132'300u);
    for (int i = 1; i <= 30; ++i)
        EXPECT_EQ(std::get<0>(d.writes[size_t(3 + i)]), 132'300u + 14'700u * unsigned(i));
    EXPECT_EQ(d.end, 20u * 44'100);
}

TEST(VgmCapture, GivenALoopMarkThenTheLoopStartsThereAndRunsToTheEnd) {
    VgmWriter vgm(kCpuHz);
    vgm.OplWrite(0, 0xB0, 0x20);
    vgm.MarkLoop(Cycles(kCpuHz) * 2);
    vgm.MarkLoop(Cycles(kCpuHz) * 3);  // only the first mark counts
    vgm.OplWrite(Cycles(kCpuHz) * 2, 0xB0, 0x00);
    const auto bytes = vgm.Bytes(Cycles(kCpuHz) * 5);
    const Decoded d = DecodeVgm(bytes);
    ASSERT_TRUE(d.loopSample.has_value());
    EXPECT_EQ(*d.loopSample, 2u * 44'100);
    EXPECT_EQ(U32(bytes, 0x20), 3u * 44'100);  // loop samples: from the mark to the end
    // The loop point stands before the write made at its own time.
    EXPECT_EQ(bytes[0x1C + U32(bytes, 0x1C)], 0x5A);
}

TEST(DroCapture, GivenWritesThenTheFileHasTheV2HeaderTheCodeTableAndMillisecondDelays) {
    DroWriter dro(kCpuHz);
    dro.OplWrite(0, 0x20, 0x01);
    dro.OplWrite(kCpuHz / 1000 * 5, 0xA0, 0x44);   // 5 ms
    dro.OplWrite(Cycles(kCpuHz) * 2, 0x20, 0x02);  // 2 s: a long delay and a short one
    dro.OplWrite(Cycles(kCpuHz) * 2, 0x26, 0x77);  // no such register on an OPL2: left out
    const auto b = dro.Bytes(Cycles(kCpuHz) * 2 + kCpuHz / 100);

    ASSERT_GE(b.size(), 26u);
    EXPECT_EQ(std::memcmp(b.data(), "DBRAWOPL", 8), 0);
    EXPECT_EQ(b[8] | b[9] << 8, 2);
    EXPECT_EQ(b[10] | b[11] << 8, 0);
    EXPECT_EQ(U32(b, 16), 2010u);  // length in ms
    EXPECT_EQ(b[20], 0);           // OPL2
    EXPECT_EQ(b[21], 0);
    EXPECT_EQ(b[22], 0);
    const uint8_t shortDelay = b[23];
    const uint8_t longDelay = b[24];
    ASSERT_EQ(b[25], 2);  // two registers in the code table
    EXPECT_EQ(b[26], 0x20);
    EXPECT_EQ(b[27], 0xA0);
    const std::vector<uint8_t> pairs(b.begin() + 28, b.end());
    const std::vector<uint8_t> expected = {
        0,          0x01,  // 20h
        shortDelay, 4,     // 5 ms
        1,          0x44,  // A0h
        longDelay,  6,     // 7 x 256 = 1,792 ms
        shortDelay, 202,   // 203 ms: 2,000 in all
        0,          0x02,  // 20h
        shortDelay, 9,     // to the end at 2,010 ms
    };
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(U32(b, 12), expected.size() / 2);
}

}  // namespace
}  // namespace ts
