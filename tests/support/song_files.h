// Builders of the show's input files for tests: small BNK banks and ROL songs laid out as the
// AdLib tools write them, and the helpers to put bytes in a file or a segment.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "state/show.h"

namespace ts::testing_support {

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

}  // namespace ts::testing_support
