// The song sequencer: one song tick every second timer tick, the instrument and note steps of
// each voice, the end of a pass and the rewind.
//
// While an effect holds a voice (its `enabled` is 0) the song keeps that voice's timing:
// durations count down and the cursors advance, but the song programs no timbre and keys no note
// there. When the effect ends the voice keeps the effect's timbre; only an instrument event the
// song passed over meanwhile is programmed when the song next plays the voice, so no instrument
// change of the song is lost. Without one, the voice's next instrument event is the next write
// of its timbre.
#include "music/music.h"
#include "state/show.h"

namespace ts {
namespace {

constexpr int kPlayedVoicesMelodic = 9;

bool Played(const Show& show, int voice) {
    return !(show.music.songMode == 1 && voice > kPlayedVoicesMelodic);
}

// The record the resolution found for the instrument event at `event`, + 1; 0 for an event whose
// name is not in the bank (or that does not start in the SongSegment).
uint16_t ResolvedRecord(const Show& show, uint16_t event) {
    return event < show.music.eventRecord.size() ? show.music.eventRecord[event] : 0;
}

// The instrument event passed over while an effect held the voice, programmed once the song has
// the voice again.
void ApplySkippedInstrument(Show& show, int voice, SongVoice& r) {
    if (!r.enabled || r.skippedInstrument == 0) return;
    SetTimbre(show, int16_t(voice), InstrumentReference(uint16_t(r.skippedInstrument - 1)));
    r.skippedInstrument = 0;
}

// Keys every voice off with its saved pair and rewinds every track. At the end of a pass a voice
// that an effect holds is not keyed off: the note sounding there is the effect's.
void Rewind(Show& show, bool spareEffectVoices) {
    MusicState& m = show.music;
    m.songFinished = 1;
    m.currentSongTick = 0;
    m.tickDivider = 0;
    for (int v = 1; v <= kVoiceCount; ++v) {
        SongVoice& r = m.songVoices[size_t(v - 1)];
        if (!(spareEffectVoices && !r.enabled)) NoteOff(show, v, r.lastKeyBlock, r.lastFnumLow);
        r.lastKeyBlock = 0;
        r.lastFnumLow = 0;
        r.nextNote = r.firstNote;
        r.ticksLeft = 0;
        r.ticksElapsed = 0;
        r.notesTaken = 0;
        r.nextInstrument = r.firstInstrument;
        r.instrumentsApplied = 0;
    }
}

}  // namespace

void SongTick(Show& show) {
    MusicState& m = show.music;
    if (m.tickDivider > 0) {
        m.tickDivider = int16_t(m.tickDivider - 1);
        return;
    }
    m.tickDivider = 2;
    m.songFinished = 1;
    for (int v = 1; v <= kVoiceCount; ++v) {
        if (!Played(show, v)) continue;
        SongVoice& r = m.songVoices[size_t(v - 1)];
        InstrumentStep(show, v, r, m.currentSongTick);
        ApplySkippedInstrument(show, v, r);
        NoteStep(show, v, r);
        if (r.ticksLeft != 0) {
            r.ticksLeft = int16_t(r.ticksLeft - 1);
            m.songFinished = 0;
        }
    }
    m.currentSongTick = uint16_t(m.currentSongTick + 1);
    if (m.songFinished == 1) Rewind(show, true);
    m.tickDivider = int16_t(m.tickDivider - 1);
}

// Only an event on exactly this tick applies, at most one a tick. An event whose name the bank
// lacks is passed over: nothing is programmed from its bytes.
void InstrumentStep(Show& show, int voice, SongVoice& r, uint16_t tick) {
    if (r.instrumentsApplied >= r.instrumentCount) return;
    if (show.songSegment.GetWord(r.nextInstrument) != tick) return;
    const uint16_t record = ResolvedRecord(show, r.nextInstrument);
    if (record != 0) {
        if (r.enabled) {
            SetTimbre(show, int16_t(voice), InstrumentReference(uint16_t(record - 1)));
            r.skippedInstrument = 0;
        } else {
            r.skippedInstrument = record;
        }
    }
    r.nextInstrument = uint16_t(r.nextInstrument + kInstrumentEventSize);
    r.instrumentsApplied = int16_t(r.instrumentsApplied + 1);
}

// A note sounds from the song tick it is taken until the voice's next event is taken; the last
// note of a track sounds on until the pass ends.
void NoteStep(Show& show, int voice, SongVoice& r) {
    if (r.ticksElapsed >= r.noteTrackLength) return;
    if (r.notesTaken >= r.noteCount) return;  // the track ended at the end of the SongSegment
    if (r.ticksLeft > 0) return;
    const uint16_t note = show.songSegment.GetWord(r.nextNote);
    const uint16_t duration = show.songSegment.GetWord(uint16_t(r.nextNote + 2));
    if (r.enabled) {
        NoteOff(show, voice, r.lastKeyBlock, r.lastFnumLow);
        if (note != 0) {
            const KeyPair pair = NoteOn(show, voice, note);
            r.lastKeyBlock = pair.keyBlock;
            r.lastFnumLow = pair.fnumLow;
        }
    }
    r.ticksLeft = int16_t(duration);
    r.ticksElapsed = int16_t(r.ticksElapsed + duration);
    r.nextNote = uint16_t(r.nextNote + 4);
    r.notesTaken = uint16_t(r.notesTaken + 1);
}

void RestartSong(Show& show) {
    Rewind(show, false);
}

void ApplyStartInstruments(Show& show) {
    for (int v = 1; v <= kVoiceCount; ++v) {
        if (Played(show, v)) InstrumentStep(show, v, show.music.songVoices[size_t(v - 1)], 0);
    }
}

// The drum timbres of the bank for the bass drum, snare, tom-tom and hi-hat; the top cymbal is
// left as it is.
void SetPercussionTimbres(Show& show) {
    SetTimbre(show, 7, InstrumentReference(14));
    SetTimbre(show, 8, InstrumentReference(113));
    SetTimbre(show, 9, InstrumentReference(135));
    SetTimbre(show, 11, InstrumentReference(65));
}

}  // namespace ts
