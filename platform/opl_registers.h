// The OPL2's (YM3812) registers as the AdLib card's data port reaches them: which indices the chip
// has, each field of each register by name, and the key state of the eleven voices that a stream
// of writes leaves on the chip. Plain functions of register values, for anything that reads
// writes: the capture writers, the piano roll, the chip wrapper, the tests.
//
// Register map (s = operator slot, c = channel 0-8; bits 7 to 0):
//
//   01h      -    -    WSE  -    -    -    -    -      test; WSE: wave select enable
//   02h      timer 1 count (80 us steps)
//   03h      timer 2 count (320 us steps)
//   04h      RST  MT1  MT2  -    -    -    ST2  ST1    timer control
//   08h      CSM  SEL  -    -    -    -    -    -      speech mode; SEL: note select
//   20h+s    AM   VIB  EGT  KSR  MULT-------------     tremolo, vibrato, sustaining, KSR, multiple
//   40h+s    KSL------ TL-----------------------       key scale level, total level (attenuation)
//   60h+s    AR----------------  DR----------------    attack rate, decay rate
//   80h+s    SL----------------  RR----------------    sustain level, release rate
//   A0h+c    F-number bits 0-7
//   B0h+c    -    -    KON  BLOCK---------- FNUM 9-8   key on, octave, F-number bits 8-9
//   BDh      DAM  DVB  RHY  BD   SD   TOM  TC   HH     deep tremolo, deep vibrato, rhythm mode,
//                                                      the five drums' key bits
//   C0h+c    -    -    -    -    FB------------ CNT    feedback, connection (1: additive)
//   E0h+s    -    -    -    -    -    -    WS-----    waveform (only while WSE is set)
//
// Slots: the low five bits of an operator register, 00h-05h, 08h-0Dh and 10h-15h (18 slots;
// 06h, 07h, 0Eh, 0Fh and 16h-1Fh name none). Channel c has the slots 8 * (c / 3) + c % 3 and
// that plus 3, its modulator and its carrier. With RHY set, channels 6-8 are the drums: the
// bass drum on channel 6 (both slots), the hi-hat and the snare drum on channel 7's, the tom-tom
// and the top cymbal on channel 8's, each keyed by its bit in BDh.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ts::opl {

// ---- Which registers exist ------------------------------------------------------------------

inline constexpr uint8_t kTest = 0x01;
inline constexpr uint8_t kTimer1 = 0x02;
inline constexpr uint8_t kTimer2 = 0x03;
inline constexpr uint8_t kTimerControl = 0x04;
inline constexpr uint8_t kNoteSelect = 0x08;
inline constexpr uint8_t kRhythm = 0xBD;
// The first register of each group: + slot for the operator registers, + channel for A0h-C8h.
inline constexpr uint8_t kTremoloVibrato = 0x20;
inline constexpr uint8_t kLevel = 0x40;
inline constexpr uint8_t kAttackDecay = 0x60;
inline constexpr uint8_t kSustainRelease = 0x80;
inline constexpr uint8_t kFnumLow = 0xA0;
inline constexpr uint8_t kKeyBlock = 0xB0;
inline constexpr uint8_t kFeedbackConnection = 0xC0;
inline constexpr uint8_t kWaveform = 0xE0;

inline constexpr int kChannels = 9;
inline constexpr int kSlots = 18;
// The block of the waveform registers E0h-F5h, gaps included.
inline constexpr uint8_t kLastWaveform = 0xF5;

// Whether the low five bits of an operator register name a slot.
constexpr bool IsSlot(uint8_t low) {
    return low <= 0x15 && (low & 0x07) < 6;
}

// Whether `reg` is one of the operator registers 20h-95h or E0h-F5h of a slot.
constexpr bool IsOperatorRegister(uint8_t reg) {
    const uint8_t group = reg & 0xE0;
    const bool operatorGroup = group == kTremoloVibrato || group == kLevel ||
                               group == kAttackDecay || group == kSustainRelease ||
                               group == kWaveform;
    return operatorGroup && IsSlot(reg & 0x1F);
}

// The slot of an operator register (00h-15h, see IsOperatorRegister).
constexpr uint8_t SlotOf(uint8_t reg) {
    return reg & 0x1F;
}

// The channel of one of the channel registers A0h-A8h, B0h-B8h, C0h-C8h; -1 for any other.
constexpr int ChannelOf(uint8_t reg) {
    const int base = reg & 0xF0;
    const int channel = reg & 0x0F;
    const bool channelGroup = base == kFnumLow || base == kKeyBlock || base == kFeedbackConnection;
    return channelGroup && channel < kChannels ? channel : -1;
}

// The registers an OPL2 has: 01h-04h, 08h, the operator registers of the 18 slots, the channel
// registers of the nine channels, BDh. A write to any other index changes nothing on the chip.
constexpr bool RegisterExists(uint8_t reg) {
    return reg == kTest || reg == kTimer1 || reg == kTimer2 || reg == kTimerControl ||
           reg == kNoteSelect || reg == kRhythm || IsOperatorRegister(reg) || ChannelOf(reg) >= 0;
}

// ---- The fields -----------------------------------------------------------------------------

// 01h
constexpr bool WaveSelectEnabled(uint8_t test) {
    return (test & 0x20) != 0;
}

// 20h-35h
constexpr bool Tremolo(uint8_t v) {
    return (v & 0x80) != 0;
}
constexpr bool Vibrato(uint8_t v) {
    return (v & 0x40) != 0;
}
constexpr bool Sustaining(uint8_t v) {
    return (v & 0x20) != 0;
}
constexpr bool KeyScaleRate(uint8_t v) {
    return (v & 0x10) != 0;
}
constexpr uint8_t Multiple(uint8_t v) {
    return v & 0x0F;
}

// 40h-55h
constexpr uint8_t KeyScaleLevel(uint8_t v) {
    return v >> 6;
}
constexpr uint8_t TotalLevel(uint8_t v) {
    return v & 0x3F;
}

// 60h-75h
constexpr uint8_t AttackRate(uint8_t v) {
    return v >> 4;
}
constexpr uint8_t DecayRate(uint8_t v) {
    return v & 0x0F;
}

// 80h-95h
constexpr uint8_t SustainLevel(uint8_t v) {
    return v >> 4;
}
constexpr uint8_t ReleaseRate(uint8_t v) {
    return v & 0x0F;
}

// B0h-B8h
constexpr bool KeyOn(uint8_t keyBlock) {
    return (keyBlock & 0x20) != 0;
}
constexpr uint8_t Block(uint8_t keyBlock) {
    return (keyBlock >> 2) & 0x07;
}
constexpr uint8_t FnumHigh(uint8_t keyBlock) {
    return keyBlock & 0x03;
}
// The 10-bit F-number of a channel's A0h and B0h.
constexpr uint16_t FNumber(uint8_t fnumLow, uint8_t keyBlock) {
    return uint16_t(FnumHigh(keyBlock) << 8 | fnumLow);
}

// BDh
constexpr bool DeepTremolo(uint8_t rhythm) {
    return (rhythm & 0x80) != 0;
}
constexpr bool DeepVibrato(uint8_t rhythm) {
    return (rhythm & 0x40) != 0;
}
constexpr bool RhythmMode(uint8_t rhythm) {
    return (rhythm & 0x20) != 0;
}
// The key bit in BDh of voice 7-11 (bass drum 10h, snare drum 08h, tom-tom 04h, top cymbal 02h,
// hi-hat 01h).
constexpr uint8_t DrumBit(int voice) {
    return uint8_t(1u << (11 - voice));
}
constexpr bool DrumKeyed(uint8_t rhythm, int voice) {
    return RhythmMode(rhythm) && (rhythm & DrumBit(voice)) != 0;
}

// C0h-C8h
constexpr uint8_t Feedback(uint8_t v) {
    return (v >> 1) & 0x07;
}
constexpr bool Additive(uint8_t v) {
    return (v & 0x01) != 0;
}

// E0h-F5h
constexpr uint8_t Waveform(uint8_t v) {
    return v & 0x03;
}

// ---- Keys -----------------------------------------------------------------------------------

// The eleven voices, counted from 1 as the show counts them: voices 1-9 are channels 0-8, keyed
// by KON; while RHY is set, voices 7-11 are the bass drum, snare drum, tom-tom, top cymbal and
// hi-hat, keyed by their bits in BDh, and the KON of channels 6-8 keys no voice (the show never
// sets it then).
inline constexpr int kVoices = 11;

// The voices whose key a write turned on (`down`) or off (`up`), one bit per voice, bit v for
// voice v.
struct KeyChange {
    uint16_t down = 0;
    uint16_t up = 0;
    constexpr bool WentDown(int voice) const { return (down >> voice) & 1; }
    constexpr bool WentUp(int voice) const { return (up >> voice) & 1; }
};

// Follows a stream of writes and says, for each, which voices it keyed on and off.
class KeyDecoder {
  public:
    constexpr KeyChange Write(uint8_t reg, uint8_t value) {
        const uint16_t before = DownVoices();
        if (reg >= kFnumLow && reg < kFnumLow + kChannels) fnumLow_[reg - kFnumLow] = value;
        if (reg >= kKeyBlock && reg < kKeyBlock + kChannels) keyBlock_[reg - kKeyBlock] = value;
        if (reg == kRhythm) rhythm_ = value;
        const uint16_t after = DownVoices();
        return {uint16_t(after & ~before), uint16_t(before & ~after)};
    }

    constexpr bool Down(int voice) const { return (DownVoices() >> voice) & 1; }
    // Whether any voice is keyed.
    constexpr bool AnyDown() const { return DownVoices() != 0; }
    constexpr bool Rhythm() const { return RhythmMode(rhythm_); }
    // The last A0h and B0h written to `channel`.
    constexpr uint8_t FnumLowOf(int channel) const { return fnumLow_[std::size_t(channel)]; }
    constexpr uint8_t KeyBlockOf(int channel) const { return keyBlock_[std::size_t(channel)]; }

  private:
    constexpr uint16_t DownVoices() const {
        uint16_t down = 0;
        const int melodic = Rhythm() ? 6 : kChannels;
        for (int c = 0; c < melodic; ++c)
            if (KeyOn(keyBlock_[std::size_t(c)])) down |= uint16_t(1u << (c + 1));
        if (Rhythm())
            for (int v = 7; v <= kVoices; ++v)
                if (DrumKeyed(rhythm_, v)) down |= uint16_t(1u << v);
        return down;
    }

    std::array<uint8_t, kChannels> fnumLow_{};
    std::array<uint8_t, kChannels> keyBlock_{};
    uint8_t rhythm_ = 0;
};

}  // namespace ts::opl
