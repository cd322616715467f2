// Frame composition against the machine's copy bandwidth: ComposeFrame (the transparent picture
// blit, one animation frame, the copy of the back buffer to video memory) and memcpy of as many
// bytes as it stores, with each of its three parts on its own for a closer look.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "display/display.h"
#include "shell/shell.h"

namespace {

ts::Pc::Options Machine() {
    ts::Pc::Options options;
    options.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
    return options;
}

// A show in mode 13h with its palette up, as the main loop finds it; the music is not loaded,
// so the clock's interrupts are the BIOS timer and the retrace only.
struct ReadyShow {
    ts::Pc pc{Machine()};
    ts::Show show{pc};
    ReadyShow() {
        ts::RunStartupStages(show, ts::StartupStage::kVoiceDriver, ts::StartupStage::kRandomSeed);
        ts::RunStartupStage(show, ts::StartupStage::kFullPalette);
    }
};

void BM_ComposeFrame(benchmark::State& state) {
    ReadyShow ready;
    for (auto _ : state) {
        ts::ComposeFrame(ready.show);
        benchmark::DoNotOptimize(ready.pc.VideoMemory().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ComposeFrame);

// Pixels the animation frames write, on average over the four: the runs' lengths, each cut at
// the end of its row, Skip runs left out.
uint32_t MeanSpritePixels(const ts::Show& show) {
    const auto bytes = show.animationSegment.Bytes();
    uint64_t pixels = 0;
    for (uint16_t start : ts::kFrameOffsets) {
        size_t c = start;
        const int width = bytes[c], height = bytes[c + 1];
        c += 2;
        for (int row = 0; row < height; ++row) {
            for (int s = 0; s < width && c + 1 < bytes.size();) {
                const int kind = bytes[c], length = bytes[c + 1];
                c += 2;
                if (kind != 0) pixels += uint64_t(std::min(s + length, width) - s);
                c += kind == 1 ? size_t(length) : kind == 2 ? 1 : 0;
                s += length;
            }
        }
    }
    return uint32_t(pixels / 4);
}

// The bandwidth bound: as many bytes as ComposeFrame stores (the picture into the back buffer,
// the sprite's pixels, the back buffer into video memory), copied by memcpy between buffers of
// the same sizes.
void BM_MemcpySameBytes(benchmark::State& state) {
    ReadyShow ready;
    const uint32_t spritePixels = MeanSpritePixels(ready.show);
    std::vector<uint8_t> picture(ts::kFrameBytes, 1), back(ts::kFrameBytes), video(0x10000);
    std::vector<uint8_t> sprite(spritePixels, 2);
    for (auto _ : state) {
        std::memcpy(back.data(), picture.data(), ts::kFrameBytes);
        benchmark::ClobberMemory();
        std::memcpy(back.data() + 12'000, sprite.data(), spritePixels);
        benchmark::ClobberMemory();
        std::memcpy(video.data(), back.data(), ts::kFrameBytes);
        benchmark::DoNotOptimize(video.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = double(2 * ts::kFrameBytes + spritePixels);
    state.SetBytesProcessed(int64_t(state.iterations()) * (2 * ts::kFrameBytes + spritePixels));
}
BENCHMARK(BM_MemcpySameBytes);

void BM_DrawPicture(benchmark::State& state) {
    ReadyShow ready;
    for (auto _ : state) {
        ready.show.display.blitRect = {320, 200, 0, 0};
        ts::DrawPicture(ready.show, ready.show.pictureSegment.Far(0));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawPicture);

void BM_DrawAnimationFrame(benchmark::State& state) {
    ReadyShow ready;
    for (auto _ : state) {
        ts::DrawAnimationFrame(ready.show);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawAnimationFrame);

void BM_PresentRect(benchmark::State& state) {
    ReadyShow ready;
    for (auto _ : state) {
        ready.show.display.blitRect = {320, 200, 0, 0};
        ts::PresentRect(ready.show, ts::kVideoSegment);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PresentRect);

}  // namespace

BENCHMARK_MAIN();
