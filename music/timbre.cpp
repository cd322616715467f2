// Timbre programming: one InstrumentRecord onto one voice, both operators and the channel's
// feedback and connection, or the one operator of a single-operator drum.
#include "music/music.h"
#include "platform/opl_registers.h"
#include "state/show.h"

namespace ts {
namespace {

// Offsets in an InstrumentRecord of one operator's parameters; the carrier's are 13 further on.
struct OperatorFields {
    uint8_t ksl, mult, attack, sustain, egType, decay, release, level, am, vib, ksr, wave;
};
constexpr OperatorFields kModulatorFields{1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 27};
constexpr OperatorFields kCarrierFields{14, 15, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28};
constexpr uint8_t kFeedback = 3;
constexpr uint8_t kConnection = 13;

// The fields go to the chip as the bank gives them: shifted into place, not masked.
void ProgramOperator(Show& show, uint8_t slot, uint16_t record, const OperatorFields& f) {
    auto field = [&](uint8_t offset) {
        return unsigned(show.dataSegment.Get(uint16_t(record + offset)));
    };
    const opl::OperatorBytes bytes = opl::PackOperator({
        .tremolo = field(f.am),
        .vibrato = field(f.vib),
        .sustaining = field(f.egType),
        .keyScaleRate = field(f.ksr),
        .multiple = field(f.mult),
        .keyScaleLevel = field(f.ksl),
        .totalLevel = field(f.level),
        .attackRate = field(f.attack),
        .decayRate = field(f.decay),
        .sustainLevel = field(f.sustain),
        .releaseRate = field(f.release),
        .waveform = field(f.wave),
    });
    FmWrite(show, uint8_t(opl::kTremoloVibrato + slot), bytes.tremoloVibrato);
    FmWrite(show, uint8_t(opl::kLevel + slot), bytes.level);
    FmWrite(show, uint8_t(opl::kAttackDecay + slot), bytes.attackDecay);
    FmWrite(show, uint8_t(opl::kSustainRelease + slot), bytes.sustainRelease);
    FmWrite(show, uint8_t(opl::kWaveform + slot), bytes.waveform);
}

}  // namespace

void SetTimbre(Show& show, int16_t voice, uint16_t record) {
    if (voice <= 0) return;
    if (show.music.songMode != 0 && voice > 9) return;
    ProgramTimbre(show, voice, record);
}

// Melodic instruments and bass drums sound through both operators of the voice; the other drums
// of percussive mode through the one operator that belongs to the drum the instrument is for,
// whichever voice it is given. In percussive mode the top cymbal and hi-hat voices (10, 11) have
// one operator each, so a two-operator instrument there programs that operator from its
// modulator fields; there is no voice above 11.
void ProgramTimbre(Show& show, int16_t voice, uint16_t record) {
    const bool melodic = show.music.songMode == 1;
    if (voice < 1 || voice > (melodic ? 9 : 11)) return;
    const int8_t percussion = int8_t(show.dataSegment.Get(record));
    if (melodic || percussion < 7) {
        if (voice == 10 || voice == 11) {
            ProgramOperator(show, voice == 10 ? 0x15 : 0x11, record, kModulatorFields);
            return;
        }
        const uint8_t feedback = show.dataSegment.Get(uint16_t(record + kFeedback));
        const uint8_t connection = show.dataSegment.Get(uint16_t(record + kConnection));
        // The bank's connection is 0 for two operators added, the chip's 1.
        FmWrite(show, uint8_t(opl::kFeedbackConnection + voice - 1),
                opl::PackFeedbackConnection(feedback, uint8_t(1 - connection)));
        const OperatorSlots slots = VoiceOperators(voice);
        ProgramOperator(show, slots.carrier, record, kCarrierFields);
        ProgramOperator(show, slots.modulator, record, kModulatorFields);
        return;
    }
    const uint8_t slot = PercussionOperator(percussion);
    if (slot == 0) return;  // no drum above the hi-hat
    ProgramOperator(show, slot, record, kModulatorFields);
}

}  // namespace ts
