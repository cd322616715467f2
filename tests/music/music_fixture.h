// Shared fixtures of the music tests: a fresh virtual PC and show with a register log on the
// AdLib ports, and builders of small BNK banks and ROL songs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "state/show.h"

namespace ts::test {

// Every write to the chip as "reg=val" in hex, with its virtual time.
struct RegisterLog : OplSink {
    struct Write {
        Cycles when;
        uint8_t reg;
        uint8_t value;
    };
    std::vector<Write> writes;
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override {
        writes.push_back({when, reg, value});
    }
    void Clear() { writes.clear(); }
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
};

inline std::filesystem::path FreshDirectory(const std::string& name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::temp_directory_path() /
               ("ts_music_" + std::to_string(::getpid()) + "_" + name + "_" +
                std::string(info->test_suite_name()) + "_" + std::string(info->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline Pc::Options MachineIn(const std::filesystem::path& dir) {
    Pc::Options o;
    o.directory = dir;
    o.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
    return o;
}

struct MusicRig {
    explicit MusicRig(const std::string& name = "rig")
        : dir(FreshDirectory(name)), pc(MachineIn(dir)), show(pc) {
        pc.AddOplSink(&log);
    }
    ~MusicRig() {
        pc.RemoveOplSink(&log);
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
    Pc pc;
    RegisterLog log;
    Show show;
};

// ---- Builders ----------------------------------------------------------------------------

inline void PutWord(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void PutName(std::vector<uint8_t>& b, const std::string& name, size_t size) {
    for (size_t i = 0; i < size; ++i) b.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

// A BNK instrument: the 30-byte data record (mode, percussion voice, modulator, carrier, waves).
struct BankInstrument {
    std::string name;
    std::vector<uint8_t> data = std::vector<uint8_t>(30, 0);
};

// A bank laid out as the AdLib tools write it: header, names at 28, data right behind them.
inline std::vector<uint8_t> MakeBank(const std::vector<BankInstrument>& instruments) {
    std::vector<uint8_t> b;
    const uint16_t n = uint16_t(instruments.size());
    b.push_back(1);
    b.push_back(0);
    PutName(b, "ADLIB-", 6);
    PutWord(b, n);
    PutWord(b, n);
    PutWord(b, 28);
    PutWord(b, 0);
    PutWord(b, uint16_t(28 + 12 * n));
    PutWord(b, 0);
    b.resize(28, 0);
    for (uint16_t i = 0; i < n; ++i) {
        PutWord(b, i);
        b.push_back(1);
        PutName(b, instruments[i].name, 9);
    }
    for (const auto& ins : instruments) b.insert(b.end(), ins.data.begin(), ins.data.end());
    return b;
}

struct SongNote {
    uint16_t note;
    uint16_t duration;
};
struct SongInstrumentEvent {
    uint16_t tick;
    std::string name;
};
struct SongTrack {
    int16_t length = 0;
    std::vector<SongNote> notes;
    std::vector<SongInstrumentEvent> instruments;
};

// A ROL song: header with the mode byte, one tempo event, then 11 voices of four tracks.
inline std::vector<uint8_t> MakeSong(uint8_t mode, const std::vector<SongTrack>& voices) {
    std::vector<uint8_t> b(201, 0);
    b[2] = 4;
    const char* sig = "\\roll\\default";
    for (int i = 0; sig[i]; ++i) b[size_t(4 + i)] = uint8_t(sig[i]);
    b[44] = 4;
    b[53] = mode;
    PutWord(b, 1);
    PutWord(b, 0);
    PutWord(b, 0);
    PutWord(b, 0x3F80);  // 1.0f
    for (size_t v = 0; v < 11; ++v) {
        const SongTrack t = v < voices.size() ? voices[v] : SongTrack{};
        PutName(b, "Voix", 15);
        PutWord(b, uint16_t(t.length));
        for (const auto& n : t.notes) {
            PutWord(b, n.note);
            PutWord(b, n.duration);
        }
        PutName(b, "Timbre", 15);
        PutWord(b, uint16_t(t.instruments.size()));
        for (const auto& e : t.instruments) {
            PutWord(b, e.tick);
            PutName(b, e.name, 9);
            b.push_back(0);
            PutWord(b, 0);
        }
        PutName(b, "Volume", 15);
        PutWord(b, 0);
        PutName(b, "Pitch", 15);
        PutWord(b, 0);
    }
    return b;
}

// Copies bytes into a segment from offset 0 and zeroes the rest.
inline void Fill(const SegmentRef& segment, const std::vector<uint8_t>& bytes) {
    auto s = segment.Bytes();
    for (size_t i = 0; i < s.size(); ++i) s[i] = i < bytes.size() ? bytes[i] : 0;
}

inline void WriteFile(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Counts the key-ons in a log: a rising key-on bit in B0h-B8h, or a rising drum bit in BDh
// (while rhythm mode is on), per voice 1-11.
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

}  // namespace ts::test
