// The OPL2 at the AdLib ports: register writes with their waits, the voice and operator map, note
// frequencies, key on and off in melodic and percussive mode, and the chip reset. The registers
// and their fields are platform/opl_registers.h's.
#include "music/music.h"
#include "platform/clock.h"
#include "platform/opl_registers.h"
#include "state/show.h"

namespace ts {
namespace {

bool Melodic(const Show& show) {
    return show.music.songMode == 1;
}

}  // namespace

// Index, a wait of 32 loop turns, data, a wait of 64: the chip needs the time between an index
// and its data and between a data write and the next index.
void FmWrite(Show& show, uint8_t reg, uint8_t value) {
    show.pc.Out8(AdLib::kIndexPort, reg);
    show.pc.Spend(32 * cost::kLoopTurn);
    show.pc.Out8(AdLib::kDataPort, value);
    show.pc.Spend(64 * cost::kLoopTurn);
}

OperatorSlots VoiceOperators(int voice) {
    static constexpr uint8_t kModulator[9] = {0x00, 0x01, 0x02, 0x08, 0x09, 0x0A, 0x10, 0x11, 0x12};
    if (voice < 1 || voice > 9) return {};
    const uint8_t modulator = kModulator[voice - 1];
    return {modulator, uint8_t(modulator + 3)};
}

// The bank numbers its drums one below the voices: 7 snare, 8 tom-tom, 9 top cymbal, 10 hi-hat.
uint8_t PercussionOperator(int bankPercussionNumber) {
    switch (bankPercussionNumber) {
        case 7:
            return 0x14;
        case 8:
            return 0x12;
        case 9:
            return 0x15;
        case 10:
            return 0x11;
        default:
            return 0;
    }
}

// Entry i of FNumberTable belongs to note 12 + i. A note below 12 reaches before the table and
// its block wraps; the read stays inside the data segment.
FrequencyBits NoteToFrequency(Show& show, uint16_t note) {
    const uint16_t q = uint16_t(note / 12);
    const uint8_t blockBits = uint8_t((q - 1) << 2);
    const uint16_t entry = uint16_t(data::kFNumberTable + 2 * (note - 12));
    return {show.dataSegment.GetWord(entry), blockBits};
}

KeyPair NoteOn(Show& show, int voice, uint16_t note) {
    const bool melodic = Melodic(show);
    if (voice < 1 || voice > (melodic ? 9 : 11)) return {};
    const bool needsFrequency = melodic || voice <= 7 || voice == 9;
    FrequencyBits f;
    if (needsFrequency && note != 0) f = NoteToFrequency(show, note);
    const uint8_t fnumLow = uint8_t(f.fnumber);
    const uint8_t keyBlock = uint8_t(opl::FnumHighBits(f.fnumber) | f.blockBits);
    const uint8_t channel = uint8_t(voice - 1);
    if (!melodic && voice >= 7) {
        // A drum sounds through BDh; the bass drum and the tom-tom take their pitch from their
        // own channel, the others from channels 7 and 8.
        if (voice == 7 || voice == 9) {
            FmWrite(show, uint8_t(opl::kFnumLow + channel), fnumLow);
            FmWrite(show, uint8_t(opl::kKeyBlock + channel), keyBlock);
        }
        show.music.rhythmShadow = uint8_t(show.music.rhythmShadow | opl::DrumBit(voice));
        FmWrite(show, opl::kRhythm, uint8_t(show.music.rhythmShadow | opl::kRhythmModeBit));
        return {keyBlock, fnumLow};
    }
    const uint8_t keyed = uint8_t(keyBlock | opl::kKeyOnBit);
    FmWrite(show, uint8_t(opl::kFnumLow + channel), fnumLow);
    FmWrite(show, uint8_t(opl::kKeyBlock + channel), keyed);
    return {keyed, fnumLow};
}

// B0h before A0h: the key-off lands on the note's own frequency.
void NoteOff(Show& show, int voice, uint8_t keyBlock, uint8_t fnumLow) {
    const bool melodic = Melodic(show);
    if (voice < 1) return;
    const uint8_t channel = uint8_t(voice - 1);
    if (voice <= 9 && (melodic || voice != 8)) {
        FmWrite(show, uint8_t(opl::kKeyBlock + channel), uint8_t(keyBlock & ~opl::kKeyOnBit));
        FmWrite(show, uint8_t(opl::kFnumLow + channel), fnumLow);
    }
    if (!melodic && voice >= 7 && voice <= 11) {
        show.music.rhythmShadow = uint8_t(show.music.rhythmShadow & ~opl::DrumBit(voice));
        FmWrite(show, opl::kRhythm, show.music.rhythmShadow);
    }
}

void AllNotesOff(Show& show, uint8_t keyBlock, uint8_t fnumLow) {
    const int last = Melodic(show) ? 9 : 11;
    for (int v = 1; v <= last; ++v) NoteOff(show, v, keyBlock, fnumLow);
}

void ClearKeyRegisters(Show& show) {
    for (int c = 0; c < opl::kChannels; ++c) FmWrite(show, uint8_t(opl::kKeyBlock + c), 0);
}

// Every register from 01h to F5h, the undecoded ones included, then every voice keyed off.
void ResetFm(Show& show) {
    for (int reg = opl::kTest; reg <= opl::kLastWaveform; ++reg) FmWrite(show, uint8_t(reg), 0);
    for (SongVoice& r : show.music.songVoices) {
        r.lastKeyBlock = 0;
        r.lastFnumLow = 0;
    }
    AllNotesOff(show, 0, 0);
}

// The snare drum and the hi-hat sound at the pitch of channel 7, a fifth above the note. B7h
// takes the F-number's whole high byte, not only its bits 8-9.
void SetSnarePitch(Show& show, uint16_t note) {
    const FrequencyBits f = NoteToFrequency(show, uint16_t(note + 7));
    FmWrite(show, opl::kFnumLow + 7, uint8_t(f.fnumber));
    FmWrite(show, opl::kKeyBlock + 7, uint8_t((f.fnumber >> 8) | f.blockBits));
}

void PlayPitch(Show& show, int voice, uint16_t note) {
    if (voice < 1 || voice > 9) return;
    const FrequencyBits f = NoteToFrequency(show, note);
    const uint8_t channel = uint8_t(voice - 1);
    FmWrite(show, uint8_t(opl::kFnumLow + channel), uint8_t(f.fnumber));
    FmWrite(show, uint8_t(opl::kKeyBlock + channel),
            uint8_t(opl::FnumHighBits(f.fnumber) | f.blockBits | opl::kKeyOnBit));
}

void FmLongDelay(Show& show) {
    show.pc.Spend(65'535 * cost::kLoopTurn);
}

}  // namespace ts
