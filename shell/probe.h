// The show's questions: everything a front end, a capture or a test outside the show may ask of a
// running show, between chip writes or during them. It reads the show's state and changes none of
// it; nothing outside the show reads that state's fields directly.
#pragma once

namespace ts {

struct Show;

// ---- The song --------------------------------------------------------------------------
// The first frame has set MusicRunning: the timer tick advances the song.
bool SongStarted(const Show& show);
// The song has played at least one song tick since it was last rewound.
bool SongUnderway(const Show& show);
// The sequencer is rewinding every track (at the end of a pass, or in RestartSong): a chip write
// made now is one of the rewind's key-offs.
bool SongAtPassRewind(const Show& show);

// ---- The hooks -------------------------------------------------------------------------
// The 1Ch vector holds TimerTickHandler: from InstallTimerHandler to RestoreTimerVector, the
// timer tick runs the effect voices and the song.
bool TimerHookInstalled(const Show& show);
// The 09h vector holds KeyboardHandler: from InstallKeyboardHandler to RestoreKeyboardVector,
// an Esc reaches the quit flag.
bool KeyboardHookInstalled(const Show& show);

// ---- The keyboard handler's flags --------------------------------------------------------
// The pause flag that P toggles.
bool PauseFlagSet(const Show& show);
// The switch that F1 toggles (nothing in the show reads it).
bool F1SwitchSet(const Show& show);

}  // namespace ts
