// BNK compiler and reader.
#include "tools/lib/bank_format.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace ts::assets {
namespace {

constexpr int kHeaderSize = 28;
constexpr int kNameRecordSize = 12;
constexpr int kDataRecordSize = 30;
constexpr uint8_t kMaxValue[13] = {3, 15, 7, 15, 15, 1, 15, 15, 63, 1, 1, 1, 1};

std::vector<std::string> Split(std::string_view line) {
    std::vector<std::string> out;
    std::istringstream in{std::string(line)};
    std::string word;
    while (in >> word) out.push_back(word);
    return out;
}

int ToInt(const std::string& s, int line) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) {
        throw std::runtime_error("instrument list line " + std::to_string(line) +
                                 ": not a number: " + s);
    }
    return v;
}

void Put16(std::vector<uint8_t>& out, std::size_t at, unsigned v) {
    out[at] = uint8_t(v & 0xFF);
    out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}
unsigned Get16(std::span<const uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
uint32_t Get32(std::span<const uint8_t> b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace

std::vector<BankInstrument> ParseInstrumentList(std::string_view text) {
    std::vector<BankInstrument> list;
    std::set<std::string> names;
    std::set<int> records;
    std::size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::string flat(line);
        std::replace(flat.begin(), flat.end(), '|', ' ');
        std::vector<std::string> w = Split(flat);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            throw std::runtime_error("instrument list line " + std::to_string(lineNo) + ": " + why);
        };
        if (w.size() != 31) fail("expected name, record, percussion voice, 26 parameters, 2 waves");
        BankInstrument ins;
        ins.name = w[0];
        if (ins.name.size() > 9) fail("name longer than 9 characters");
        if (Upper(ins.name) != ins.name) fail("names are upper case");
        ins.record = ToInt(w[1], lineNo);
        int perc = ToInt(w[2], lineNo);
        if (perc != 0 && (perc < 6 || perc > 10)) fail("percussion voice is 0 or 6-10");
        ins.percussion = uint8_t(perc);
        ins.mode = perc == 0 ? 0 : 1;
        for (int i = 0; i < 13; ++i) {
            int m = ToInt(w[std::size_t(3 + i)], lineNo), c = ToInt(w[std::size_t(16 + i)], lineNo);
            if (m < 0 || m > kMaxValue[i] || c < 0 || c > kMaxValue[i]) {
                fail("parameter " + std::to_string(i + 1) + " out of range");
            }
            ins.modulator[std::size_t(i)] = uint8_t(m);
            ins.carrier[std::size_t(i)] = uint8_t(c);
        }
        int wm = ToInt(w[29], lineNo), wc = ToInt(w[30], lineNo);
        if (wm < 0 || wm > 3 || wc < 0 || wc > 3) fail("wave select is 0-3");
        ins.modulatorWave = uint8_t(wm);
        ins.carrierWave = uint8_t(wc);
        if (!names.insert(ins.name).second) fail("name used twice: " + ins.name);
        if (ins.record < 0 || !records.insert(ins.record).second) fail("record number used twice");
        list.push_back(ins);
    }
    return list;
}

std::vector<uint8_t> CompileBank(const std::vector<BankInstrument>& instruments, int entries,
                                 int segmentSize) {
    std::vector<BankInstrument> used = instruments;
    std::sort(used.begin(), used.end(), [](const BankInstrument& a, const BankInstrument& b) {
        return Upper(a.name) < Upper(b.name);
    });
    const int usedCount = int(used.size());
    if (usedCount > entries) throw std::runtime_error("bank: more instruments than entries");
    for (const BankInstrument& ins : used) {
        if (ins.record >= usedCount) {
            throw std::runtime_error("bank: record numbers must run from 0 to the count - 1");
        }
    }
    const int dataOffset = kHeaderSize + entries * kNameRecordSize;
    const int size = dataOffset + entries * kDataRecordSize;
    if (size > segmentSize) throw std::runtime_error("bank: larger than its segment");
    std::vector<uint8_t> out(std::size_t(segmentSize), 0);
    out[0] = 1;
    out[1] = 0;
    std::memcpy(&out[2], "ADLIB-", 6);
    Put16(out, 8, unsigned(usedCount));
    Put16(out, 10, unsigned(entries));
    Put32(out, 12, uint32_t(kHeaderSize));
    Put32(out, 16, uint32_t(dataOffset));
    for (int i = 0; i < entries; ++i) {
        std::size_t at = std::size_t(kHeaderSize + i * kNameRecordSize);
        if (i < usedCount) {
            const BankInstrument& ins = used[std::size_t(i)];
            Put16(out, at, unsigned(ins.record));
            out[at + 2] = 1;
            std::memcpy(&out[at + 3], ins.name.data(), ins.name.size());
            std::size_t d = std::size_t(dataOffset + ins.record * kDataRecordSize);
            out[d + 0] = ins.mode;
            out[d + 1] = ins.percussion;
            std::copy(ins.modulator.begin(), ins.modulator.end(),
                      out.begin() + std::ptrdiff_t(d + 2));
            std::copy(ins.carrier.begin(), ins.carrier.end(), out.begin() + std::ptrdiff_t(d + 15));
            out[d + 28] = ins.modulatorWave;
            out[d + 29] = ins.carrierWave;
        } else {
            Put16(out, at, unsigned(i));  // a free entry: its own, all-zero record
        }
    }
    return out;
}

Bank ReadBank(std::span<const uint8_t> b) {
    if (b.size() < std::size_t(kHeaderSize) || std::memcmp(&b[2], "ADLIB-", 6) != 0) {
        throw std::runtime_error("bank: no BNK header");
    }
    Bank bank;
    bank.major = b[0];
    bank.minor = b[1];
    unsigned used = Get16(b, 8), total = Get16(b, 10);
    uint32_t names = Get32(b, 12), data = Get32(b, 16);
    if (names + std::size_t(total) * kNameRecordSize > b.size() || data > b.size() ||
        used > total) {
        throw std::runtime_error("bank: header counts or offsets lie outside the image");
    }
    bank.recordCount = int((b.size() - data) / kDataRecordSize);
    for (unsigned i = 0; i < total; ++i) {
        std::size_t at = names + std::size_t(i) * kNameRecordSize;
        BankInstrument ins;
        ins.record = int(Get16(b, at));
        ins.used = b[at + 2] != 0;
        const char* n = reinterpret_cast<const char*>(&b[at + 3]);
        ins.name.assign(n, strnlen(n, 9));
        std::size_t d = data + std::size_t(ins.record) * kDataRecordSize;
        if (d + kDataRecordSize > b.size()) throw std::runtime_error("bank: record outside image");
        ins.mode = b[d];
        ins.percussion = b[d + 1];
        std::copy_n(b.begin() + std::ptrdiff_t(d + 2), 13, ins.modulator.begin());
        std::copy_n(b.begin() + std::ptrdiff_t(d + 15), 13, ins.carrier.begin());
        ins.modulatorWave = b[d + 28];
        ins.carrierWave = b[d + 29];
        bank.entries.push_back(ins);
    }
    return bank;
}

opl::OperatorSettings OperatorSettingsOf(const OperatorValues& op, uint8_t wave) {
    return {.tremolo = op[9],
            .vibrato = op[10],
            .sustaining = op[5],
            .keyScaleRate = op[11],
            .multiple = op[1],
            .keyScaleLevel = op[0],
            .totalLevel = op[8],
            .attackRate = op[3],
            .decayRate = op[6],
            .sustainLevel = op[4],
            .releaseRate = op[7],
            .waveform = wave};
}

uint8_t FeedbackConnectionRegister(const OperatorValues& m) {
    return opl::PackFeedbackConnection(m[2], uint8_t(1 - m[12]));
}

}  // namespace ts::assets
