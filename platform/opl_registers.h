// The OPL2's (YM3812) registers as the AdLib card's data port reaches them: which indices the chip
// has, each field of each register by name, the packing of an operator's register values, and the
// key state of the eleven voices that a stream of writes leaves on the chip. Plain functions of
// register values, for anything that writes the chip or reads its writes: the music, the asset
// tools, the capture writers, the piano roll, the chip wrapper, the tests.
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

// A field of a register: `width` bits from bit `low` up. Every reader of a field takes it with
// Of; every writer puts it in place with Shifted.
struct Field {
    uint8_t low;
    uint8_t width;
    // The field's value in the register value `value`.
    constexpr uint8_t Of(uint8_t value) const {
        return uint8_t((value >> low) & ((1u << width) - 1));
    }
    // The field's bits within a register value.
    constexpr uint8_t Mask() const { return uint8_t(((1u << width) - 1) << low); }
    // `v` moved to the field's place, not masked: a value wider than the field reaches into the
    // bits above it, as it does on the chip when a program ORs unchecked values together.
    constexpr unsigned Shifted(unsigned v) const { return v << low; }
};

namespace field {
inline constexpr Field kWaveSelectEnable{5, 1};  // 01h
inline constexpr Field kTremolo{7, 1};           // 20h+s
inline constexpr Field kVibrato{6, 1};
inline constexpr Field kSustaining{5, 1};
inline constexpr Field kKeyScaleRate{4, 1};
inline constexpr Field kMultiple{0, 4};
inline constexpr Field kKeyScaleLevel{6, 2};  // 40h+s
inline constexpr Field kTotalLevel{0, 6};
inline constexpr Field kAttackRate{4, 4};  // 60h+s
inline constexpr Field kDecayRate{0, 4};
inline constexpr Field kSustainLevel{4, 4};  // 80h+s
inline constexpr Field kReleaseRate{0, 4};
inline constexpr Field kKeyOn{5, 1};  // B0h+c
inline constexpr Field kBlock{2, 3};
inline constexpr Field kFnumHigh{0, 2};
inline constexpr Field kRhythmMode{5, 1};  // BDh; the drums' key bits are DrumBit's
inline constexpr Field kFeedback{1, 3};    // C0h+c
inline constexpr Field kConnection{0, 1};
inline constexpr Field kWaveform{0, 2};  // E0h+s
}  // namespace field

// The single fields that the listeners to the chip ask about.
constexpr bool WaveSelectEnabled(uint8_t test) {
    return field::kWaveSelectEnable.Of(test) != 0;
}
constexpr bool KeyOn(uint8_t keyBlock) {
    return field::kKeyOn.Of(keyBlock) != 0;
}
constexpr uint8_t Block(uint8_t keyBlock) {
    return field::kBlock.Of(keyBlock);
}
// The 10-bit F-number of a channel's A0h and B0h.
constexpr uint16_t FNumber(uint8_t fnumLow, uint8_t keyBlock) {
    return uint16_t(field::kFnumHigh.Of(keyBlock) << 8 | fnumLow);
}
constexpr bool RhythmMode(uint8_t rhythm) {
    return field::kRhythmMode.Of(rhythm) != 0;
}
// The key bit in BDh of voice 7-11 (bass drum 10h, snare drum 08h, tom-tom 04h, top cymbal 02h,
// hi-hat 01h).
constexpr uint8_t DrumBit(int voice) {
    return uint8_t(1u << (11 - voice));
}
constexpr bool DrumKeyed(uint8_t rhythm, int voice) {
    return RhythmMode(rhythm) && (rhythm & DrumBit(voice)) != 0;
}

// ---- Writing values --------------------------------------------------------------------------

inline constexpr uint8_t kKeyOnBit = field::kKeyOn.Mask();            // B0h+c
inline constexpr uint8_t kRhythmModeBit = field::kRhythmMode.Mask();  // BDh

// F-number bits 8-9 in their place in B0h + channel.
constexpr uint8_t FnumHighBits(uint16_t fnumber) {
    return uint8_t(field::kFnumHigh.Shifted(fnumber >> 8) & field::kFnumHigh.Mask());
}

// ---- Writing an operator --------------------------------------------------------------------

// One operator's settings, a field each, in the units its registers take them.
struct OperatorSettings {
    unsigned tremolo = 0, vibrato = 0, sustaining = 0, keyScaleRate = 0, multiple = 0;
    unsigned keyScaleLevel = 0, totalLevel = 0;
    unsigned attackRate = 0, decayRate = 0;
    unsigned sustainLevel = 0, releaseRate = 0;
    unsigned waveform = 0;
};

// The values of an operator's registers 20h, 40h, 60h, 80h and E0h (+ slot).
struct OperatorBytes {
    uint8_t tremoloVibrato = 0, level = 0, attackDecay = 0, sustainRelease = 0, waveform = 0;
    bool operator==(const OperatorBytes&) const = default;
};

// Each field shifted into place and OR-ed as given (Field::Shifted).
constexpr OperatorBytes PackOperator(const OperatorSettings& s) {
    namespace f = field;
    return {
        uint8_t(f::kTremolo.Shifted(s.tremolo) | f::kVibrato.Shifted(s.vibrato) |
                f::kSustaining.Shifted(s.sustaining) | f::kKeyScaleRate.Shifted(s.keyScaleRate) |
                f::kMultiple.Shifted(s.multiple)),
        uint8_t(f::kKeyScaleLevel.Shifted(s.keyScaleLevel) | f::kTotalLevel.Shifted(s.totalLevel)),
        uint8_t(f::kAttackRate.Shifted(s.attackRate) | f::kDecayRate.Shifted(s.decayRate)),
        uint8_t(f::kSustainLevel.Shifted(s.sustainLevel) | f::kReleaseRate.Shifted(s.releaseRate)),
        uint8_t(f::kWaveform.Shifted(s.waveform))};
}

// The value of C0h + channel: the feedback, and the connection bit (1: additive), OR-ed as given.
constexpr uint8_t PackFeedbackConnection(unsigned feedback, unsigned connection) {
    return uint8_t(field::kFeedback.Shifted(feedback) | field::kConnection.Shifted(connection));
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
