// The sequencer and the effect voices, tick by tick: passes of the built-in song, rests, short
// notes, instrument events, effects that hold a voice, and the exit key-offs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "music/music.h"
#include "platform/opl_registers.h"
#include "shell/probe.h"
#include "shell/shell.h"
#include "tests/music/music_fixture.h"

namespace ts {
namespace {

using namespace testing_support;

// The start-up of the music as the shell runs it.
void StartMusic(Show& show) {
    RunStartupStages(show, StartupStage::kBank, StartupStage::kFm);
}

// Runs timer ticks until the song rewinds at the end of a pass; returns the ticks it took.
int TicksToEndOfPass(Show& show, int limit) {
    for (int t = 1; t <= limit; ++t) {
        const uint16_t before = show.music.currentSongTick;
        TimerTickHandler(show);
        if (show.music.currentSongTick == 0 && before != 0) return t;
    }
    return -1;
}

int AppliedInstruments(const Show& show) {
    int n = 0;
    for (const SongVoice& r : show.music.songVoices) n += r.instrumentsApplied;
    return n;
}

TEST(BuiltInSong, GivenTheMusicRunningThenAPassPlaysTicks0To587In1175TimerTicks) {
    MusicRig rig;
    StartMusic(rig.show);
    rig.log.Clear();
    rig.show.music.musicRunning = 1;
    // Song tick 0 on the first timer tick.
    TimerTickHandler(rig.show);
    EXPECT_EQ(rig.show.music.currentSongTick, 1);
    EXPECT_FALSE(rig.log.writes.empty());
    uint16_t lastTick = 0;
    int applied = 0;
    int ticks = 1;
    for (; ticks < 2000; ++ticks) {
        lastTick = rig.show.music.currentSongTick;
        applied = AppliedInstruments(rig.show);
        TimerTickHandler(rig.show);
        if (rig.show.music.currentSongTick == 0) break;
    }
    EXPECT_EQ(lastTick, 587);  // the last tick played is 587
    EXPECT_EQ(applied, 23);
    const size_t passOneWrites = rig.log.writes.size();
    EXPECT_EQ(KeyOns(rig.log.writes).size(), 1232u);
    // The first pass took ticks + 1 timer ticks; the next starts on the very next one.
    EXPECT_EQ(ticks + 1, 1175);
    const int second = TicksToEndOfPass(rig.show, 2000);
    EXPECT_EQ(second, 1175);
    // The second pass keys on the same notes in the same order.
    const std::vector<RegisterLog::Write> passOne(rig.log.writes.begin(),
                                                  rig.log.writes.begin() + long(passOneWrites));
    const std::vector<RegisterLog::Write> passTwo(rig.log.writes.begin() + long(passOneWrites),
                                                  rig.log.writes.end());
    const auto a = KeyOns(passOne);
    const auto b = KeyOns(passTwo);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].voice, b[i].voice) << i;
        EXPECT_EQ(a[i].keyBlock, b[i].keyBlock) << i;
        EXPECT_EQ(a[i].fnumLow, b[i].fnumLow) << i;
    }
}

TEST(BuiltInSong, GivenTheShowExitingThenTwoRestartsKeyEveryVoiceOff) {
    MusicRig rig;
    StartMusic(rig.show);
    rig.show.music.musicRunning = 1;
    for (int t = 0; t < 333; ++t) TimerTickHandler(rig.show);
    RestartSong(rig.show);
    RestartSong(rig.show);
    opl::KeyDecoder keys;
    uint8_t bd = 0;
    for (const auto& w : rig.log.writes) {
        keys.Write(w.reg, w.value);
        if (w.reg == opl::kRhythm) bd = w.value;
    }
    for (int v = 1; v <= opl::kVoices; ++v) EXPECT_FALSE(keys.Down(v)) << "voice " << v;
    for (int c = 0; c < opl::kChannels; ++c)
        EXPECT_FALSE(opl::KeyOn(keys.KeyBlockOf(c))) << "channel " << c;
    EXPECT_EQ(bd, 0x20);  // rhythm mode on, no drum sounding
}

// A melodic fixture song on voice 1 with instruments "A" and "B".
struct SongRig : MusicRig {
    explicit SongRig(const SongTrack& voice1, uint8_t mode = 1, const SongTrack& voice2 = {})
        : MusicRig("song") {
        std::vector<BankInstrument> bank(3);
        bank[0].name = "A";
        bank[1].name = "B";
        bank[2].name = "FX";
        for (int i = 0; i < 3; ++i) bank[size_t(i)].data[3] = uint8_t(i + 1);  // modulator MULT
        Fill(show.bankSegment, MakeBank(bank));
        Fill(show.songSegment, MakeSong(mode, {voice1, voice2}));
        StartMusic(show);
        show.music.musicRunning = 1;
        log.Clear();
    }
    // The writes of the next timer tick.
    std::string Tick() {
        const size_t from = log.writes.size();
        TimerTickHandler(show);
        return log.Trace(from);
    }
};

// Melodic voice 1: C0h, carrier 23h..E3h, modulator 20h..E0h; MULT of the modulator is the
// instrument number here.
std::string TimbreTrace(int n) {
    char buf[96];
    std::snprintf(buf, sizeof buf,
                  "C0=01 23=00 43=00 63=00 83=00 E3=00 20=%02X 40=00 60=00 80=00 E0=00", n);
    return buf;
}

TEST(Sequencer, GivenARestThenThePreviousNoteIsKeyedOffAtItsStart) {
    SongRig rig(SongTrack{6, {{60, 2}, {0, 2}, {62, 2}}, {{0, "a"}}});
    EXPECT_EQ(rig.Tick(), TimbreTrace(1) + " B0=00 A0=00 A0=57 B0=31");
    EXPECT_EQ(rig.Tick(), "");
    EXPECT_EQ(rig.Tick(), "");  // song tick 1
    rig.Tick();
    EXPECT_EQ(rig.Tick(), "B0=11 A0=57");  // song tick 2: the rest
    rig.Tick();
    rig.Tick();
    rig.Tick();
    EXPECT_EQ(rig.Tick(), "B0=11 A0=57 A0=81 B0=31");  // song tick 4: note 62 (D)
}

TEST(Sequencer, GivenANoteOfDurationZeroThenTheNextEventReplacesItOnTheFollowingSongTick) {
    // Voice 2 rests and holds the pass open.
    SongRig rig(SongTrack{3, {{60, 0}, {62, 3}}, {}}, 1, SongTrack{10, {{0, 10}}, {}});
    EXPECT_EQ(rig.Tick(), "B0=00 A0=00 A0=57 B0=31 B1=00 A1=00");
    rig.Tick();
    EXPECT_EQ(rig.Tick(), "B0=11 A0=57 A0=81 B0=31");
    EXPECT_EQ(rig.show.music.songVoices[0].ticksElapsed, 3);
}

TEST(Sequencer, GivenTwoInstrumentEventsOnOneTickThenOnlyTheFirstIsAppliedThisPass) {
    SongRig rig(SongTrack{8, {{60, 8}}, {{0, "a"}, {0, "b"}, {4, "a"}}});
    EXPECT_EQ(rig.Tick().substr(0, TimbreTrace(1).size()), TimbreTrace(1));
    for (int t = 0; t < 14; ++t) EXPECT_EQ(rig.Tick().find("20="), std::string::npos);
    EXPECT_EQ(rig.show.music.songVoices[0].instrumentsApplied, 1);
}

TEST(Sequencer, GivenAnInstrumentTheBankLacksThenTheStepProgramsNothingAndMovesOn) {
    SongRig rig(SongTrack{8, {{60, 8}}, {{0, "zz"}, {1, "b"}}});
    EXPECT_EQ(rig.Tick(), "B0=00 A0=00 A0=57 B0=31");
    rig.Tick();
    EXPECT_EQ(rig.Tick(), TimbreTrace(2));
    EXPECT_EQ(rig.show.music.songVoices[0].instrumentsApplied, 2);
}

TEST(Sequencer, GivenMelodicModeThenVoicesTenAndElevenNeitherPlayNorHoldThePassOpen) {
    std::vector<SongTrack> voices(11);
    voices[0] = SongTrack{2, {{60, 2}}, {}};
    voices[10] = SongTrack{50, {{60, 50}}, {}};
    MusicRig rig;
    Fill(rig.show.songSegment, MakeSong(1, voices));
    StartMusic(rig.show);
    rig.show.music.musicRunning = 1;
    EXPECT_EQ(TicksToEndOfPass(rig.show, 100), 5);
}

// The chip writes of one timer tick, each marked with what the song's questions answer while it
// is made: "@" at a pass rewind, "+" with the song underway.
struct QuestionLog : OplSink {
    explicit QuestionLog(const Show& watched) : show(watched) {}
    void OplWrite(Cycles, uint8_t reg, uint8_t value) override {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%02X=%02X%s%s", trace.empty() ? "" : " ", reg, value,
                      SongAtPassRewind(show) ? "@" : "", SongUnderway(show) ? "+" : "");
        trace += buf;
    }
    const Show& show;
    std::string trace;
};

TEST(SongQuestions, GivenAPassEndingThenOnlyTheRewindsKeyOffsAreMadeAtAPassRewind) {
    SongRig rig(SongTrack{2, {{60, 2}}, {}});
    QuestionLog questions(rig.show);
    rig.pc.AdLib().AddSink(&questions);
    const auto tick = [&] {
        questions.trace.clear();
        TimerTickHandler(rig.show);
        return questions.trace;
    };
    EXPECT_TRUE(SongStarted(rig.show));
    EXPECT_TRUE(SongAtPassRewind(rig.show));  // InitFm's rewind, no song tick since
    EXPECT_FALSE(SongUnderway(rig.show));
    EXPECT_EQ(tick(), "B0=00 A0=00 A0=57 B0=31");  // song tick 0, made at tick 0
    EXPECT_TRUE(SongUnderway(rig.show));
    EXPECT_FALSE(SongAtPassRewind(rig.show));
    EXPECT_EQ(tick(), "");
    EXPECT_FALSE(SongAtPassRewind(rig.show));  // the divider at 0 between song ticks
    EXPECT_EQ(tick(), "");                     // song tick 1
    tick();
    // Song tick 2: no note left to count down; the rewind keys every played voice off.
    EXPECT_EQ(tick(),
              "B0=11@ A0=57@ B1=00@ A1=00@ B2=00@ A2=00@ B3=00@ A3=00@ B4=00@ A4=00@ B5=00@ "
              "A5=00@ B6=00@ A6=00@ B7=00@ A7=00@ B8=00@ A8=00@");
    EXPECT_FALSE(SongUnderway(rig.show));
    EXPECT_FALSE(SongAtPassRewind(rig.show));      // the next pass starts on the next timer tick
    EXPECT_EQ(tick(), "B0=00 A0=00 A0=57 B0=31");  // song tick 0 of the next pass
    EXPECT_TRUE(SongUnderway(rig.show));
    rig.pc.AdLib().RemoveSink(&questions);
}

TEST(SongQuestions, GivenTheMusicNotYetRunningThenTheSongIsNotStarted) {
    MusicRig rig;
    StartMusic(rig.show);
    EXPECT_FALSE(SongStarted(rig.show));
    TimerTickHandler(rig.show);
    EXPECT_FALSE(SongUnderway(rig.show));  // the effect voices tick; the song waits
}

TEST(Effects, GivenPresetTwoThenVoiceOneIsCutPlaysNote40AndIsGivenBackTwentyTicksLater) {
    SongRig rig(SongTrack{100, {{60, 100}}, {{0, "a"}}});
    rig.Tick();
    PlayEffectPreset(rig.show, 2);
    EXPECT_EQ(rig.show.music.songVoices[0].enabled, 0);
    const std::string start = rig.Tick();
    // Record 101 of this small bank is zeros beyond the table; its timbre, then the cut, then
    // note 40 (E, block 2).
    EXPECT_EQ(start.substr(start.size() - 23), "B0=00 A0=00 A0=B1 B0=29");
    for (int t = 0; t < 19; ++t) EXPECT_EQ(rig.Tick(), "");
    EXPECT_EQ(rig.Tick(), "B0=09 A0=B1");
    EXPECT_EQ(rig.show.music.songVoices[0].enabled, 1);
}

TEST(Effects, GivenPresetNumbersOutsideOneToThreeThenNothingChanges) {
    SongRig rig(SongTrack{});
    for (uint16_t p : {uint16_t(0), uint16_t(4), uint16_t(0xFFFF)}) PlayEffectPreset(rig.show, p);
    for (const EffectVoice& x : rig.show.music.effectVoices) EXPECT_EQ(x.state, 0);
    for (const SongVoice& r : rig.show.music.songVoices) EXPECT_EQ(r.enabled, 1);
}

TEST(Effects, GivenTwoTriggersBeforeATickThenTheSecondCallsValuesPlay) {
    SongRig rig(SongTrack{});
    rig.show.music.musicRunning = 0;
    TriggerEffect(rig.show, 2, 0, 5, 60);
    TriggerEffect(rig.show, 2, 1, 0, 62);
    const std::string t = rig.Tick();
    // Timbre of record 1 ("B"), the cut, note 62, and with duration 0 the key-off in the same
    // tick.
    EXPECT_EQ(t,
              "C1=01 24=00 44=00 64=00 84=00 E4=00 21=02 41=00 61=00 81=00 E1=00 "
              "B1=00 A1=00 A1=81 B1=31 B1=11 A1=81");
    EXPECT_EQ(rig.show.music.songVoices[1].enabled, 1);
}

TEST(Effects, GivenAnEffectHoldingASongVoiceThenTheSongKeepsTimeAndTakesTheVoiceBack) {
    SongRig rig(SongTrack{16, {{60, 4}, {62, 4}, {64, 8}}, {{0, "a"}, {4, "b"}}});
    rig.Tick();  // timer tick 1, song tick 0: timbre A, note 60
    TriggerEffect(rig.show, 1, 2, 10, 72);
    const std::string start = rig.Tick();  // timer tick 2: the effect starts
    EXPECT_EQ(start, TimbreTrace(3) + " B0=00 A0=00 A0=57 B0=35");
    // Timer ticks 3-11: song ticks 1-5 pass on voice 1 without a write; song tick 4 would
    // have applied "b" and keyed 62.
    for (int t = 3; t <= 11; ++t) EXPECT_EQ(rig.Tick(), "") << "timer tick " << t;
    EXPECT_EQ(rig.show.music.songVoices[0].instrumentsApplied, 2);
    EXPECT_EQ(rig.show.music.songVoices[0].notesTaken, 2);
    // Timer tick 12: the effect ends and gives the voice back.
    EXPECT_EQ(rig.Tick(), "B0=15 A0=57");
    // Timer tick 13, song tick 6: "b", passed over at song tick 4, is programmed; note 62 is
    // still running.
    EXPECT_EQ(rig.Tick(), TimbreTrace(2));
    rig.Tick();
    rig.Tick();
    rig.Tick();
    // Timer tick 17, song tick 8: note 64 is keyed as usual.
    EXPECT_EQ(rig.Tick(), "B0=11 A0=57 A0=B1 B0=31");
}

TEST(Effects, GivenTwoInstrumentEventsInsideAnEffectThenOnlyTheLatestIsProgrammedAfterIt) {
    SongRig rig(SongTrack{16, {{60, 16}}, {{0, "a"}, {2, "b"}, {4, "a"}}});
    rig.Tick();  // song tick 0: timbre A
    TriggerEffect(rig.show, 1, 2, 10, 72);
    EXPECT_EQ(rig.Tick(), TimbreTrace(3) + " B0=00 A0=00 A0=57 B0=35");
    for (int t = 3; t <= 11; ++t) EXPECT_EQ(rig.Tick(), "") << "timer tick " << t;
    EXPECT_EQ(rig.Tick(), "B0=15 A0=57");   // the effect's key-off
    EXPECT_EQ(rig.Tick(), TimbreTrace(1));  // song tick 6: "a" of song tick 4, not "b"
    for (int t = 14; t <= 20; ++t) EXPECT_EQ(rig.Tick(), "") << "timer tick " << t;
}

TEST(Effects, GivenAnEffectHoldingAVoiceAtTheEndOfAPassThenTheRewindLeavesItsNoteSounding) {
    SongRig rig(SongTrack{2, {{60, 2}}, {}}, 1);
    rig.Tick();
    TriggerEffect(rig.show, 1, 2, 30, 72);
    rig.Tick();
    const size_t from = rig.log.writes.size();
    const int ticks = TicksToEndOfPass(rig.show, 20);
    EXPECT_GT(ticks, 0);
    // The rewind keys voices 2-9 off, not voice 1.
    EXPECT_EQ(rig.log.Trace(from),
              "B1=00 A1=00 B2=00 A2=00 B3=00 A3=00 B4=00 A4=00 B5=00 A5=00 "
              "B6=00 A6=00 B7=00 A7=00 B8=00 A8=00");
    EXPECT_EQ(rig.show.music.songVoices[0].enabled, 0);
}

// The title song on its own, running: voice 1 has instrument events at song ticks 0, 280 and
// 552 and notes throughout.
struct TitleRig : MusicRig {
    TitleRig() : MusicRig("title") {
        StartMusic(show);
        show.music.musicRunning = 1;
    }
    // Timer ticks until `tick` is the next song tick to play.
    void RunToSongTick(uint16_t tick) {
        for (int t = 0; t < 2000 && show.music.currentSongTick != tick; ++t) {
            TimerTickHandler(show);
        }
        ASSERT_EQ(show.music.currentSongTick, tick);
    }
    // Timer ticks until the effect on voice 1 has keyed its note off.
    void RunToEffectEnd() {
        for (int t = 0; t < 300 && show.music.effectVoices[0].state != 0; ++t) {
            TimerTickHandler(show);
        }
        ASSERT_EQ(show.music.effectVoices[0].state, 0);
    }
};

// The writes from `from` on to voice 1's timbre registers: C0h and the two operators (slots 0
// and 3) of channel 0.
std::string VoiceOneTimbreTrace(const RegisterLog& log, size_t from) {
    std::string s;
    for (size_t i = from; i < log.writes.size(); ++i) {
        const uint8_t reg = log.writes[i].reg;
        const bool voiceOneOperator =
            opl::IsOperatorRegister(reg) && (opl::SlotOf(reg) == 0 || opl::SlotOf(reg) == 3);
        if (!(reg == opl::kFeedbackConnection || voiceOneOperator)) continue;
        char buf[16];
        std::snprintf(buf, sizeof buf, "%s%02X=%02X", s.empty() ? "" : " ", reg,
                      log.writes[i].value);
        s += buf;
    }
    return s;
}

// What the song's instrument event at song tick 280 writes to voice 1 when no effect ran.
std::string SongTimbreAt280() {
    TitleRig rig;
    rig.RunToSongTick(280);
    const size_t from = rig.log.writes.size();
    rig.RunToSongTick(281);
    return VoiceOneTimbreTrace(rig.log, from);
}

TEST(Effects, GivenPresetThreeEndingBeforeTheSongsNextInstrumentThenVoiceOneKeepsItsTimbre) {
    const std::string at280 = SongTimbreAt280();
    ASSERT_EQ(std::count(at280.begin(), at280.end(), '='), 11) << at280;
    TitleRig rig;
    rig.RunToSongTick(15);
    PlayEffectPreset(rig.show, 3);
    const size_t start = rig.log.writes.size();
    TimerTickHandler(rig.show);
    // Record 176 of the built-in bank is all zeros.
    EXPECT_EQ(VoiceOneTimbreTrace(rig.log, start),
              "C0=01 23=00 43=00 63=00 83=00 E3=00 20=00 40=00 60=00 80=00 E0=00");
    // The last timer tick before the key-off.
    while (rig.show.music.effectVoices[0].elapsed < rig.show.music.effectVoices[0].duration) {
        TimerTickHandler(rig.show);
    }
    const size_t keyOff = rig.log.writes.size();
    rig.RunToEffectEnd();
    EXPECT_LT(rig.show.music.currentSongTick, 280);
    EXPECT_EQ(rig.show.music.songVoices[0].enabled, 1);
    rig.RunToSongTick(280);
    EXPECT_EQ(VoiceOneTimbreTrace(rig.log, keyOff), "");
    const size_t from = rig.log.writes.size();
    rig.RunToSongTick(281);
    EXPECT_EQ(VoiceOneTimbreTrace(rig.log, from), at280);
}

TEST(Effects, GivenTheSongsInstrumentEventInsideAnEffectThenItIsProgrammedWhenTheSongNextPlays) {
    const std::string at280 = SongTimbreAt280();
    TitleRig rig;
    rig.RunToSongTick(250);
    PlayEffectPreset(rig.show, 3);
    TimerTickHandler(rig.show);  // the effect starts
    const size_t held = rig.log.writes.size();
    while (rig.show.music.effectVoices[0].elapsed < rig.show.music.effectVoices[0].duration) {
        TimerTickHandler(rig.show);
    }
    EXPECT_GT(rig.show.music.currentSongTick, 281);  // song tick 280 passed inside the effect
    EXPECT_EQ(VoiceOneTimbreTrace(rig.log, held), "");
    // The key-off, then timer ticks up to the first song tick with the voice back.
    const size_t keyOff = rig.log.writes.size();
    rig.RunToEffectEnd();
    const uint16_t songTick = rig.show.music.currentSongTick;
    const bool songTickPlayed = rig.show.music.tickDivider == 1;
    if (!songTickPlayed) rig.RunToSongTick(uint16_t(songTick + 1));
    EXPECT_EQ(VoiceOneTimbreTrace(rig.log, keyOff), at280);
    // Nothing more until the song's next instrument event, at 552.
    const size_t after = rig.log.writes.size();
    rig.RunToSongTick(552);
    EXPECT_EQ(VoiceOneTimbreTrace(rig.log, after), "");
}

}  // namespace
}  // namespace ts
