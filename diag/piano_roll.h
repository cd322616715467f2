// The piano roll of the song: one pass as the sequencer plays it on the chip, recorded key-on by
// key-on, and drawn as a picture with time in song ticks across and note numbers up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace ts {

struct Show;

// A note that sounded on the chip: voice 1-11, from the song tick of its key-on to that of its
// key-off (the end of the recording for one still sounding).
struct RollNote {
    int voice = 0;
    uint16_t note = 0;
    uint32_t start = 0;
    uint32_t end = 0;
};

// An instrument event the sequencer applied, with the name the song gave it.
struct RollInstrument {
    int voice = 0;
    uint32_t tick = 0;
    std::string name;
    bool resolved = false;  // false: the bank lacks the name and no timbre was programmed
};

struct SongRoll {
    uint8_t songMode = 0;
    std::vector<RollNote> notes;
    std::vector<RollInstrument> instruments;
    std::optional<uint32_t> passEnd;  // the song tick at which the song rewound
    uint32_t ticks = 0;               // song ticks recorded
};

// Song ticks after which a pass that has not ended is cut off.
inline constexpr uint32_t kRollTickLimit = 70'000;

// Records one pass of the song on a show whose bank and song are loaded: reads the song's
// instrument names, watches the chip while `fmStartup` runs the FM start-up, then runs the
// timer-tick handler with the music running. Bringing the show up is the caller's (the shell's
// named start-up stages), so the roll needs nothing above the music.
SongRoll RecordSongRoll(Show& show, const std::function<void()>& fmStartup,
                        uint32_t tickLimit = kRollTickLimit);

// A note number by name, for the picture's note axis: note 60 is the C that block 4 plays
// (middle C, C4), as MIDI counts; note 12 is C0.
std::string NoteName(int note);
// A song tick's time from the start of the pass, for the picture's time axis: "12.3 s" (a song
// tick is two timer ticks of 65,536 / 1,193,182 s).
std::string TickSeconds(uint32_t tick);

// The picture: a lane colour per voice, instrument changes named in a band per voice above the
// notes, the pass end as a white line, the time in song ticks and in seconds below, the notes'
// rows by name at every C, and in percussive mode the drums' names in a legend.
Picture DrawSongRoll(const SongRoll& roll);

}  // namespace ts
