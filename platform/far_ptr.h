// A real-mode far address: segment and offset, as the show's code and the BIOS pass them.
#pragma once

#include <cstdint>

namespace ts {

// A real-mode far address.
struct FarPtr {
    uint16_t offset = 0;
    uint16_t segment = 0;
    constexpr uint32_t Linear() const { return (uint32_t(segment) << 4) + offset; }
    constexpr bool operator==(const FarPtr&) const = default;
};

}  // namespace ts
