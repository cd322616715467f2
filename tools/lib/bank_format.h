// The AdLib BNK instrument bank: the instrument list's text form, its compiler to the BNK
// image, and a reader of BNK images for checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/opl_registers.h"

namespace ts::assets {

// The 13 operator parameters in the order the BNK stores them: key scale level, multiplier,
// feedback, attack, sustain level, envelope type, decay, release, total level, tremolo,
// vibrato, envelope scaling by key, connection.
using OperatorValues = std::array<uint8_t, 13>;

struct BankInstrument {
    std::string name;  // at most 9 characters
    int record = 0;    // index of its 30-byte data record
    bool used = true;
    uint8_t mode = 0;        // 0 melodic, 1 percussive
    uint8_t percussion = 0;  // 0 melodic, 6 bass drum ... 10 hi-hat
    OperatorValues modulator{};
    OperatorValues carrier{};
    uint8_t modulatorWave = 0;
    uint8_t carrierWave = 0;
};

struct Bank {
    uint8_t major = 1, minor = 0;
    std::vector<BankInstrument> entries;  // in name-list order
    int recordCount = 0;                  // instrument data records in the file
};

inline constexpr int kBankEntries = 192;
inline constexpr int kBankSegmentSize = 8'096;

// Reads the instrument list (see resources/instruments.txt). Throws std::runtime_error naming
// the line of the first fault.
std::vector<BankInstrument> ParseInstrumentList(std::string_view text);

// The BNK image of the built-in bank: the used names in alphabetical order, then free entries
// up to `entries` with record numbers counting on, all data records in record order, then
// zero bytes up to `segmentSize`.
std::vector<uint8_t> CompileBank(const std::vector<BankInstrument>& instruments,
                                 int entries = kBankEntries, int segmentSize = kBankSegmentSize);

// Reads a BNK image through its header. Throws std::runtime_error on a malformed image.
Bank ReadBank(std::span<const uint8_t> bytes);

// One operator's parameters and wave select as the chip's fields (opl::PackOperator gives the
// register values the show writes for them), and the value of C0h from the modulator's feedback
// and connection (the bank's connection 1, frequency modulation, is the chip's 0).
opl::OperatorSettings OperatorSettingsOf(const OperatorValues& op, uint8_t wave);
uint8_t FeedbackConnectionRegister(const OperatorValues& modulator);

}  // namespace ts::assets
