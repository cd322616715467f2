// A fresh virtual PC and show for the display tests, and a watch on every byte of memory that a
// drawing operation is not allowed to write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "display/display.h"
#include "state/show.h"
#include "tests/support/machine.h"
#include "tests/support/memory_guard.h"

namespace ts::testing_support {

inline Pc::Options TestOptions() {
    Pc::Options options = TestMachine(kMidnight);
    // A 33 MHz machine: a fade's pause between steps lasts a little more than one refresh.
    options.cpuHz = 33'000'000;
    return options;
}

class DisplayTest : public ::testing::Test {
  protected:
    uint8_t& Bb(int x, int y) { return show.backBuffer.Bytes()[size_t(x + 320 * y)]; }
    uint8_t& Video(uint32_t offset) { return pc.VideoMemory()[offset]; }
    std::span<uint8_t> Frame() { return show.backBuffer.Bytes().first(64'000); }

    void FillBackBuffer(uint8_t value) { std::ranges::fill(Frame(), value); }

    // Remembers all of memory; Escapes() later names the first byte written outside the back
    // buffer's frame (and outside video memory when `videoAllowed`), or is empty. The BIOS data
    // area, where the timer interrupt counts its ticks, is not watched.
    void Watch() {
        guard_.emplace(pc);
        guard_->Allow(show.backBuffer, 0, 64'000);
    }
    std::string Escapes(bool videoAllowed = false) {
        if (!guard_) return "memory was not watched";
        testing_support::MemoryGuard guard = *guard_;
        if (videoAllowed) guard.Allow(uint32_t(kVideoSegment) << 4, 0x10000);
        return guard.Escaped();
    }

    Pc pc{TestOptions()};
    Show show{pc};

  private:
    std::optional<testing_support::MemoryGuard> guard_;
};

}  // namespace ts::testing_support
