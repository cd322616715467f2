// FM music: the operations of the OPL2 layer, the bank, the timbres, the ROL song, the
// sequencer, the effect voices and the timer tick. Their state is state/music_state.h.
#pragma once

#include <cstdint>

#include "state/memory_image.h"
#include "state/music_state.h"

namespace ts {

struct Show;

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
