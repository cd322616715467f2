// The audio path against its lower bound: one whole pass of the built-in song rendered headless
// (the show's timer tick, the chip sink, the mix, the WAV writer) and the bare Nuked OPL3 core
// rendering the same count of chip samples from the same register writes, replayed from a log.
// The log of a whole headless run (its VGM capture) is replayed the same way when
// TITLESHOW_BENCH_VGM and TITLESHOW_BENCH_WAV name the files that run wrote.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/wav_writer.h"
#include "platform/audio_mix.h"
#include "shell/show.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

// One pass of the built-in song, in timer ticks.
constexpr uint64_t kSongPassTicks = 1'175;
constexpr int kEmulatorRate = 49'716;

struct LoggedWrite {
    uint64_t sample;
    uint8_t reg;
    uint8_t value;
};

struct WriteLog {
    std::vector<LoggedWrite> writes;
    uint64_t samples = 0;  // chip samples rendered in all
};

class LogSink final : public ts::OplSink {
  public:
    LogSink(const ts::OplChip& chip, WriteLog& log) : chip_(chip), log_(log) {}
    void OplWrite(ts::Cycles when, uint8_t reg, uint8_t value) override {
        log_.writes.push_back({chip_.SampleAt(when), reg, value});
    }

  private:
    const ts::OplChip& chip_;
    WriteLog& log_;
};

ts::Pc::Options Machine() {
    ts::Pc::Options options;
    options.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
    options.directory = "/nonexistent-titleshow-bench";  // the built-in bank and song
    return options;
}

std::string TempWav() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/titleshow-bench-pass.wav";
}

// Starts the show with the chip and the WAV capture attached, and plays the song for one pass
// with no frames drawn (the music runs once the main loop has started: the flag is set by hand).
// Returns the chip samples rendered; `log`, when given, receives every register write.
uint64_t RenderSongPass(WriteLog* log) {
    ts::Pc pc(Machine());
    ts::AudioMix mix(pc, {ts::OplCore::kNuked, 48'000});
    ts::WavWriter wav;
    std::string error;
    if (!wav.Open(TempWav(), mix.Rate(), mix.Channels(), error)) {
        std::fprintf(stderr, "bench_audio: %s\n", error.c_str());
        std::exit(2);
    }
    ts::WavCapture capture(pc, mix, wav);
    std::optional<LogSink> sink;
    if (log) {
        sink.emplace(mix.Chip(), *log);
        pc.AddOplSink(&*sink);
    }
    ts::Show show(pc);
    ts::StartupSteps(show, 1, 18);
    show.music.musicRunning = 1;
    const uint64_t start = pc.TimerTicks();
    const ts::Cycles step = pc.CpuHz() / ts::kRetraceHz;
    while (pc.TimerTicks() - start < kSongPassTicks) pc.Spend(step);
    capture.Finish(false);
    wav.Close(error);
    if (sink) pc.RemoveOplSink(&*sink);
    return mix.Chip().Rendered();
}

// The lower bound: the core alone, each write placed on its sample, the samples into one reused
// buffer. The OPL2's wave-select gate is applied as the chip sink does (its cost is nil).
void Replay(const WriteLog& log, std::vector<int16_t>& buffer) {
    opl3_chip chip;
    OPL3_Reset(&chip, kEmulatorRate);
    const uint64_t chunk = buffer.size() / 2;
    uint64_t done = 0;
    auto renderTo = [&](uint64_t sample) {
        while (done < sample) {
            const uint64_t n = std::min(chunk, sample - done);
            for (uint64_t i = 0; i < n; ++i) OPL3_Generate(&chip, buffer.data() + 2 * i);
            done += n;
        }
    };
    std::array<uint8_t, 256> written{};
    bool waveSelect = false;
    for (const LoggedWrite& w : log.writes) {
        renderTo(w.sample);
        written[w.reg] = w.value;
        const bool wave = w.reg >= 0xE0 && w.reg <= 0xF5;
        OPL3_WriteReg(&chip, w.reg, wave && !waveSelect ? 0 : w.value);
        if (w.reg == 0x01 && ((w.value & 0x20) != 0) != waveSelect) {
            waveSelect = !waveSelect;
            for (int r = 0xE0; r <= 0xF5; ++r) {
                OPL3_WriteReg(&chip, uint16_t(r), waveSelect ? written[size_t(r)] : 0);
            }
        }
    }
    renderTo(log.samples);
    benchmark::DoNotOptimize(buffer.data());
}

const WriteLog& SongPassLog() {
    static const WriteLog log = [] {
        WriteLog l;
        l.samples = RenderSongPass(&l);
        return l;
    }();
    return log;
}

void SetAudioCounters(benchmark::State& state, uint64_t chipSamples) {
    const double seconds = double(chipSamples) * ts::kOplClocksPerSample / ts::kOplMasterClock;
    state.counters["audio_s"] = seconds;
    state.counters["chip_samples"] = double(chipSamples);
    state.counters["writes"] = double(SongPassLog().writes.size());
}

void BM_SongPassHeadless(benchmark::State& state) {
    uint64_t samples = 0;
    for (auto _ : state) samples = RenderSongPass(nullptr);
    if (samples != SongPassLog().samples)
        state.SkipWithError("the pass rendered a different count");
    SetAudioCounters(state, samples);
}

void BM_SongPassReplay(benchmark::State& state) {
    const WriteLog& log = SongPassLog();
    std::vector<int16_t> buffer(2 * 4096);
    for (auto _ : state) Replay(log, buffer);
    SetAudioCounters(state, log.samples);
}

// The writes of a VGM capture, waits converted from 44,100 Hz to chip samples, and the chip
// samples behind the WAV file the same run wrote.
bool ReadRunLog(const char* vgmPath, const char* wavPath, WriteLog& log) {
    std::ifstream vf(vgmPath, std::ios::binary), wf(wavPath, std::ios::binary | std::ios::ate);
    if (!vf || !wf) return false;
    const std::vector<uint8_t> v((std::istreambuf_iterator<char>(vf)), {});
    if (v.size() < 0x80) return false;
    const uint32_t dataOffset =
        0x34 + (v[0x34] | v[0x35] << 8 | v[0x36] << 16 | uint32_t(v[0x37]) << 24);
    uint64_t at44 = 0;
    auto chipSample = [](uint64_t s44) {
        return s44 * ts::kOplMasterClock / (uint64_t(ts::kOplClocksPerSample) * 44'100);
    };
    for (size_t i = dataOffset; i < v.size();) {
        const uint8_t c = v[i];
        if (c == 0x5A && i + 2 < v.size()) {
            log.writes.push_back({chipSample(at44), v[i + 1], v[i + 2]});
            i += 3;
        } else if (c == 0x61 && i + 2 < v.size()) {
            at44 += uint64_t(v[i + 1] | v[i + 2] << 8);
            i += 3;
        } else if (c == 0x62 || c == 0x63) {
            at44 += c == 0x62 ? 735 : 882;
            ++i;
        } else if (c >= 0x70 && c <= 0x7F) {
            at44 += uint64_t(c - 0x70 + 1);
            ++i;
        } else {
            break;  // 0x66, the end, or anything this log does not hold
        }
    }
    const auto wavBytes = uint64_t(wf.tellg());
    if (wavBytes < 44) return false;
    const uint64_t frames = (wavBytes - 44) / 4;  // 16-bit stereo at 48,000 Hz
    log.samples = (frames * ts::kOplMasterClock + uint64_t(ts::kOplClocksPerSample) * 48'000 - 1) /
                  (uint64_t(ts::kOplClocksPerSample) * 48'000);
    return true;
}

void BM_HeadlessRunReplay(benchmark::State& state) {
    const char* vgm = std::getenv("TITLESHOW_BENCH_VGM");
    const char* wav = std::getenv("TITLESHOW_BENCH_WAV");
    WriteLog log;
    if (!vgm || !wav || !ReadRunLog(vgm, wav, log)) {
        state.SkipWithError("TITLESHOW_BENCH_VGM and TITLESHOW_BENCH_WAV name no readable run");
        for (auto _ : state) {
        }
        return;
    }
    std::vector<int16_t> buffer(2 * 4096);
    for (auto _ : state) Replay(log, buffer);
    state.counters["audio_s"] = double(log.samples) * ts::kOplClocksPerSample / ts::kOplMasterClock;
    state.counters["chip_samples"] = double(log.samples);
    state.counters["writes"] = double(log.writes.size());
}

}  // namespace

BENCHMARK(BM_SongPassHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongPassReplay)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunReplay)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
