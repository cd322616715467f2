// The piano roll: one pass of the song as the sequencer keys it on the chip, the instrument
// changes it applies, and the picture drawn from them.
#include "diag/piano_roll.h"

#include "shell/shell.h"
#include "tests/support/song_files.h"
#include "tests/support/text_rig.h"

namespace ts {
namespace {

using namespace testing_support;

// Members are built in the order they are declared and destroyed in reverse: the machine takes its
// path from the scratch folder and the show takes the machine, so reordering them would hand out
// objects that do not exist yet. A test with its own song or bank fills the segments after this is
// built and before Record.
struct Rig {
    ScratchDir scratch{"roll"};
    Pc pc{TestMachine(kNoon, scratch.Path())};
    Show show{pc};

    // The show brought up as the program brings it up, and one pass of its song recorded.
    SongRoll Record(uint32_t tickLimit = kRollTickLimit) {
        // The FM stage is passed in as a callback instead of being run here, so RecordSongRoll
        // decides when it happens. That stage replaces the first two bytes of each instrument name
        // in the song with a record reference, so a name has to be read before then.
        RunStartupStages(show, StartupStage::kBank, StartupStage::kSong);
        return RecordSongRoll(
            show, [&] { RunStartupStage(show, StartupStage::kFm); }, tickLimit);
    }
};

// The note events of each voice, read from the song's bytes by a walk of its own.
std::vector<std::vector<SongNote>> NoteTracks(const SegmentRef& song) {
    // Song words are stored low byte first.
    auto word = [&](uint32_t p) { return uint16_t(song.Get(p) | (song.Get(p + 1) << 8)); };
    std::vector<std::vector<SongNote>> voices(11);
    uint32_t p = 201;
    // The word at 201 counts the 6-byte tempo events that follow it from 203 on. With one event
    // the walk goes on at 201 + 2 + 6 = 209.
    p += 2 + 6u * word(p);
    for (auto& notes : voices) {
        p += 15;
        const int16_t length = int16_t(word(p));
        p += 2;
        // A note track stores no event count, only its length in ticks, so events are taken until
        // their durations add up to it. Lengths of 0 or below give no events. For a length of 10,
        // durations 4, 2 and 4 end the track after three events of 4 bytes each.
        for (int sum = 0; sum < length;) {
            notes.push_back({word(p), word(p + 2)});
            sum += word(p + 2);
            p += 4;
        }
        p += 15;
        // Instrument events take 14 bytes each, and the two tracks behind them 6 bytes per event.
        // Nothing here is kept, but each count must be stepped over exactly or every later voice
        // is read from the wrong place.
        p += 2 + 14u * word(p);
        for (int track = 0; track < 2; ++track) {
            p += 15;
            p += 2 + 6u * word(p);
        }
    }
    return voices;
}

// Keeps the order of the roll, which the tests rely on when they compare notes by index.
std::vector<RollNote> NotesOf(const SongRoll& roll, int voice) {
    std::vector<RollNote> out;
    for (const RollNote& n : roll.notes)
        if (n.voice == voice) out.push_back(n);
    return out;
}

TEST(RecordSongRoll, GivenTheBuiltInSongThenEachVoicesNotesSoundFromTheirStartToTheNextEvent) {
    Rig rig;
    // The expected notes come from a separate reading of the song's bytes, taken before any
    // startup stage runs, so an error in the recorder cannot slip into both sides of the
    // comparison.
    const auto tracks = NoteTracks(rig.show.songSegment);
    const SongRoll roll = rig.Record();
    ASSERT_TRUE(roll.passEnd.has_value());
    EXPECT_EQ(*roll.passEnd, 587u);
    EXPECT_EQ(roll.songMode, 0);
    size_t total = 0;
    for (int v = 1; v <= 11; ++v) {
        // A note sounds until the voice's next event is taken; the last one until the rewind.
        std::vector<RollNote> expected;
        uint32_t tick = 0;
        const auto& events = tracks[size_t(v - 1)];
        for (size_t i = 0; i < events.size(); ++i) {
            const uint32_t next = tick + events[i].duration;
            // Note number 0 is a rest: it yields no note, but its duration still moves the tick
            // on. Events {60, 4}, {0, 2}, {62, 4} sound at 0 to 4 and at 6 to 10.
            if (events[i].note != 0)
                expected.push_back({v, events[i].note, tick, i + 1 < events.size() ? next : 587});
            tick = next;
        }
        const auto got = NotesOf(roll, v);
        // Stops the test on a difference in size, since the loop below indexes both lists by the
        // same i.
        ASSERT_EQ(got.size(), expected.size()) << "voice " << v;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].note, expected[i].note) << "voice " << v << " note " << i;
            EXPECT_EQ(got[i].start, expected[i].start) << "voice " << v << " note " << i;
            EXPECT_EQ(got[i].end, expected[i].end) << "voice " << v << " note " << i;
        }
        total += got.size();
    }
    // The walk found the song's note tracks: voice 1 has 168 events, voice 2 359.
    EXPECT_EQ(tracks[0].size(), 168u);
    // These counts and the total guard against an empty success: had the walk found no events and
    // the recorder no notes, every comparison above would have passed.
    EXPECT_EQ(tracks[1].size(), 359u);
    EXPECT_GT(total, 0u);
    EXPECT_TRUE(NotesOf(roll, 9).empty());
    EXPECT_TRUE(NotesOf(roll, 10).empty());
}

TEST(RecordSongRoll, GivenTheBuiltInSongThenEveryInstrumentChangeCarriesTheSongsName) {
    Rig rig;
    const SongRoll roll = rig.Record();
    std::vector<std::pair<uint32_t, std::string>> voice1;
    for (const RollInstrument& e : roll.instruments) {
        EXPECT_TRUE(e.resolved) << e.voice << " " << e.name;
        if (e.voice == 1) voice1.emplace_back(e.tick, e.name);
    }
    // The count covers all voices. Voice 1 sets the same instrument at 280 and again at 552, and
    // both entries are expected, so a repeated change is not folded into the one before.
    EXPECT_EQ(roll.instruments.size(), 23u);
    const std::vector<std::pair<uint32_t, std::string>> expected = {
        {0, "eldrum1"}, {280, "hvymetl2"}, {552, "hvymetl2"}};
    EXPECT_EQ(voice1, expected);
}

TEST(RecordSongRoll, GivenAMelodicSongThenRestsAreGapsUnknownNamesAreMarkedAndVoice10IsSilent) {
    Rig rig;
    // The bank holds "piano" alone, so the change at tick 6 names an instrument that cannot be
    // found. It must still be listed with its tick and name, only marked as unresolved.
    Fill(rig.show.bankSegment, MakeBank({{"piano"}}));
    SongTrack v1;
    v1.length = 10;
    v1.notes = {{60, 4}, {0, 2}, {62, 4}};
    v1.instruments = {{0, "piano"}, {6, "nosuch"}};
    std::vector<SongTrack> voices(11);
    voices[0] = v1;
    // Voice 10 gets a real note of 5 ticks in a song of mode 1, so its absence from the roll comes
    // from the mode and not from an empty track.
    voices[9].length = 5;
    voices[9].notes = {{50, 5}};
    Fill(rig.show.songSegment, MakeSong(1, voices));
    const SongRoll roll = rig.Record();
    ASSERT_TRUE(roll.passEnd.has_value());
    EXPECT_EQ(*roll.passEnd, 10u);
    EXPECT_EQ(roll.songMode, 1);
    const auto notes = NotesOf(roll, 1);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].note, 60);
    EXPECT_EQ(notes[0].start, 0u);
    EXPECT_EQ(notes[0].end, 4u);
    EXPECT_EQ(notes[1].note, 62);
    EXPECT_EQ(notes[1].start, 6u);
    EXPECT_EQ(notes[1].end, 10u);
    EXPECT_TRUE(NotesOf(roll, 10).empty());
    ASSERT_EQ(roll.instruments.size(), 2u);
    EXPECT_EQ(roll.instruments[0].name, "piano");
    EXPECT_TRUE(roll.instruments[0].resolved);
    EXPECT_EQ(roll.instruments[1].tick, 6u);
    EXPECT_EQ(roll.instruments[1].name, "nosuch");
    EXPECT_FALSE(roll.instruments[1].resolved);
}

TEST(RecordSongRoll, GivenRepeatedDrumNotesThenEachKeyOnOfTheDrumBitIsANoteOfItsOwn) {
    Rig rig;
    std::vector<SongTrack> voices(11);
    voices[7].length = 6;  // voice 8, the snare drum
    // Two equal notes with no rest between them: a recorder that only watched for changes of pitch
    // or state would report one note from 0 to 6 instead of 0 to 3 and 3 to 6.
    voices[7].notes = {{62, 3}, {62, 3}};
    Fill(rig.show.songSegment, MakeSong(0, voices));
    const SongRoll roll = rig.Record();
    const auto notes = NotesOf(roll, 8);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].start, 0u);
    EXPECT_EQ(notes[0].end, 3u);
    EXPECT_EQ(notes[1].start, 3u);
    EXPECT_EQ(notes[1].end, 6u);
    // Counted over the whole roll, so a drum hit must not turn up under a second voice either.
    EXPECT_EQ(roll.notes.size(), 2u);
}

TEST(RecordSongRoll, GivenAPassLongerThanTheLimitThenTheRecordingStopsThereWithoutAnEnd) {
    Rig rig;
    std::vector<SongTrack> voices(11);
    voices[0].length = 100;
    voices[0].notes = {{48, 100}};
    Fill(rig.show.songSegment, MakeSong(1, voices));
    // The limit of 40 falls inside the single note of 100 ticks. The pass has no end then, and the
    // note still open is closed at the limit, so its end is 40 and not 100.
    const SongRoll roll = rig.Record(40);
    EXPECT_FALSE(roll.passEnd.has_value());
    EXPECT_EQ(roll.ticks, 40u);
    ASSERT_EQ(roll.notes.size(), 1u);
    EXPECT_EQ(roll.notes[0].end, 40u);
}

// Counts exact matches only, in packed red, green, blue triples. A pixel blended with another
// colour does not count, so the tests must use the very colours that are drawn.
size_t CountColour(const Pc::Picture& p, uint8_t r, uint8_t g, uint8_t b) {
    size_t n = 0;
    for (size_t i = 0; i + 2 < p.rgb.size(); i += 3)
        if (p.rgb[i] == r && p.rgb[i + 1] == g && p.rgb[i + 2] == b) ++n;
    return n;
}

TEST(DrawSongRoll, GivenTheAxesThenNotesAreNamedAndTicksAreGivenInSecondsToo) {
    const struct {
        int note;
        const char* name;
    } notes[] = {{60, "C4"}, {12, "C0"}, {61, "C#4"}, {71, "B4"}, {107, "B7"}, {69, "A4"}};
    // The octave is the note number divided by 12, less 1: 60 gives 5 - 1 = 4, and 107 gives 8 - 1
    // = 7 with remainder 11, a B.
    for (const auto& n : notes) EXPECT_EQ(NoteName(n.note), n.name) << n.note;
    // 18.2 timer ticks a second, two to a song tick: 587 ticks are 64.5 s.
    EXPECT_EQ(TickSeconds(0), "0.0 s");
    // 9.1 song ticks make a second, so 64 ticks are 7.03 s, shown with one decimal.
    EXPECT_EQ(TickSeconds(64), "7.0 s");
    EXPECT_EQ(TickSeconds(587), "64.5 s");
    // The drums' legend takes room below a percussive song's roll, none below a melodic one's.
    SongRoll roll;
    roll.ticks = 64;
    roll.notes = {{1, 60, 0, 8}};
    roll.songMode = 1;
    const int melodic = DrawSongRoll(roll).height;
    roll.songMode = 0;
    EXPECT_GT(DrawSongRoll(roll).height, melodic);
}

TEST(DrawSongRoll, GivenLongerNotesThenTheirVoiceColourCoversMoreOfThePicture) {
    SongRoll a;
    a.passEnd = 40;
    a.ticks = 41;
    a.notes = {{4, 60, 0, 4}};
    // The copies keep the pass end and tick count of the first roll, so the pictures have the same
    // size and any difference in colour counts comes from the notes.
    SongRoll b = a;
    b.notes = {{4, 60, 0, 8}};
    SongRoll none = a;
    none.notes.clear();
    const Pc::Picture pa = DrawSongRoll(a);
    const Pc::Picture pb = DrawSongRoll(b);
    const Pc::Picture pn = DrawSongRoll(none);
    ASSERT_EQ(pa.width, pb.width);
    ASSERT_EQ(pa.height, pb.height);
    // Voice 4's lane colour: the legend alone without notes, more with each tick of note.
    const size_t n = CountColour(pn, 120, 210, 80);
    const size_t na = CountColour(pa, 120, 210, 80);
    const size_t nb = CountColour(pb, 120, 210, 80);
    EXPECT_GT(na, n);
    EXPECT_GT(nb, na);
    EXPECT_EQ(CountColour(pa, 230, 80, 80), CountColour(pn, 230, 80, 80));  // voice 1 unchanged
    // The pass end is a white line through the band and the notes.
    EXPECT_GT(CountColour(pa, 255, 255, 255), size_t(pa.height / 2));
}

TEST(DrawSongRoll, GivenANoteNumberBeyond127ThenThePictureStopsAtTheTopNote) {
    SongRoll normal;
    normal.passEnd = 8;
    normal.ticks = 9;
    normal.notes = {{1, 125, 0, 4}};
    SongRoll wild = normal;
    // The second note is far above the MIDI range. Identical bytes show that it neither stretches
    // the pitch axis nor leaves a pixel, although its ticks lie inside the roll.
    wild.notes.push_back({1, 5000, 4, 8});
    const Pc::Picture a = DrawSongRoll(normal);
    const Pc::Picture b = DrawSongRoll(wild);
    EXPECT_EQ(a.height, b.height);
    EXPECT_TRUE(a.rgb == b.rgb);
}

}  // namespace
}  // namespace ts
