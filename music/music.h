// FM music: the operations of the OPL2 layer, the bank, the timbres, the ROL song, the
// sequencer, the effect voices and the timer tick, and the music subsystem's state.
#pragma once

#include <array>
#include <cstdint>

#include "state/memory_image.h"

namespace ts {

struct Show;

// One voice of the song: its track index into the SongSegment and its playback cursors.
struct SongVoice {
    uint8_t enabled = 0;  // 1 while the song owns the voice, 0 while an effect holds it
    int16_t noteTrackLength = 0;
    int16_t ticksLeft = 0;
    uint8_t lastKeyBlock = 0;
    uint8_t lastFnumLow = 0;
    int16_t instrumentCount = 0;
    int16_t instrumentsApplied = 0;
    uint16_t volumeCount = 0;
    uint16_t volumesApplied = 0;
    uint16_t pitchCount = 0;
    uint16_t pitchesApplied = 0;
    uint16_t firstNote = 0;
    uint16_t nextNote = 0;
    uint16_t firstInstrument = 0;
    uint16_t nextInstrument = 0;
    uint16_t firstVolume = 0;
    uint16_t nextVolume = 0;
    uint16_t firstPitch = 0;
    uint16_t nextPitch = 0;
    int16_t ticksElapsed = 0;
    // The note events the track index holds: the walk of the note track stops at the end of the
    // SongSegment, so a track whose durations never reach its length ends there.
    uint16_t noteCount = 0;
    uint16_t notesTaken = 0;
    // The timbre the song last gave the voice (record number + 1, 0 for none), and whether an
    // effect has put its own timbre on the voice since: the song gives its timbre back when it
    // takes the voice again.
    uint16_t songTimbre = 0;
    uint8_t timbreTaken = 0;
};

// One voice of the one-shot effects.
struct EffectVoice {
    uint8_t state = 0;  // 0 idle, 2 sounding, anything else triggered
    int16_t duration = 0;
    int16_t elapsed = 0;
    uint8_t lastKeyBlock = 0;
    uint8_t lastFnumLow = 0;
    uint16_t instrument = 0;  // data-segment address of an InstrumentRecord
    uint16_t note = 0;
};

inline constexpr int kVoiceCount = 11;
inline constexpr uint16_t kBankIndexEntries = 500;
inline constexpr uint16_t kInstrumentRecords = 480;
inline constexpr uint16_t kBankIndexEntrySize = 10;
inline constexpr uint16_t kInstrumentRecordSize = 30;
inline constexpr uint16_t kInstrumentEventSize = 14;

// The music subsystem's globals (bank parse, song index, sequencer, effect voices).
struct MusicState {
    uint8_t musicRunning = 0;

    // OPL2 layer
    uint8_t rhythmShadow = 0;

    // Bank
    uint16_t bankReadPos = 0;
    uint16_t instrumentCount = 0;
    uint8_t nameFound = 0;
    uint8_t instrumentFileNumber = 0;
    uint16_t recordDestination = 0;

    // Song
    uint16_t songReadPos = 0;
    uint8_t songMode = 0;
    uint16_t tempoFirst = 0;
    uint16_t tempoEnd = 0;
    std::array<SongVoice, kVoiceCount> songVoices{};
    // The outcome of name resolution for the instrument event starting at each SongSegment
    // offset: record number + 1 where the name was found in the bank, 0 where it was not.
    std::array<uint16_t, kSongLayout.size> eventRecord{};

    // Sequencer
    uint16_t currentSongTick = 0;
    int16_t tickDivider = 0;
    uint8_t songFinished = 0;

    // Effect voices
    std::array<EffectVoice, kVoiceCount> effectVoices{};
};

// The pair NoteOn hands back for the matching NoteOff.
struct KeyPair {
    uint8_t keyBlock = 0;
    uint8_t fnumLow = 0;
};

struct FrequencyBits {
    uint16_t fnumber = 0;
    uint8_t blockBits = 0;  // block shifted left by 2
};

struct OperatorSlots {
    uint8_t modulator = 0;
    uint8_t carrier = 0;
};

// Fills the preloaded tables of the data segment that belong to the music (FNumberTable).
void PreloadMusicTables(Show& show);

// ---- OPL2 register access and voice map --------------------------------------------------
void FmWrite(Show& show, uint8_t reg, uint8_t value);
OperatorSlots VoiceOperators(int voice);
uint8_t PercussionOperator(int bankPercussionNumber);
FrequencyBits NoteToFrequency(Show& show, uint16_t note);
KeyPair NoteOn(Show& show, int voice, uint16_t note);
void NoteOff(Show& show, int voice, uint8_t keyBlock, uint8_t fnumLow);
void AllNotesOff(Show& show, uint8_t keyBlock, uint8_t fnumLow);
void ClearKeyRegisters(Show& show);
void ResetFm(Show& show);
void SetSnarePitch(Show& show, uint16_t note);
void PlayPitch(Show& show, int voice, uint16_t note);
void FmLongDelay(Show& show);

// ---- Instrument bank ---------------------------------------------------------------------
void LoadBankFile(Show& show);
void ParseBank(Show& show);
void BankRead(Show& show, uint16_t count, uint16_t destination);
void BankSkip(Show& show, uint16_t count);
void UpperCaseName(const SegmentRef& segment, uint16_t offset);
bool NamesMatch(Show& show, uint16_t songName, uint16_t indexName);
bool FindInstrument(Show& show, uint16_t event);
void ResolveSongInstruments(Show& show);
void LoadInstrumentFile(Show& show);
void LoadRecordFile(Show& show, uint16_t fileName);
// The data-segment address of InstrumentRecord `record`, the reference the song and the effect
// voices hold.
uint16_t InstrumentReference(uint16_t record);

// ---- Timbre programming ------------------------------------------------------------------
void SetTimbre(Show& show, int16_t voice, uint16_t record);
void ProgramTimbre(Show& show, int16_t voice, uint16_t record);

// ---- ROL song and track index ------------------------------------------------------------
void SongRead(Show& show, uint16_t count, uint16_t destination);  // to a data-segment offset
void SongSkip(Show& show, uint16_t count);
void ParseSong(Show& show);
void LoadSongFile(Show& show);

// ---- Sequencer ---------------------------------------------------------------------------
void SongTick(Show& show);
void InstrumentStep(Show& show, int voice, SongVoice& r, uint16_t tick);
void NoteStep(Show& show, int voice, SongVoice& r);
void RestartSong(Show& show);
void ApplyStartInstruments(Show& show);
void SetPercussionTimbres(Show& show);
// What a listener outside the show may ask of the song, between chip writes or during them.
// The first frame has set MusicRunning: the timer tick advances the song.
bool SongStarted(const Show& show);
// The song has played at least one song tick since it was last rewound.
bool SongUnderway(const Show& show);
// The sequencer is rewinding every track (at the end of a pass, or in RestartSong): a chip write
// made now is one of the rewind's key-offs.
bool SongAtPassRewind(const Show& show);

// ---- Effect voices -----------------------------------------------------------------------
void TriggerEffect(Show& show, int voice, uint16_t instrument, int16_t duration, uint16_t note);
void PlayEffectPreset(Show& show, uint16_t preset);
void EffectTick(Show& show);
void EnableAllSongVoices(Show& show);
void SetSongVoiceEnable(Show& show, int voice, uint8_t value);
void ClearEffectVoices(Show& show);

// ---- FM start-up and timer tick ----------------------------------------------------------
void InitFm(Show& show);
void TimerTickHandler(Show& show);

}  // namespace ts
