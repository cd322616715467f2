// Timbre programming and the FM start-up as register traces.
#include <gtest/gtest.h>

#include "music/music.h"
#include "shell/shell.h"
#include "tests/music/music_fixture.h"

namespace ts {
namespace {

using namespace testing_support;

// A record in InstrumentTable from its 30 bytes.
uint16_t PutRecord(Show& show, uint16_t number, const std::vector<uint8_t>& bytes) {
    const uint16_t ref = InstrumentReference(number);
    for (size_t i = 0; i < bytes.size(); ++i) show.dataSegment.Set(uint16_t(ref + i), bytes[i]);
    return ref;
}

// percussion voice; modulator KSL MULT FB AR SL EG DR RR TL AM VIB KSR CON; carrier (same);
// wave selects.
const std::vector<uint8_t> kSoftPiano = {0, 0, 0x0A, 0,  2, 9, 0, 4, 8, 2, 0, 0, 0, 1, 0,
                                         9, 0, 1,    10, 0, 3, 7, 3, 0, 0, 0, 0, 0, 0, 0};
const std::vector<uint8_t> kSnare = {7, 0, 4,  0, 15, 9, 0,  6,  9, 0, 0, 1, 1, 1, 1,
                                     3, 0, 14, 8, 1,  5, 10, 20, 1, 0, 0, 0, 1, 2, 0};
const std::vector<uint8_t> kWide = {0, 3, 1,  7,  15, 15, 1,  15, 15, 63, 1, 1, 1, 0, 3,
                                    1, 0, 15, 15, 1,  15, 15, 63, 1,  1,  1, 0, 1, 2, 0};

struct TimbreCase {
    const char* what;
    uint8_t mode;
    int16_t voice;
    const std::vector<uint8_t>* record;
    const char* trace;
};

class SetTimbreTrace : public ::testing::TestWithParam<TimbreCase> {};

TEST_P(SetTimbreTrace, GivenAVoiceAndARecordThenTheOperatorRegistersGetTheRecordsFields) {
    const TimbreCase& c = GetParam();
    MusicRig rig;
    rig.show.music.songMode = c.mode;
    SetTimbre(rig.show, c.voice, PutRecord(rig.show, 3, *c.record));
    EXPECT_EQ(rig.log.Trace(), c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Traces, SetTimbreTrace,
    ::testing::Values(
        TimbreCase{"two operators: C0h, carrier, modulator", 1, 1, &kSoftPiano,
                   "C0=00 23=09 43=03 63=13 83=A7 E3=00 20=0A 40=02 60=24 80=98 E0=00"},
        TimbreCase{"additive connection and full fields", 1, 9, &kWide,
                   "C8=0F 35=F1 55=FF 75=FF 95=FF F5=02 32=F1 52=FF 72=FF 92=FF F2=01"},
        TimbreCase{"a snare instrument on the snare voice", 0, 8, &kSnare,
                   "34=54 54=00 74=F6 94=99 F4=01"},
        TimbreCase{"a snare instrument lands on the snare's slot from any voice", 0, 3, &kSnare,
                   "34=54 54=00 74=F6 94=99 F4=01"},
        TimbreCase{"in melodic mode a drum record is a two-operator timbre", 1, 8, &kSnare,
                   "C7=00 34=A3 54=54 74=E5 94=8A F4=02 31=54 51=00 71=F6 91=99 F1=01"},
        TimbreCase{"a two-operator timbre on the hi-hat programs its one operator", 0, 11,
                   &kSoftPiano, "31=0A 51=02 71=24 91=98 F1=00"},
        TimbreCase{"a two-operator timbre on the top cymbal programs its one operator", 0, 10,
                   &kSoftPiano, "35=0A 55=02 75=24 95=98 F5=00"},
        TimbreCase{"voice 0 writes nothing", 0, 0, &kSoftPiano, ""},
        TimbreCase{"voice 10 in melodic mode writes nothing", 1, 10, &kSoftPiano, ""},
        TimbreCase{"voice 12 in percussive mode writes nothing", 0, 12, &kSnare, ""}));

TEST(SetTimbre, GivenARecordForNoKnownDrumThenNothingIsWritten) {
    MusicRig rig;
    rig.show.music.songMode = 0;
    std::vector<uint8_t> odd = kSnare;
    odd[0] = 11;
    SetTimbre(rig.show, 8, PutRecord(rig.show, 3, odd));
    EXPECT_EQ(rig.log.Trace(), "");
}

TEST(InitFm, GivenAPercussiveSongThenTheFirstWriteTurnsRhythmModeOnAndItStaysOn) {
    MusicRig rig;
    Fill(rig.show.songSegment, MakeSong(0, {}));
    ParseSong(rig.show);
    InitFm(rig.show);
    ASSERT_GE(rig.log.writes.size(), 5u);
    EXPECT_EQ(rig.log.Trace().substr(0, 5), "BD=20");
    EXPECT_EQ(rig.log.Trace(rig.log.writes.size() - 4), "A7=01 B7=0A A8=57 B8=09");
    EXPECT_EQ(rig.show.music.rhythmShadow, 0x20);
    uint8_t lastBd = 0;
    for (const auto& w : rig.log.writes)
        if (w.reg == 0xBD) lastBd = w.value;
    EXPECT_EQ(lastBd, 0x20);
}

TEST(InitFm, GivenAMelodicSongThenNoRhythmValueIsWrittenButTheDrumPitchesAre) {
    MusicRig rig;
    Fill(rig.show.songSegment, MakeSong(1, {}));
    ParseSong(rig.show);
    InitFm(rig.show);
    for (const auto& w : rig.log.writes)
        if (w.reg == 0xBD) {
            EXPECT_EQ(w.value, 0);
        }
    EXPECT_EQ(rig.log.Trace().substr(0, 5), "01=00");
    EXPECT_EQ(rig.log.Trace(rig.log.writes.size() - 4), "A7=01 B7=0A A8=57 B8=09");
}

TEST(TimerTickHandler, GivenTheMusicNotRunningThenOnlyEffectsPlay) {
    MusicRig rig;
    Fill(rig.show.songSegment, MakeSong(1, {SongTrack{4, {{60, 4}}, {}}}));
    RunStartupStages(rig.show, StartupStage::kSongVoices, StartupStage::kFm);
    rig.log.Clear();
    TimerTickHandler(rig.show);
    EXPECT_EQ(rig.log.Trace(), "");
    rig.show.music.musicRunning = 1;
    TimerTickHandler(rig.show);
    EXPECT_EQ(rig.log.Trace(), "B0=00 A0=00 A0=57 B0=31");
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

using namespace testing_support;

TEST(BuiltInBankTimbres, GivenTheDrumTimbresThenTheyProgramTheRegisterValuesOfTheBank) {
    MusicRig rig;
    ParseBank(rig.show);
    rig.show.music.songMode = 0;
    SetPercussionTimbres(rig.show);
    EXPECT_EQ(rig.log.Trace(),
              "C6=00 33=00 53=00 73=D6 93=4F F3=00 30=00 50=0B 70=A8 90=4C F0=00 "
              "34=D0 54=00 74=F6 94=99 F4=00 "
              "32=04 52=00 72=F7 92=B5 F2=00 "
              "31=01 51=00 71=F7 91=B5 F1=00");
    rig.log.Clear();
    rig.show.music.songMode = 1;
    SetTimbre(rig.show, 1, InstrumentReference(95));  // "PIANO1"
    EXPECT_EQ(rig.log.Trace(), "C0=00 23=09 43=03 63=13 83=A7 E3=00 20=0A 40=02 60=24 80=98 E0=00");
}

TEST(ApplyStartInstruments, GivenTheStartEventsAppliedEarlyThenTickZeroDoesNotApplyThemAgain) {
    MusicRig rig;
    RunStartupStages(rig.show, StartupStage::kBank, StartupStage::kFm);
    rig.log.Clear();
    ApplyStartInstruments(rig.show);
    const size_t timbreWrites = rig.log.writes.size();
    EXPECT_GT(timbreWrites, 0u);
    for (const SongVoice& r : rig.show.music.songVoices) EXPECT_EQ(r.instrumentsApplied, 1);
    rig.log.Clear();
    rig.show.music.musicRunning = 1;
    TimerTickHandler(rig.show);
    for (const auto& w : rig.log.writes) {
        EXPECT_FALSE(w.reg >= 0x20 && w.reg < 0xA0) << "timbre write " << int(w.reg);
    }
}

TEST(BuiltInBankEffects, GivenPresetThreeThenVoiceOneGetsTheEmptyTimbreAndTheSongNoteIsCut) {
    MusicRig rig;
    RunStartupStages(rig.show, StartupStage::kBank, StartupStage::kFm);
    rig.show.music.musicRunning = 1;
    TimerTickHandler(rig.show);
    rig.log.Clear();
    PlayEffectPreset(rig.show, 3);
    TimerTickHandler(rig.show);
    // Record 176 is all zeros: C0h gets 1 (connection 0 is additive); then the cut and note 12.
    EXPECT_EQ(rig.log.Trace().substr(0, 95),
              "C0=01 23=00 43=00 63=00 83=00 E3=00 20=00 40=00 60=00 80=00 E0=00 B0=00 A0=00 "
              "A0=57 B0=21");
}

}  // namespace
}  // namespace ts
