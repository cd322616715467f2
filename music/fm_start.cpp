// FM start-up and the timer-tick handler that runs the effect voices and the song.
#include "music/music.h"
#include "platform/opl_registers.h"
#include "state/show.h"

namespace ts {

// Rhythm mode first (percussive songs), the names resolved, the chip cleared, every voice keyed
// off and rewound, then the fixed pitches of channels 7 and 8 for the drums that take theirs
// from there: note 43 (snare, hi-hat) and note 36 (tom-tom, top cymbal).
void InitFm(Show& show) {
    if (show.music.songMode == 0) {
        FmWrite(show, opl::kRhythm, opl::kRhythmModeBit);
        show.music.rhythmShadow = opl::kRhythmModeBit;
    }
    ResolveSongInstruments(show);
    ResetFm(show);
    RestartSong(show);
    FmWrite(show, opl::kFnumLow + 7, 0x01);
    FmWrite(show, opl::kKeyBlock + 7, 0x0A);  // F-number 201h, block 2
    FmWrite(show, opl::kFnumLow + 8, 0x57);
    FmWrite(show, opl::kKeyBlock + 8, 0x09);  // F-number 157h, block 2
}

// Interrupt 1Ch. Runs with interrupts disabled from entry to return and does not chain.
void TimerTickHandler(Show& show) {
    EffectTick(show);
    if (show.music.musicRunning == 1) SongTick(show);
}

}  // namespace ts
