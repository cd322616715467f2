// The ROL song: the walk over the SongSegment that indexes the tempo track and the four tracks of
// each of the eleven voices, and the loader of "test.rol".
//
// Layout: a 201-byte header (mode at byte 53), the tempo track (count, 6-byte events), then per
// voice a note track (15-byte name, total length in ticks, 4-byte note/duration events up to that
// length), an instrument track (15-byte name, count, 14-byte events), a volume and a pitch track
// (15-byte name, count, 6-byte events). All offsets and products are 16-bit.
#include "music/music.h"
#include "state/show.h"

namespace ts {
namespace {

constexpr uint16_t kHeaderSize = 201;
constexpr uint16_t kModeOffset = 53;
constexpr uint16_t kTrackNameSize = 15;
constexpr uint16_t kNoteEventSize = 4;
constexpr uint16_t kTempoEventSize = 6;
constexpr uint16_t kVolumeEventSize = 6;
constexpr uint16_t kPitchEventSize = 6;

uint16_t ReadWord(Show& show) {
    MusicState& m = show.music;
    const uint16_t value = show.songSegment.GetWord(m.songReadPos);
    SongSkip(show, 2);
    return value;
}

// The note track ends with the first event at which the running sum of durations is no longer
// below the total length. The walk also ends where the next event would leave the SongSegment:
// a track whose durations never reach its length holds the events that lie inside.
void IndexNoteTrack(Show& show, SongVoice& r) {
    MusicState& m = show.music;
    SongSkip(show, kTrackNameSize);
    r.firstNote = r.nextNote = uint16_t(m.songReadPos + 2);
    r.noteTrackLength = int16_t(ReadWord(show));
    r.ticksLeft = 0;
    r.noteCount = 0;
    uint16_t sum = 0;
    if (int16_t(sum) < r.noteTrackLength) {
        do {
            if (uint32_t(m.songReadPos) + kNoteEventSize > show.songSegment.Size()) break;
            SongSkip(show, kNoteEventSize);
            sum = uint16_t(sum + show.songSegment.GetWord(uint16_t(m.songReadPos - 2)));
            r.noteCount = uint16_t(r.noteCount + 1);
        } while (sum < uint16_t(r.noteTrackLength));
    }
    SongSkip(show, kTrackNameSize);
}

void IndexInstrumentTrack(Show& show, SongVoice& r) {
    MusicState& m = show.music;
    r.firstInstrument = r.nextInstrument = uint16_t(m.songReadPos + 2);
    r.instrumentCount = int16_t(ReadWord(show));
    r.instrumentsApplied = 0;
    SongSkip(show, uint16_t(r.instrumentCount * kInstrumentEventSize));
    SongSkip(show, kTrackNameSize);
}

void IndexVolumeTrack(Show& show, SongVoice& r) {
    MusicState& m = show.music;
    r.firstVolume = r.nextVolume = uint16_t(m.songReadPos + 2);
    r.volumeCount = ReadWord(show);
    r.volumesApplied = 0;
    SongSkip(show, uint16_t(r.volumeCount * kVolumeEventSize));
    SongSkip(show, kTrackNameSize);
}

void IndexPitchTrack(Show& show, SongVoice& r) {
    MusicState& m = show.music;
    r.firstPitch = r.nextPitch = uint16_t(m.songReadPos + 2);
    r.pitchCount = ReadWord(show);
    r.pitchesApplied = 0;
    SongSkip(show, uint16_t(r.pitchCount * kPitchEventSize));
}

}  // namespace

void SongRead(Show& show, uint16_t count, uint16_t destination) {
    MusicState& m = show.music;
    for (uint16_t i = 0; i < count; ++i) {
        show.dataSegment.Set(uint16_t(destination + i), show.songSegment.Get(m.songReadPos));
        m.songReadPos = uint16_t(m.songReadPos + 1);
    }
}

void SongSkip(Show& show, uint16_t count) {
    show.music.songReadPos = uint16_t(show.music.songReadPos + count);
}

// Nothing is validated: a malformed song is walked as if it were well formed, every read
// confined to the SongSegment. A new song's names have not been resolved yet.
void ParseSong(Show& show) {
    MusicState& m = show.music;
    m.songReadPos = 0;
    SongRead(show, kHeaderSize, data::kSongHeader);
    m.songMode = show.dataSegment.Get(data::kSongHeader + kModeOffset);
    m.tempoFirst = uint16_t(m.songReadPos + 2);
    const uint16_t tempoCount = ReadWord(show);
    SongSkip(show, uint16_t(tempoCount * kTempoEventSize));
    m.tempoEnd = m.songReadPos;
    m.eventRecord.fill(0);
    for (SongVoice& r : m.songVoices) {
        IndexNoteTrack(show, r);
        IndexInstrumentTrack(show, r);
        IndexVolumeTrack(show, r);
        IndexPitchTrack(show, r);
        r.skippedInstrument = 0;
    }
}

// Replaces the song with "test.rol", cut at the end of the SongSegment; the track index keeps
// describing the previous song until the song is parsed again.
void LoadSongFile(Show& show) {
    LoadWholeFile(show, data::kSongFileName, show.songSegment.Far(0),
                  uint16_t(show.songSegment.Size()));
    show.music.songReadPos = 0;
}

}  // namespace ts
