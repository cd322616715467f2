// The DRO 2.0 writer. Layout: "DBRAWOPL", version 2.0, the number of pairs, the length in ms,
// hardware type 0 (OPL2), format 0 (interleaved), compression 0, the short and the long delay
// codes, the code table (the register of each code), then the pairs. A short delay of value v
// waits v + 1 ms, a long one (v + 1) x 256 ms.
#include "formats/dro_writer.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/opl_registers.h"

namespace ts {
namespace {

constexpr size_t kMaxCodes = 128;  // bit 7 of a code selects the second chip

void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

uint64_t DroWriter::MsAt(Cycles when) const {
    return (when / cpuHz_) * 1000 + (when % cpuHz_) * 1000 / cpuHz_;
}

void DroWriter::OplWrite(Cycles when, uint8_t reg, uint8_t value) {
    if (!opl::RegisterExists(reg)) return;
    writes_.push_back({MsAt(when), reg, value});
}

std::vector<uint8_t> DroWriter::Bytes(Cycles end) const {
    // Codes in the order the registers are first written.
    std::array<int, 256> codeOf{};
    codeOf.fill(-1);
    std::vector<uint8_t> table;
    for (const Write& w : writes_) {
        if (codeOf[w.reg] >= 0) continue;
        codeOf[w.reg] = int(table.size());
        table.push_back(w.reg);
    }
    if (table.size() + 2 > kMaxCodes) return {};
    const uint8_t shortDelay = uint8_t(table.size());
    const uint8_t longDelay = uint8_t(table.size() + 1);

    std::vector<uint8_t> pairs;
    uint64_t now = 0;
    auto waitUntil = [&](uint64_t ms) {
        while (ms > now) {
            const uint64_t wait = ms - now;
            if (wait >= 256) {
                const uint64_t blocks = std::min<uint64_t>(wait / 256, 256);
                pairs.push_back(longDelay);
                pairs.push_back(uint8_t(blocks - 1));
                now += blocks * 256;
            } else {
                pairs.push_back(shortDelay);
                pairs.push_back(uint8_t(wait - 1));
                now += wait;
            }
        }
    };
    for (const Write& w : writes_) {
        waitUntil(w.ms);
        pairs.push_back(uint8_t(codeOf[w.reg]));
        pairs.push_back(w.value);
    }
    waitUntil(std::max(MsAt(end), now));

    std::vector<uint8_t> b;
    for (char c : std::string("DBRAWOPL")) b.push_back(uint8_t(c));
    Put16(b, 2);
    Put16(b, 0);
    Put32(b, uint32_t(pairs.size() / 2));
    Put32(b, uint32_t(now));
    b.push_back(0);  // OPL2
    b.push_back(0);  // interleaved pairs
    b.push_back(0);  // uncompressed
    b.push_back(shortDelay);
    b.push_back(longDelay);
    b.push_back(uint8_t(table.size()));
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), pairs.begin(), pairs.end());
    return b;
}

}  // namespace ts
