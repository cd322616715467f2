// Chip write logs for tests: every write to the OPL2 with its virtual time and the timer tick it
// was made in, as a list or as a "reg=val" trace, and the key-ons a list of writes makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace ts::testing_support {

class RegisterLog : public OplSink {
  public:
    struct Write {
        Cycles when;
        uint8_t reg;
        uint8_t value;
        uint64_t tick = 0;  // timer ticks before the write, when the log is attached to a PC
    };

    // A log that something else feeds.
    RegisterLog() = default;
    // A log attached to the PC's AdLib ports for as long as it lives.
    explicit RegisterLog(Pc& pc) : pc_(&pc) { pc_->AdLib().AddSink(this); }
    ~RegisterLog() override {
        if (pc_) pc_->AdLib().RemoveSink(this);
    }
    RegisterLog(const RegisterLog&) = delete;
    RegisterLog& operator=(const RegisterLog&) = delete;

    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override {
        writes.push_back({when, reg, value, pc_ ? pc_->Bios().TimerTicks() : 0});
    }
    void Clear() { writes.clear(); }
    // The writes from `from` on as "reg=val" in hex, separated by spaces.
    std::string Trace(size_t from = 0) const {
        std::string s;
        for (size_t i = from; i < writes.size(); ++i) {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%s%02X=%02X", s.empty() ? "" : " ", writes[i].reg,
                          writes[i].value);
            s += buf;
        }
        return s;
    }

    std::vector<Write> writes;

  private:
    Pc* pc_ = nullptr;
};

// A key-on in a log: a rising key-on bit in B0h-B8h, or a rising drum bit in BDh (while rhythm
// mode is on), per voice 1-11.
struct KeyOn {
    int voice;
    uint8_t keyBlock;  // B0h value of a melodic key-on; 0 for drums
    uint8_t fnumLow;
};

inline std::vector<KeyOn> KeyOns(const std::vector<RegisterLog::Write>& writes) {
    std::vector<KeyOn> out;
    uint8_t b0[9] = {};
    uint8_t a0[9] = {};
    uint8_t bd = 0;
    for (const auto& w : writes) {
        if (w.reg >= 0xA0 && w.reg <= 0xA8) a0[w.reg - 0xA0] = w.value;
        if (w.reg >= 0xB0 && w.reg <= 0xB8) {
            const int c = w.reg - 0xB0;
            if ((w.value & 0x20) && !(b0[c] & 0x20)) out.push_back({c + 1, w.value, a0[c]});
            b0[c] = w.value;
        }
        if (w.reg == 0xBD) {
            if (w.value & 0x20) {
                for (int v = 7; v <= 11; ++v) {
                    const uint8_t bit = uint8_t(1u << (11 - v));
                    if ((w.value & bit) && !(bd & bit)) {
                        const int c = v == 7 ? 6 : v == 9 ? 8 : -1;
                        out.push_back(
                            {v, c >= 0 ? b0[c] : uint8_t(0), c >= 0 ? a0[c] : uint8_t(0)});
                    }
                }
            }
            bd = (w.value & 0x20) ? w.value : 0;
        }
    }
    return out;
}

}  // namespace ts::testing_support
