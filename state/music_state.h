// The music's globals: the song voices and the effect voices, the bank parse, the song index and
// the sequencer, with the sizes of the bank tables in the data segment.
#pragma once

#include <array>
#include <cstdint>

#include "state/memory_image.h"

namespace ts {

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
    // The latest instrument event the song passed over while an effect held the voice (record
    // number + 1, 0 for none): the song programs it when it next plays the voice.
    uint16_t skippedInstrument = 0;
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

}  // namespace ts
