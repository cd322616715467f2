// FM start-up and the timer-tick handler that runs the effect voices and the song.
#include "music/music.h"
#include "state/show.h"

namespace ts {

// Rhythm mode first (percussive songs), the names resolved, the chip cleared, every voice keyed
// off and rewound, then the fixed pitches of channels 7 and 8 for the drums that take theirs
// from there: note 43 (snare, hi-hat) and note 36 (tom-tom, top cymbal).
void InitFm(Show& show) {
    if (show.music.songMode == 0) {
        FmWrite(show, 0xBD, 0x20);
        show.music.rhythmShadow = 0x20;
    }
    ResolveSongInstruments(show);
    ResetFm(show);
    RestartSong(show);
    FmWrite(show, 0xA7, 0x01);
    FmWrite(show, 0xB7, 0x0A);
    FmWrite(show, 0xA8, 0x57);
    FmWrite(show, 0xB8, 0x09);
}

// Interrupt 1Ch. Runs with interrupts disabled from entry to return and does not chain.
void TimerTickHandler(Show& show) {
    EffectTick(show);
    if (show.music.musicRunning == 1) SongTick(show);
}

}  // namespace ts
