// Chip write logs for tests: every write to the OPL2 with its virtual time and the timer tick it
// was made in, as a list or as a "reg=val" trace, and the key-ons a list of writes makes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/opl_registers.h"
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

// A key-on in a log, per voice 1-11 as opl::KeyDecoder tells them: a rising key-on bit in
// B0h-B8h, or a rising drum bit in BDh while rhythm mode is on.
struct KeyOn {
    int voice;
    // A0h and B0h of the voice's channel: channel 6 for the bass drum, 8 for the tom-tom; 0 for
    // the snare drum, the top cymbal and the hi-hat, whose pitch is fixed.
    uint8_t keyBlock;
    uint8_t fnumLow;
};

inline std::vector<KeyOn> KeyOns(const std::vector<RegisterLog::Write>& writes) {
    std::vector<KeyOn> out;
    opl::KeyDecoder keys;
    for (const auto& w : writes) {
        const opl::KeyChange change = keys.Write(w.reg, w.value);
        for (int v = 1; v <= opl::kVoices; ++v) {
            if (!change.WentDown(v)) continue;
            const int c = !keys.Rhythm() || v < 7 ? v - 1 : v == 7 ? 6 : v == 9 ? 8 : -1;
            out.push_back({v, c >= 0 ? keys.KeyBlockOf(c) : uint8_t(0),
                           c >= 0 ? keys.FnumLowOf(c) : uint8_t(0)});
        }
    }
    return out;
}

}  // namespace ts::testing_support
