// A fresh virtual PC and show for the display tests, and a watch on every byte of memory that a
// drawing operation is not allowed to write.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "display/display.h"
#include "state/show.h"

namespace ts::testing_display {

inline Pc::Options TestOptions() {
    Pc::Options options;
    // A 33 MHz machine: a fade's pause between steps lasts a little more than one refresh.
    options.cpuHz = 33'000'000;
    options.clock = std::array<uint8_t, 4>{0, 0, 0, 0};
    return options;
}

class DisplayTest : public ::testing::Test {
  protected:
    uint8_t& Bb(int x, int y) { return show.backBuffer.Bytes()[size_t(x + 320 * y)]; }
    uint8_t& Video(uint32_t offset) { return pc.VideoMemory()[offset]; }
    std::span<uint8_t> Frame() { return show.backBuffer.Bytes().first(64'000); }

    void FillBackBuffer(uint8_t value) { std::ranges::fill(Frame(), value); }

    // Remembers all of memory; Escapes() later names the first byte written outside the back
    // buffer's frame (and outside video memory when `videoAllowed`). The BIOS data area, where
    // the timer interrupt counts its ticks, is not watched.
    void Watch() { snapshot_.assign(pc.Mem(0), pc.Mem(0) + kMemorySize); }
    std::optional<uint32_t> Escapes(bool videoAllowed = false) {
        const uint32_t frame = uint32_t(show.backBuffer.Segment()) << 4;
        const uint32_t video = uint32_t(kVideoSegment) << 4;
        const uint8_t* now = pc.Mem(0);
        for (uint32_t a = 0; a < kMemorySize; ++a) {
            if (a >= kBiosDataArea && a < kBiosDataArea + 0x100) continue;
            if (a >= frame && a < frame + 64'000) continue;
            if (videoAllowed && a >= video && a < video + 0x10000) continue;
            if (now[a] != snapshot_[a]) return a;
        }
        return std::nullopt;
    }

    Pc pc{TestOptions()};
    Show show{pc};

  private:
    static constexpr uint32_t kBiosDataArea = 0x400;
    std::vector<uint8_t> snapshot_;
};

}  // namespace ts::testing_display
