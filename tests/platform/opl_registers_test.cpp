// The OPL2's register map: which indices exist, and the voices' keys as writes leave them.
#include "platform/opl_registers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ts {
namespace {

// Checks the arithmetic that packs and unpacks OPL2 register bytes, and the decoder that turns a
// stream of register writes into voices going down and up. The packing tests work on single values
// and keep no state. A KeyDecoder remembers earlier writes, so the order of the steps matters and
// each trace starts with a fresh one. Channels count from 0 and voices from 1.
TEST(OplRegisters, GivenEveryIndexThenOnlyTheOnesAnOpl2HasExist) {
    int count = 0;
    for (int r = 0; r < 256; ++r) count += opl::RegisterExists(uint8_t(r));
    // 5 + 90 + 27 + 1 = 123: the per-operator groups have 18 registers each and the per-channel
    // groups 9.
    EXPECT_EQ(count, 5 + 5 * 18 + 3 * 9 + 1);
    for (int r : {0x01, 0x08, 0x20, 0x35, 0x55, 0x75, 0x95, 0xA8, 0xB8, 0xBD, 0xC8, 0xF5})
        EXPECT_TRUE(opl::RegisterExists(uint8_t(r))) << r;
    // 26h and 27h fall in a gap between operator offsets, 36h lies past the last operator, and
    // A9h, B9h and C9h would belong to a tenth channel.
    for (int r : {0x00, 0x05, 0x26, 0x27, 0x36, 0xA9, 0xB9, 0xBE, 0xC9, 0xF6, 0xFF})
        EXPECT_FALSE(opl::RegisterExists(uint8_t(r))) << r;
}

TEST(OplRegisters, GivenAChannelsKeyRegisterThenItsFieldsComeApart) {
    // Note 60 as the show keys it: block 4, F-number 157h, key on.
    constexpr uint8_t b0 = 0x31;
    // 31h is 0011 0001 in binary: bit 5 is the key, bits 4-2 hold 100 for block 4, and bits 1-0
    // hold 01, the top of the F-number above the low byte 57h.
    EXPECT_TRUE(opl::KeyOn(b0));
    EXPECT_EQ(opl::Block(b0), 4);
    EXPECT_EQ(opl::FNumber(0x57, b0), 0x157);
    EXPECT_FALSE(opl::KeyOn(0x11));
    EXPECT_EQ(opl::ChannelOf(0xB8), 8);
    EXPECT_EQ(opl::ChannelOf(0xB9), -1);
    // The slot is the register's offset within its group, gaps included, not an operator number
    // from 0 to 17: 55h gives 15h.
    EXPECT_EQ(opl::SlotOf(0x55), 0x15);
}

TEST(OplRegisters, GivenAnOperatorsSettingsThenEachFieldReadsBackFromItsRegister) {
    const opl::OperatorSettings s{.tremolo = 1,
                                  .vibrato = 0,
                                  .sustaining = 1,
                                  .keyScaleRate = 0,
                                  .multiple = 0x9,
                                  .keyScaleLevel = 2,
                                  .totalLevel = 0x2B,
                                  .attackRate = 0xC,
                                  .decayRate = 0x5,
                                  .sustainLevel = 0x3,
                                  .releaseRate = 0xE,
                                  .waveform = 2};
    const opl::OperatorBytes b = opl::PackOperator(s);
    // The first byte is 80h for tremolo, 20h for sustaining and 9 for the multiple, A9h together;
    // the second is 2 in the top two bits with 2Bh below, ABh.
    EXPECT_EQ(b, (opl::OperatorBytes{0xA9, 0xAB, 0xC5, 0x3E, 0x02}));
    const struct {
        opl::Field field;
        uint8_t value;
        unsigned want;
    } reads[] = {
        {opl::field::kTremolo, b.tremoloVibrato, s.tremolo},
        {opl::field::kVibrato, b.tremoloVibrato, s.vibrato},
        {opl::field::kSustaining, b.tremoloVibrato, s.sustaining},
        {opl::field::kKeyScaleRate, b.tremoloVibrato, s.keyScaleRate},
        {opl::field::kMultiple, b.tremoloVibrato, s.multiple},
        {opl::field::kKeyScaleLevel, b.level, s.keyScaleLevel},
        {opl::field::kTotalLevel, b.level, s.totalLevel},
        {opl::field::kAttackRate, b.attackDecay, s.attackRate},
        {opl::field::kDecayRate, b.attackDecay, s.decayRate},
        {opl::field::kSustainLevel, b.sustainRelease, s.sustainLevel},
        {opl::field::kReleaseRate, b.sustainRelease, s.releaseRate},
        {opl::field::kWaveform, b.waveform, s.waveform},
    };
    for (const auto& r : reads) {
        EXPECT_EQ(r.field.Of(r.value), r.want) << int(r.field.low);
        // Inverting the byte flips the neighbouring bits too, so a field that let them in would
        // fail here. For the multiple, A9h becomes 56h, which reads 6 = 15 - 9.
        EXPECT_EQ(r.field.Of(uint8_t(~r.value)), r.field.Of(0xFF) - r.want) << int(r.field.low);
    }
}

TEST(OplRegisters, GivenAValueWiderThanItsFieldThenItReachesIntoTheBitsAbove) {
    // As the show writes an instrument's bytes: decay 20 (14h) sets a bit of the attack rate.
    EXPECT_EQ(opl::PackOperator({.attackRate = 0x2, .decayRate = 20}).attackDecay, 0x34);
    // Feedback sits one bit above the connection: 7 shifted left once is 0Eh, and the connection
    // makes it 0Fh.
    EXPECT_EQ(opl::PackFeedbackConnection(7, 1), 0x0F);
    EXPECT_EQ(opl::PackFeedbackConnection(0, 0xFF), 0xFF);  // a connection byte of 2, inverted
    EXPECT_EQ(opl::FnumHighBits(0x2157), 0x01);             // but B0h takes only bits 8-9
}

// The voices down after each write of a trace, as "v v v" (empty: none).
std::string DownAfter(opl::KeyDecoder& keys, uint8_t reg, uint8_t value) {
    keys.Write(reg, value);
    std::string s;
    for (int v = 1; v <= opl::kVoices; ++v)
        if (keys.Down(v)) s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
}

TEST(OplKeyDecoder, GivenWritesThenEachVoiceIsDownWhileItsKeyIs) {
    struct Step {
        uint8_t reg;
        uint8_t value;
        const char* down;
    };
    // Each case is one trace through one decoder. BDh's bits 4 to 0 key voices 7 to 11 in that
    // order while bit 5 is set, so 2Bh (bits 5, 3, 1 and 0) gives 8, 10 and 11.
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"melodic: B0h-B8h bit 5, the other bits no key",
         {{0xB0, 0x31, "1"}, {0xB8, 0x2C, "1 9"}, {0xB0, 0x11, "9"}, {0xA8, 0xFF, "9"}}},
        {"rhythm mode: the drums are BDh's bits, voices 7-11",
         {{0xBD, 0x20, ""}, {0xBD, 0x30, "7"}, {0xBD, 0x2B, "8 10 11"}, {0xBD, 0x24, "9"}}},
        {"rhythm mode: channels 6-8's key bits key no voice",
         {{0xBD, 0x20, ""}, {0xB6, 0x29, ""}, {0xB5, 0x29, "6"}}},
        {"drum bits without rhythm mode key nothing; rhythm mode on keys them",
         {{0xBD, 0x1F, ""}, {0xBD, 0x3F, "7 8 9 10 11"}, {0xBD, 0x1F, ""}}},
        {"rhythm mode off gives channels 6-8 back to their key bits",
         {{0xB7, 0x2A, "8"}, {0xBD, 0x20, ""}, {0xBD, 0x00, "8"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        opl::KeyDecoder keys;
        for (const Step& s : c.steps) EXPECT_EQ(DownAfter(keys, s.reg, s.value), s.down);
    }
}

TEST(OplKeyDecoder, GivenAWriteThenItTellsWhichVoicesWentDownAndUp) {
    opl::KeyDecoder keys;
    // Rhythm mode must be on first, or the drum bits written below would key no voice.
    keys.Write(0xBD, 0x20);
    keys.Write(0xB2, 0x31);
    opl::KeyChange c = keys.Write(0xBD, 0x31);  // bass drum and hi-hat on
    EXPECT_TRUE(c.WentDown(7));
    EXPECT_TRUE(c.WentDown(11));
    EXPECT_FALSE(c.WentDown(3));  // already down: no edge
    // Clears bit 4 and keeps bit 0, so the bass drum comes up while the hi-hat stays down.
    c = keys.Write(0xBD, 0x21);
    EXPECT_TRUE(c.WentUp(7));
    EXPECT_FALSE(c.WentUp(11));
    c = keys.Write(0xB2, 0x31);  // the same value again changes nothing
    EXPECT_EQ(c.down | c.up, 0);
    // KeyBlockOf takes a channel, so 2 here is the voice 3 asked about above.
    EXPECT_EQ(keys.KeyBlockOf(2), 0x31);
    EXPECT_TRUE(keys.AnyDown());
}

}  // namespace
}  // namespace ts
