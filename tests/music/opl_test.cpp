// The chip-level operations as register traces: key on and off in both modes, the reset, the
// fixed pitches, and the cost of a register write.
#include <gtest/gtest.h>

#include "music/music.h"
#include "tests/music/music_fixture.h"

namespace ts {
namespace {

using namespace testing_support;

// Checks the chip-level note functions by the exact register writes they cause. Each test sets the
// song mode and, where drums matter, the shadow of register BDh, calls a function and compares the
// log as "register=value" text in order. NoteOn returns the pair of bytes it used for the pitch,
// and the caller must hand that pair back to NoteOff. The last two tests look at the time a write
// costs and at the note table instead of a trace.
struct KeyCase {
    const char* what;
    uint8_t mode;
    // The value BDh is taken to hold before the note. 20h is rhythm mode with no drum sounding,
    // and a drum's bit is added to it.
    uint8_t rhythmShadow;
    int voice;
    uint16_t note;
    const char* onTrace;
    // If this and fnumLow are both 0, the returned pair is not checked. That suits the drums
    // without a pitch of their own and the voices that write nothing.
    uint8_t keyBlock;
    uint8_t fnumLow;
    const char* offTrace;
};

class NoteOnOff : public ::testing::TestWithParam<KeyCase> {};

TEST_P(NoteOnOff, GivenAModeAndVoiceWhenANoteIsKeyedOnAndOffThenTheChipGetsExactlyTheseWrites) {
    const KeyCase& c = GetParam();
    MusicRig rig;
    rig.show.music.songMode = c.mode;
    rig.show.music.rhythmShadow = c.rhythmShadow;
    const KeyPair pair = NoteOn(rig.show, c.voice, c.note);
    EXPECT_EQ(rig.log.Trace(), c.onTrace);
    if (c.keyBlock || c.fnumLow) {
        EXPECT_EQ(pair.keyBlock, c.keyBlock);
        EXPECT_EQ(pair.fnumLow, c.fnumLow);
    }
    // Clearing here leaves the key-off writes alone in the log for the second comparison.
    rig.log.Clear();
    NoteOff(rig.show, c.voice, pair.keyBlock, pair.fnumLow);
    EXPECT_EQ(rig.log.Trace(), c.offTrace);
}

// Middle C worked through: note 60 is block 60 / 12 - 1 = 4, or 10h in B0h, and F-number 157h puts
// 57h in A0h and 1 in B0h. With the key bit 20h that makes 31h, and key-off drops the bit to leave
// 11h. The bass drum and tom-tom write their pitch without the key bit, as their BDh bit starts
// them: 20h + 10h = 30h for the bass drum.
INSTANTIATE_TEST_SUITE_P(
    Traces, NoteOnOff,
    ::testing::Values(
        KeyCase{"middle C", 1, 0, 1, 60, "A0=57 B0=31", 0x31, 0x57, "B0=11 A0=57"},
        KeyCase{"lowest note", 1, 0, 2, 12, "A1=57 B1=21", 0x21, 0x57, "B1=01 A1=57"},
        KeyCase{"highest note", 1, 0, 3, 107, "A2=87 B2=3E", 0x3E, 0x87, "B2=1E A2=87"},
        KeyCase{"A above middle C", 1, 0, 9, 69, "A8=41 B8=32", 0x32, 0x41, "B8=12 A8=41"},
        KeyCase{"note 0 keys on at F-number 0", 1, 0, 4, 0, "A3=00 B3=20", 0x20, 0, "B3=00 A3=00"},
        KeyCase{"melodic voice 8 is a channel", 1, 0, 8, 60, "A7=57 B7=31", 0x31, 0x57,
                "B7=11 A7=57"},
        KeyCase{"melodic voices in percussive mode", 0, 0x20, 6, 60, "A5=57 B5=31", 0x31, 0x57,
                "B5=11 A5=57"},
        KeyCase{"bass drum", 0, 0x20, 7, 36, "A6=57 B6=09 BD=30", 0x09, 0x57, "B6=09 A6=57 BD=20"},
        KeyCase{"snare drum only touches BDh", 0, 0x20, 8, 77, "BD=28", 0, 0, "BD=20"},
        KeyCase{"tom-tom has its own pitch", 0, 0x20, 9, 48, "A8=57 B8=0D BD=24", 0x0D, 0x57,
                "B8=0D A8=57 BD=20"},
        KeyCase{"top cymbal", 0, 0x20, 10, 60, "BD=22", 0, 0, "BD=20"},
        KeyCase{"hi-hat", 0, 0x20, 11, 60, "BD=21", 0, 0, "BD=20"},
        KeyCase{"voice 10 in melodic mode writes nothing", 1, 0, 10, 60, "", 0, 0, ""},
        KeyCase{"voice 0 writes nothing", 1, 0, 0, 60, "", 0, 0, ""}));

// The hi-hat adds 01h to the bass drum's 30h. Key-off must clear only 10h from the shadow, so 31h
// becomes 21h; writing a plain 20h would silence the hi-hat too.
TEST(NoteOnOff, GivenTwoDrumsSoundingWhenOneIsKeyedOffThenTheOtherKeepsItsBit) {
    MusicRig rig;
    rig.show.music.songMode = 0;
    rig.show.music.rhythmShadow = 0x20;
    const KeyPair bass = NoteOn(rig.show, 7, 36);
    NoteOn(rig.show, 11, 50);
    NoteOff(rig.show, 7, bass.keyBlock, bass.fnumLow);
    EXPECT_EQ(rig.log.Trace(), "A6=57 B6=09 BD=30 BD=31 B6=09 A6=57 BD=21");
}

// The one pair passed in serves for every voice, so each channel gets 31h without its key bit,
// 11h, and then 57h.
TEST(AllNotesOff, GivenMelodicModeThenOnlyVoicesOneToNineAreKeyedOff) {
    MusicRig rig;
    rig.show.music.songMode = 1;
    AllNotesOff(rig.show, 0x31, 0x57);
    EXPECT_EQ(rig.log.Trace(),
              "B0=11 A0=57 B1=11 A1=57 B2=11 A2=57 B3=11 A3=57 B4=11 A4=57 B5=11 A5=57 "
              "B6=11 A6=57 B7=11 A7=57 B8=11 A8=57");
}

std::string ZerosFrom01ToF5() {
    std::string s;
    for (int r = 0x01; r <= 0xF5; ++r) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "%s%02X=00", s.empty() ? "" : " ", r);
        s += buf;
    }
    return s;
}

// Voice 4 starts with a remembered pitch. Its key-off must still write B3=00 A3=00 and not 11h and
// 57h, and the remembered pair must be 0 afterwards.
TEST(ResetFm, GivenMelodicModeThenEveryRegisterIsZeroedAndEveryVoiceKeyedOffWithZeros) {
    MusicRig rig;
    rig.show.music.songMode = 1;
    rig.show.music.songVoices[3].lastKeyBlock = 0x31;
    rig.show.music.songVoices[3].lastFnumLow = 0x57;
    ResetFm(rig.show);
    EXPECT_EQ(rig.log.Trace(), ZerosFrom01ToF5() +
                                   " B0=00 A0=00 B1=00 A1=00 B2=00 A2=00 B3=00 A3=00 B4=00 A4=00"
                                   " B5=00 A5=00 B6=00 A6=00 B7=00 A7=00 B8=00 A8=00");
    EXPECT_EQ(rig.show.music.songVoices[3].lastKeyBlock, 0);
    EXPECT_EQ(rig.show.music.songVoices[3].lastFnumLow, 0);
}

TEST(ResetFm, GivenPercussiveModeThenTheDrumKeyOffsPutRhythmModeBack) {
    MusicRig rig;
    rig.show.music.songMode = 0;
    rig.show.music.rhythmShadow = 0x20;
    ResetFm(rig.show);
    // The first 245 writes are the zeros for registers 01h to F5h, which also switch rhythm mode
    // off at BDh. The drum key-offs then write the shadow value 20h, once for each of voices 7 to
    // 11. Channel 7 gets no key-off, since neither the snare nor the hi-hat writes to it.
    EXPECT_EQ(rig.log.Trace(245),
              "B0=00 A0=00 B1=00 A1=00 B2=00 A2=00 B3=00 A3=00 B4=00 A4=00"
              " B5=00 A5=00 B6=00 A6=00 BD=20 BD=20 B8=00 A8=00 BD=20 BD=20"
              " BD=20");
}

TEST(PitchHelpers, GivenTheToolkitCallsThenTheyWriteTheDocumentedRegisters) {
    MusicRig rig;
    SetSnarePitch(rig.show, 36);
    // F-number 201h in block 2, without the key bit: seven semitones above the C that note 36
    // stands for.
    EXPECT_EQ(rig.log.Trace(), "A7=01 B7=0A");
    rig.log.Clear();
    PlayPitch(rig.show, 2, 60);
    EXPECT_EQ(rig.log.Trace(), "A1=57 B1=31");
    rig.log.Clear();
    ClearKeyRegisters(rig.show);
    EXPECT_EQ(rig.log.Trace(), "B0=00 B1=00 B2=00 B3=00 B4=00 B5=00 B6=00 B7=00 B8=00");
}

TEST(FmWrite, GivenOneWriteThenItCostsTwoPortWritesAndNinetySixLoopTurns) {
    MusicRig rig;
    const Cycles before = rig.pc.Now();
    FmWrite(rig.show, 0x20, 0x01);
    const Cycles after = rig.pc.Now();
    ASSERT_EQ(rig.log.writes.size(), 1u);
    // When the value reaches the log, both port writes and 32 loop turns have been paid for. The
    // other 64 turns follow the write.
    EXPECT_EQ(rig.log.writes[0].when, before + 2 * cost::kPortIo + 32 * cost::kLoopTurn);
    EXPECT_EQ(after - before, 2 * cost::kPortIo + 96 * cost::kLoopTurn);
    const Cycles longBefore = rig.pc.Now();
    FmLongDelay(rig.show);
    EXPECT_EQ(rig.pc.Now() - longBefore, 65'535 * cost::kLoopTurn);
}

TEST(NoteToFrequency, GivenTheTableThenEveryOctaveRepeatsTheTwelveSemitones) {
    MusicRig rig;
    const uint16_t c = NoteToFrequency(rig.show, 60).fnumber;
    const uint16_t b = NoteToFrequency(rig.show, 71).fnumber;
    EXPECT_EQ(c, 0x157);
    EXPECT_EQ(b, 0x287);
    // Starting at 12 keeps n / 12 - 1 from going negative. Note 71, for example, must share its
    // F-number with note 23 and have block bits 4 << 2 = 10h.
    for (uint16_t n = 12; n < 144; ++n) {
        EXPECT_EQ(NoteToFrequency(rig.show, n).fnumber,
                  NoteToFrequency(rig.show, uint16_t(12 + n % 12)).fnumber);
        EXPECT_EQ(NoteToFrequency(rig.show, n).blockBits, uint8_t((n / 12 - 1) << 2));
    }
}

}  // namespace
}  // namespace ts
