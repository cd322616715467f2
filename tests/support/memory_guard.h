// A watch on every byte of the virtual PC's memory that an operation is not allowed to write.
// It needs no test framework: the fuzz targets use it too.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "state/memory_image.h"

namespace ts::testing_support {

// A copy of the whole machine's memory; Escaped() names the first byte that changed outside the
// ranges allowed, or is empty when none did. The BIOS data area is always allowed: the timer's
// tick count and the keyboard flags move on their own.
class MemoryGuard {
  public:
    explicit MemoryGuard(Pc& pc) : pc_(pc), before_(pc.Mem(0), pc.Mem(0) + kMemorySize) {
        // The BIOS data area: the timer's tick count and the keyboard flags move on their own.
        Allow(0x400, 0x100);
    }
    void Allow(uint32_t linear, uint32_t size) { allowed_.push_back({linear, linear + size}); }
    void Allow(const SegmentRef& s, uint32_t offset, uint32_t size) {
        Allow((uint32_t(s.Segment()) << 4) + offset, size);
    }
    void Allow(const SegmentRef& s) { Allow(s, 0, s.Size()); }

    std::string Escaped() const {
        const uint8_t* now = pc_.Mem(0);
        for (uint32_t a = 0; a < kMemorySize;) {
            if (const Range* r = AllowedAt(a)) {
                a = r->end;
                continue;
            }
            // Compare up to the next allowed range in one go.
            uint32_t end = kMemorySize;
            for (const Range& r : allowed_)
                if (r.begin > a) end = std::min(end, r.begin);
            if (std::memcmp(now + a, before_.data() + a, end - a) != 0) {
                while (now[a] == before_[a]) ++a;
                char text[96];
                std::snprintf(text, sizeof text, "byte %05X written (%02X to %02X)", unsigned(a),
                              before_[a], now[a]);
                return text;
            }
            a = end;
        }
        return {};
    }

  private:
    struct Range {
        uint32_t begin, end;
    };
    const Range* AllowedAt(uint32_t a) const {
        for (const Range& r : allowed_)
            if (a >= r.begin && a < r.end) return &r;
        return nullptr;
    }
    Pc& pc_;
    std::vector<uint8_t> before_;
    std::vector<Range> allowed_;
};

}  // namespace ts::testing_support
