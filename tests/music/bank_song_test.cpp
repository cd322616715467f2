// The bank parse, the name lookup, the loaders, and the song's track index, with the built-in
// bank and song, small fixtures, and hostile bytes.
#include <gtest/gtest.h>

#include <random>

#include "music/music.h"
#include "shell/shell.h"
#include "tests/music/music_fixture.h"

namespace ts {
namespace {

using namespace testing_support;

// Loads instrument banks and songs into the show's memory, runs its parsers and checks the tables
// they fill. ParseBank turns bank bytes into ten-byte index entries, a record number and up to
// nine name characters, and copies the instrument records into the data segment. ParseSong notes
// where the voices' tracks lie in the song, and ResolveSongInstruments then looks the event names
// up in the bank index, so it needs both parses done first. Other tests use files of the wrong
// size and random bytes, and compare nearby memory with what it held before.
std::string IndexName(Show& show, uint16_t n) {
    std::string s;
    for (uint16_t i = 0; i < 9; ++i) {
        const uint8_t c = show.dataSegment.Get(uint16_t(data::kBankIndex + 10 * n + 1 + i));
        if (c == 0) break;
        s += char(c);
    }
    return s;
}

// The record number is one byte ahead of the name: entry 3 starts at kBankIndex + 30 and its name
// at kBankIndex + 31.
uint8_t IndexRecord(Show& show, uint16_t n) {
    return show.dataSegment.Get(uint16_t(data::kBankIndex + 10 * n));
}

// ---- The built-in bank and song ----------------------------------------------------------

TEST(BuiltInBank, WhenParsedThenItIndexes192NamesAndCopiesTheDataOneByteOn) {
    MusicRig rig;
    LoadBankFile(rig.show);  // no standard.bnk in the directory: the preloaded bank stays
    ParseBank(rig.show);
    EXPECT_EQ(rig.show.music.instrumentCount, 192);
    EXPECT_EQ(IndexName(rig.show, 0), "ABASS1");
    EXPECT_EQ(IndexRecord(rig.show, 0), 0);
    // percussion is the byte that InstrumentReference points at in the data segment: 0 for the
    // gong, 6 to 10 for the five drum sounds.
    struct Expected {
        const char* name;
        uint8_t record;
        uint8_t percussion;
    };
    for (const Expected& e :
         {Expected{"BDRUM1", 14, 6}, Expected{"SNARE1", 113, 7}, Expected{"TOM1", 135, 8},
          Expected{"HIHAT1", 65, 10}, Expected{"GONG", 169, 0}, Expected{"CYMBAL1", 27, 9}}) {
        bool found = false;
        // Looks the name up by scanning, so its position in the index does not matter. The loop
        // goes on after a match, so a second entry of the same name would have to agree as well.
        for (uint16_t n = 0; n < 192; ++n) {
            if (IndexName(rig.show, n) != e.name) continue;
            found = true;
            EXPECT_EQ(IndexRecord(rig.show, n), e.record) << e.name;
            EXPECT_EQ(rig.show.dataSegment.Get(InstrumentReference(e.record)), e.percussion)
                << e.name;
        }
        EXPECT_TRUE(found) << e.name;
    }
    // Record k is bytes 30k + 1 .. 30k + 30 of the data: 5,759 bytes from data offset 1.
    const uint32_t dataStart = 2332;
    for (uint32_t i = 0; i < 5759; ++i) {
        ASSERT_EQ(rig.show.dataSegment.Get(data::kInstrumentTable + i),
                  rig.show.bankSegment.Get(dataStart + 1 + i))
            << i;
    }
    // 192 records of 30 bytes are 5760, and the copy starts one byte late, so 5759 bytes arrive
    // and the last byte of table slot 191 keeps its zero.
    EXPECT_EQ(rig.show.dataSegment.Get(data::kInstrumentTable + 5759), 0);
}

TEST(BuiltInSong, WhenParsedAndResolvedThenEveryVoiceHasItsTracksAndEveryNameIsFound) {
    MusicRig rig;
    ParseBank(rig.show);
    ParseSong(rig.show);
    EXPECT_EQ(rig.show.music.songReadPos, 7509);
    EXPECT_EQ(rig.show.music.songMode, 0);
    const int16_t lengths[11] = {587, 567, 412, 587, 587, 587, 587, 587, 0, 0, 388};
    const uint16_t notes[11] = {168, 359, 163, 113, 347, 116, 127, 96, 0, 0, 25};
    const int16_t instruments[11] = {3, 5, 1, 3, 2, 3, 2, 1, 1, 1, 1};
    for (int v = 0; v < 11; ++v) {
        const SongVoice& r = rig.show.music.songVoices[size_t(v)];
        EXPECT_EQ(r.noteTrackLength, lengths[v]) << "voice " << v + 1;
        EXPECT_EQ(r.noteCount, notes[v]) << "voice " << v + 1;
        EXPECT_EQ(r.instrumentCount, instruments[v]) << "voice " << v + 1;
    }
    ResolveSongInstruments(rig.show);
    int events = 0;
    for (const SongVoice& r : rig.show.music.songVoices) {
        for (int16_t i = 0; i < r.instrumentCount; ++i) {
            // Events are 14 bytes apart, and eventRecord is indexed by an event's offset in the
            // song, not by its number. It holds the record number plus one, which leaves 0 for a
            // name that was not found. On a match the first two bytes of the name, at offset 2 of
            // the event, are replaced by the reference.
            const uint16_t e = uint16_t(r.firstInstrument + 14 * i);
            ++events;
            ASSERT_NE(rig.show.music.eventRecord[e], 0) << "event at " << e;
            EXPECT_EQ(rig.show.songSegment.GetWord(e + 2u),
                      InstrumentReference(uint16_t(rig.show.music.eventRecord[e] - 1)));
        }
    }
    EXPECT_EQ(events, 23);
    // Voice 7's first event is "gong": record 169.
    EXPECT_EQ(rig.show.music.eventRecord[rig.show.music.songVoices[6].firstInstrument], 170);
}

// ---- Name matching -----------------------------------------------------------------------

struct NameCase {
    const char* what;
    // Needs nine bytes, as the test copies indexes 0 to 8 unchecked; indexName may be shorter and
    // is padded with zeros.
    std::vector<uint8_t> songName;
    std::string indexName;
    bool match;
};

// The last pair, 0xE9 and 0xC9, differs by 0x20 just as a and A do, so folding that did not stop
// at 7Fh would match it.
TEST(NamesMatch, GivenPairsOfNamesThenTheyMatchUpToACommonNulOrInAllNineBytes) {
    const std::vector<NameCase> cases = {
        {"case does not matter", {'p', 'i', 'a', 'n', 'o', '1', 0, 0, 0}, "PIANO1", true},
        {"bytes after a NUL do not count", {'g', 'o', 'n', 'g', 0, '1', 0, 0, 0}, "GONG", true},
        {"nine characters without NUL",
         {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'},
         "ABCDEFGHI",
         true},
        {"a prefix is not a match", {'p', 'i', 'a', 'n', 'o', 0, 0, 0, 0}, "PIANO1", false},
        {"bytes above 7Fh are not folded", {0xE9, 0, 0, 0, 0, 0, 0, 0, 0}, "\xC9", false},
    };
    for (const NameCase& c : cases) {
        MusicRig rig;
        for (size_t i = 0; i < 9; ++i) rig.show.songSegment.Set(uint32_t(100 + i), c.songName[i]);
        for (size_t i = 0; i < 9; ++i) {
            rig.show.dataSegment.Set(uint32_t(data::kBankIndex + 1 + i),
                                     i < c.indexName.size() ? uint8_t(c.indexName[i]) : 0);
        }
        EXPECT_EQ(NamesMatch(rig.show, 100, data::kBankIndex + 1), c.match) << c.what;
        EXPECT_EQ(rig.show.music.nameFound, c.match ? 1 : 0) << c.what;
    }
}

TEST(FindInstrument, GivenANameTheBankLacksThenTheEventKeepsItsUpperCasedNameAndNoRecord) {
    MusicRig rig;
    Fill(rig.show.bankSegment, MakeBank({{"ONE"}, {"TWO"}}));
    ParseBank(rig.show);
    Fill(rig.show.songSegment, MakeSong(0, {SongTrack{0, {}, {{0, "three"}, {8, "two"}}}}));
    ParseSong(rig.show);
    ResolveSongInstruments(rig.show);
    const uint16_t first = rig.show.music.songVoices[0].firstInstrument;
    // The lookup folds the name to upper case in the song itself. Without a match the letters T
    // and H stay where a reference would go. The second event, 14 bytes on, finds record 1, so it
    // stores 2 and has its reference at 14 + 2 = 16.
    EXPECT_EQ(rig.show.music.eventRecord[first], 0);
    EXPECT_EQ(rig.show.songSegment.Get(first + 2u), 'T');
    EXPECT_EQ(rig.show.songSegment.Get(first + 3u), 'H');
    EXPECT_EQ(rig.show.music.eventRecord[first + 14u], 2);
    EXPECT_EQ(rig.show.songSegment.GetWord(first + 16u), InstrumentReference(1));
}

// ---- Loaders -----------------------------------------------------------------------------

TEST(LoadBankFile, GivenAShortFileThenOnlyItsLengthIsReplaced) {
    MusicRig rig;
    const std::vector<uint8_t> before(rig.show.bankSegment.Bytes().begin(),
                                      rig.show.bankSegment.Bytes().end());
    WriteFile(rig.dir / "standard.bnk", std::vector<uint8_t>(100, 0xAB));
    LoadBankFile(rig.show);
    auto bytes = rig.show.bankSegment.Bytes();
    for (size_t i = 0; i < bytes.size(); ++i) {
        ASSERT_EQ(bytes[i], i < 100 ? 0xAB : before[i]) << i;
    }
    EXPECT_EQ(rig.pc.Dos().OpenFileCount(), 0u);
}

TEST(LoadBankFile, GivenAFileLargerThanTheSegmentThenItIsCutAndTheSongBehindIsUntouched) {
    MusicRig rig;
    // The song segment is the memory an uncut read would run into, so its bytes are kept for
    // comparison.
    const std::vector<uint8_t> song(rig.show.songSegment.Bytes().begin(),
                                    rig.show.songSegment.Bytes().end());
    WriteFile(rig.dir / "standard.bnk", std::vector<uint8_t>(20'000, 0x5A));
    LoadBankFile(rig.show);
    for (uint8_t b : rig.show.bankSegment.Bytes()) ASSERT_EQ(b, 0x5A);
    EXPECT_TRUE(std::equal(song.begin(), song.end(), rig.show.songSegment.Bytes().begin()));
}

TEST(LoadSongFile, GivenAFileLargerThanTheSegmentThenItIsCutAndTheBackBufferIsUntouched) {
    MusicRig rig;
    rig.show.backBuffer.Set(0, 0x11);
    WriteFile(rig.dir / "test.rol", std::vector<uint8_t>(9'000, 0x77));
    LoadSongFile(rig.show);
    for (uint8_t b : rig.show.songSegment.Bytes()) ASSERT_EQ(b, 0x77);
    EXPECT_EQ(rig.show.backBuffer.Get(0), 0x11);
    EXPECT_EQ(rig.show.music.songReadPos, 0);
}

TEST(LoadInstrumentFile, GivenNumbersInAndOutOfRangeThenOnlyDigitsNameAFile) {
    MusicRig rig;
    std::vector<uint8_t> record(40);
    for (size_t i = 0; i < record.size(); ++i) record[i] = uint8_t(i + 1);
    WriteFile(rig.dir / "stan1ard.bnk", record);
    WriteFile(rig.dir / "stan2ard.bnk", std::vector<uint8_t>(28, 0xEE));
    rig.show.music.instrumentFileNumber = 1;
    LoadInstrumentFile(rig.show);
    for (uint16_t i = 0; i < 28; ++i) {
        EXPECT_EQ(rig.show.dataSegment.Get(data::kInstrumentTable + i), i + 1);
    }
    // File 1 has 40 bytes, but byte 28 of the table is still 0 and not 29: one file fills 28
    // bytes, which is also the distance to the next, so file 2 lands at offset 28.
    EXPECT_EQ(rig.show.dataSegment.Get(data::kInstrumentTable + 28), 0);
    // The name stays patched; the next number patches the same character again. The stride is 28.
    rig.show.music.instrumentFileNumber = 2;
    LoadInstrumentFile(rig.show);
    EXPECT_EQ(rig.show.dataSegment.Get(data::kInstrumentTable + 28), 0xEE);
    EXPECT_EQ(rig.show.dataSegment.Get(data::kBankFileName + 4), '2');
    // 0, 10 and 255 are refused without patching the name, so character 4, the d of standard.bnk,
    // still holds the 2 of the load before.
    for (uint8_t n : {uint8_t(0), uint8_t(10), uint8_t(255)}) {
        rig.show.music.instrumentFileNumber = n;
        LoadInstrumentFile(rig.show);
        EXPECT_EQ(rig.show.dataSegment.Get(data::kBankFileName + 4), '2') << int(n);
    }
    EXPECT_EQ(rig.pc.Dos().OpenFileCount(), 0u);
}

TEST(ParseBank, GivenMoreNamesThanTheIndexHoldsThenItStopsAt500AndWritesNothingBeyondTheTables) {
    MusicRig rig;
    Fill(rig.show.bankSegment, std::vector<uint8_t>(8'096, 0x01));
    // Fills the segment past the tables with a marker, so that a write beyond data::kEnd shows up
    // after the parse.
    for (uint32_t i = data::kEnd; i < rig.show.dataSegment.Size(); ++i) {
        rig.show.dataSegment.Set(i, 0xC3);
    }
    ParseBank(rig.show);
    EXPECT_EQ(rig.show.music.instrumentCount, 500);
    for (uint32_t i = data::kEnd; i < rig.show.dataSegment.Size(); ++i) {
        ASSERT_EQ(rig.show.dataSegment.Get(i), 0xC3) << i;
    }
}

// ---- Track index -------------------------------------------------------------------------

TEST(ParseSong, GivenAnOvershootingLastNoteThenItBelongsToTheTrackAndTheNextTrackFollows) {
    MusicRig rig;
    Fill(rig.show.songSegment,
         MakeSong(1, {SongTrack{5, {{60, 3}, {62, 4}}, {{0, "a"}}}, SongTrack{0, {}, {{0, "b"}}},
                      SongTrack{2, {{64, 2}}, {}}}));
    ParseSong(rig.show);
    const auto& v = rig.show.music.songVoices;
    EXPECT_EQ(v[0].noteCount, 2);
    // Durations 3 and 4 stand against a length of 5: the first note covers 3 ticks, so a second is
    // read although it ends at 7. Two notes of 4 bytes, 15 more bytes and a word then lead to the
    // first event.
    EXPECT_EQ(v[0].firstInstrument, v[0].firstNote + 8 + 15 + 2);
    EXPECT_EQ(v[1].noteCount, 0);
    EXPECT_EQ(v[1].instrumentCount, 1);
    EXPECT_EQ(v[2].noteCount, 1);
    EXPECT_EQ(rig.show.songSegment.GetWord(v[2].firstNote), 64);
    EXPECT_EQ(rig.show.music.songMode, 1);
}

TEST(ParseSong, GivenANoteTrackThatNeverReachesItsLengthThenItEndsAtTheSegmentEnd) {
    MusicRig rig;
    std::vector<uint8_t> song = MakeSong(0, {});
    // Cuts the song to 209 bytes, so voice 1's track starts there: 15 bytes, then its length word
    // at offset 224.
    song.resize(201 + 8);
    // Voice 1 claims 30,000 ticks and every duration is 0.
    song.insert(song.end(), 15, 0);
    PutWord(song, 30'000);
    Fill(rig.show.songSegment, song);
    ParseSong(rig.show);
    const SongVoice& r = rig.show.music.songVoices[0];
    EXPECT_LE(uint32_t(r.firstNote) + 4u * r.noteCount, rig.show.songSegment.Size());
    EXPECT_GT(r.noteCount, 1000);
}

// Random and truncated songs and banks: the whole chain runs, and nothing outside the music's
// segments and tables changes.
TEST(HostileInput, GivenRandomBanksAndSongsThenTheyLoadAndPlayWithinTheirSegments) {
    // The seed is fixed and mt19937 gives the same sequence on any platform, so a failing round
    // can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 24; ++round) {
        MusicRig rig;
        std::vector<uint8_t> bank(size_t(random() % 9000));
        for (auto& b : bank) b = uint8_t(random());
        // Every third round gets a well-formed bank, so that some rounds reach the later stages
        // with instruments in the index.
        if (round % 3 == 0) bank = MakeBank({{"X"}, {"Y"}});
        std::vector<uint8_t> song = MakeSong(uint8_t(round & 1), {SongTrack{40, {{60, 4}}, {}}});
        song.resize(size_t(random() % 9000));
        // Even rounds leave the first 201 bytes alone, odd rounds damage those too; about one byte
        // in four is replaced. The resize before this cuts the song or pads it with zeros.
        for (size_t i = round % 2 ? 0 : 201; i < song.size(); ++i) {
            if (random() % 4 == 0) song[i] = uint8_t(random());
        }
        WriteFile(rig.dir / "standard.bnk", bank);
        WriteFile(rig.dir / "test.rol", song);
        const std::vector<uint8_t> picture(rig.show.pictureSegment.Bytes().begin(),
                                           rig.show.pictureSegment.Bytes().end());
        const std::vector<uint8_t> animation(rig.show.animationSegment.Bytes().begin(),
                                             rig.show.animationSegment.Bytes().end());
        rig.show.backBuffer.Set(0, 0x42);
        RunStartupStage(rig.show, StartupStage::kBank);
        EXPECT_LE(rig.show.music.instrumentCount, 500);
        LoadSongFile(rig.show);
        RunStartupStages(rig.show, StartupStage::kSongVoices, StartupStage::kFm);
        // Set directly, with the timer handler called 400 times in place of real interrupts;
        // RestartSong then goes back over the same damaged song.
        rig.show.music.musicRunning = 1;
        PlayEffectPreset(rig.show, 2);
        for (int t = 0; t < 400; ++t) TimerTickHandler(rig.show);
        RestartSong(rig.show);
        EXPECT_TRUE(
            std::equal(picture.begin(), picture.end(), rig.show.pictureSegment.Bytes().begin()));
        EXPECT_TRUE(std::equal(animation.begin(), animation.end(),
                               rig.show.animationSegment.Bytes().begin()));
        EXPECT_EQ(rig.show.backBuffer.Get(0), 0x42);
        EXPECT_EQ(rig.pc.Dos().OpenFileCount(), 0u);
    }
}

}  // namespace
}  // namespace ts
