// A VGM file's command stream read back as the chip writes it holds, for tests of what the VGM
// writer and the captures made.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <tuple>
#include <vector>

#include "tests/support/little_endian.h"

namespace ts::testing_support {

// A VGM command stream decoded to (sample, reg, value) writes.
struct Decoded {
    std::vector<std::tuple<uint64_t, uint8_t, uint8_t>> writes;
    uint64_t end = 0;
    std::optional<uint64_t> loopSample;
};

inline Decoded DecodeVgm(const std::vector<uint8_t>& b) {
    Decoded d;
    const size_t loopAt = U32(b, 0x1C) ? 0x1C + U32(b, 0x1C) : 0;
    size_t at = 0x34 + U32(b, 0x34);
    uint64_t t = 0;
    while (at < b.size()) {
        if (loopAt && at == loopAt) d.loopSample = t;
        const uint8_t c = b[at];
        if (c == 0x5A) {
            d.writes.emplace_back(t, b[at + 1], b[at + 2]);
            at += 3;
        } else if (c == 0x61) {
            t += uint64_t(b[at + 1] | b[at + 2] << 8);
            at += 3;
        } else if (c >= 0x70 && c <= 0x7F) {
            t += uint64_t(c - 0x6F);
            at += 1;
        } else if (c == 0x66) {
            break;
        } else {
            ADD_FAILURE() << "unexpected VGM command " << int(c);
            break;
        }
    }
    d.end = t;
    return d;
}

}  // namespace ts::testing_support
