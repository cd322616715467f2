// Effect voices: one-shot notes on any of the eleven FM voices beside the song, run from the
// timer tick, and the three preset effects.
#include "music/music.h"
#include "state/show.h"

namespace ts {
namespace {

struct EffectPreset {
    int voice;
    uint16_t instrument;
    int16_t duration;  // timer ticks
    uint16_t note;
};
// "BELLS", "POPBASS1", and an empty entry of the bank whose timbre is all zeros.
constexpr EffectPreset kPresets[3] = {{6, 16, 20, 70}, {1, 101, 20, 40}, {1, 176, 200, 12}};

bool ValidVoice(int voice) {
    return voice >= 1 && voice <= kVoiceCount;
}

}  // namespace

// The state byte is written last: the timer tick never starts an effect from a half-written
// record.
void TriggerEffect(Show& show, int voice, uint16_t instrument, int16_t duration, uint16_t note) {
    if (!ValidVoice(voice)) return;
    show.music.songVoices[size_t(voice - 1)].enabled = 0;
    EffectVoice& x = show.music.effectVoices[size_t(voice - 1)];
    x.instrument = InstrumentReference(instrument);
    x.elapsed = 0;
    x.note = note;
    x.duration = duration;
    x.state = 1;
}

void PlayEffectPreset(Show& show, uint16_t preset) {
    if (preset < 1 || preset > 3) return;
    const EffectPreset& p = kPresets[preset - 1];
    TriggerEffect(show, p.voice, p.instrument, p.duration, p.note);
}

// On its first tick an effect programs its timbre, cuts whatever the song plays on the voice and
// keys its note; `duration` ticks after that it keys the note off and gives the voice back.
void EffectTick(Show& show) {
    MusicState& m = show.music;
    for (int e = 1; e <= kVoiceCount; ++e) {
        EffectVoice& x = m.effectVoices[size_t(e - 1)];
        SongVoice& song = m.songVoices[size_t(e - 1)];
        if (x.state == 0) continue;
        if (x.state != 2) {
            SetTimbre(show, int16_t(e), x.instrument);
            NoteOff(show, e, 0, 0);
            x.state = 2;
            const KeyPair pair = NoteOn(show, e, x.note);
            x.lastKeyBlock = pair.keyBlock;
            x.lastFnumLow = pair.fnumLow;
        }
        x.elapsed = int16_t(x.elapsed + 1);
        if (x.elapsed > x.duration) {
            x.state = 0;
            NoteOff(show, e, x.lastKeyBlock, x.lastFnumLow);
            song.enabled = 1;
        }
    }
}

void EnableAllSongVoices(Show& show) {
    for (SongVoice& r : show.music.songVoices) r.enabled = 1;
}

void SetSongVoiceEnable(Show& show, int voice, uint8_t value) {
    if (ValidVoice(voice)) show.music.songVoices[size_t(voice - 1)].enabled = value;
}

void ClearEffectVoices(Show& show) {
    for (EffectVoice& x : show.music.effectVoices) x.state = 0;
}

}  // namespace ts
