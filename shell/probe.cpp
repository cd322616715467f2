// The show's questions, read from its state.
#include "shell/probe.h"

#include "state/show.h"

namespace ts {

bool SongStarted(const Show& show) {
    return show.music.musicRunning == 1;
}

bool SongUnderway(const Show& show) {
    return show.music.currentSongTick != 0;
}

// Rewind clears the tick and the divider and leaves the song finished. A song tick sets the
// divider to 2 before its steps and takes it below 0 after a rewind, and the divider's count-down
// between song ticks runs with the tick past 0, so the three hold together only inside a rewind,
// or after a RestartSong that no song tick has followed yet.
bool SongAtPassRewind(const Show& show) {
    const MusicState& m = show.music;
    return m.currentSongTick == 0 && m.songFinished == 1 && m.tickDivider == 0;
}

bool TimerHookInstalled(const Show& show) {
    return show.pc.Vector(0x1C) == show.codeSegment.Far(code::kTimerTickHandler);
}

bool KeyboardHookInstalled(const Show& show) {
    return show.pc.Vector(0x09) == show.codeSegment.Far(code::kKeyboardHandler);
}

bool PauseFlagSet(const Show& show) {
    return show.keyboard.pauseFlag != 0;
}

bool F1SwitchSet(const Show& show) {
    return show.keyboard.f1Switch != 0;
}

}  // namespace ts
