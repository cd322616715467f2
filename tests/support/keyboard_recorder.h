// A bare PC whose keyboard handler records each byte from port 60h with the virtual time it came,
// and the two helpers that spell out the byte sequences the keyboard tests expect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/pc.h"
#include "tests/support/machine.h"

namespace ts::testing_support {

class KeyboardRecorder {
  public:
    KeyboardRecorder() {
        pc.PlaceRoutine(kHandler, [this] {
            bytes.push_back(pc.In8(0x60));
            times.push_back(pc.Now());
            pc.Out8(0x20, 0x20);
        });
        pc.SetVector(0x09, kHandler);
    }
    static constexpr FarPtr kHandler{0x0100, 0x2000};
    Pc pc{FixedMachine()};
    std::vector<uint8_t> bytes;
    std::vector<Cycles> times;
};

// `byte`, `n` times over.
inline std::vector<uint8_t> Times(uint8_t byte, int n) {
    return std::vector<uint8_t>(size_t(n), byte);
}

// The parts one after the other.
inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace ts::testing_support
