// The audio path against its lower bound: one whole pass of the built-in song rendered headless
// (the show's timer tick, the chip sink, the mix, the WAV writer) and the bare Nuked OPL3 core
// rendering the same count of chip samples from the same register writes, replayed from a log;
// and against a peer, AdPlug's ROL player with the same song and bank through the same core.
// The resampler alone against the bare core, and against libsoxr, on the same chip samples; and
// what the resampler makes of pure tones and of the song, beside the linear interpolation the mix
// used before, and against an exact windowed-sinc reference.
// The log of a whole headless run (its VGM capture) is replayed the same way when
// TITLESHOW_BENCH_VGM and TITLESHOW_BENCH_WAV name the files that run wrote. Each program runs
// one measure; bench/compare runs a measure and its bound at the same time, side by side.
#include <adplug/fprovide.h>
#include <adplug/nemuopl.h>
#include <soxr.h>
#include <strings.h>
// The player's header compares names with the DOS library's stricmp.
#define stricmp strcasecmp
#include <adplug/rol.h>
#undef stricmp
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "formats/wav_writer.h"
#include "platform/opl_registers.h"
#include "run/runner.h"
#include "shell/shell.h"
#include "sound/audio_mix.h"
#include "sound/filter_design.h"
#include "tests/support/spectrum.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

// One pass of the built-in song, in timer ticks; TITLESHOW_BENCH_TICKS shortens it (for runs
// under callgrind).
uint64_t SongPassTicks() {
    const char* ticks = std::getenv("TITLESHOW_BENCH_TICKS");
    return ticks ? std::strtoull(ticks, nullptr, 10) : 1'175;
}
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
// `every`, when given, is called every kChunkSteps retraces with the chip samples rendered.
constexpr int kChunkSteps = 16;
uint64_t RenderSongPass(WriteLog* log, const std::function<void(uint64_t)>& every = {}) {
    ts::Pc pc(Machine());
    ts::AudioMix mix(pc, {ts::OplCore::kNuked, 48'000});
    ts::WavWriter wav;
    std::string error;
    if (!wav.Open(TempWav(), mix.Rate(), mix.Channels(), error)) {
        std::fprintf(stderr, "bench_audio: %s\n", error.c_str());
        std::exit(2);
    }
    std::vector<int16_t> samples;
    std::optional<LogSink> sink;
    if (log) {
        sink.emplace(mix.Chip(), *log);
        pc.AdLib().AddSink(&*sink);
    }
    ts::Show show(pc);
    ts::RunStartupStages(show, ts::StartupStage::kVoiceDriver, ts::StartupStage::kFullPalette);
    show.music.musicRunning = 1;
    const uint64_t start = pc.Bios().TimerTicks();
    const uint64_t ticks = SongPassTicks();
    const ts::Cycles step = pc.CpuHz() / ts::kRetraceHz;
    // The mix pulled into the WAV at every retrace, as the runner does.
    for (int n = 1; pc.Bios().TimerTicks() - start < ticks; ++n) {
        pc.Spend(step);
        samples.clear();
        mix.RenderUntil(pc.Now(), samples);
        wav.Write(samples);
        if (every && n % kChunkSteps == 0) every(mix.Chip().Rendered());
    }
    // The frames the mix's delay still holds, as at the end of a run stopped from outside.
    samples.clear();
    mix.Finish(pc.Now(), samples);
    wav.Write(samples);
    wav.Close(error);
    if (sink) pc.AdLib().RemoveSink(&*sink);
    return mix.Chip().Rendered();
}

// The lower bound: the core alone, each write placed on its sample, the samples into one reused
// buffer. The OPL2's wave-select gate is applied as the chip sink does (its cost is nil).
class Replayer {
  public:
    explicit Replayer(const WriteLog& log) : log_(log), buffer_(2 * 4096) {
        OPL3_Reset(&chip_, kEmulatorRate);
    }
    // Called with each piece of samples rendered (interleaved L, R), when set.
    std::function<void(const int16_t*, uint64_t)> onSamples;
    // Applies the writes before `sample` and renders every sample before it.
    void AdvanceTo(uint64_t sample) {
        for (; next_ < log_.writes.size() && log_.writes[next_].sample < sample; ++next_) {
            const LoggedWrite& w = log_.writes[next_];
            RenderTo(w.sample);
            Write(w.reg, w.value);
        }
        RenderTo(sample);
        benchmark::DoNotOptimize(buffer_.data());
    }

  private:
    void RenderTo(uint64_t sample) {
        const uint64_t chunk = buffer_.size() / 2;
        while (done_ < sample) {
            const uint64_t n = std::min(chunk, sample - done_);
            for (uint64_t i = 0; i < n; ++i) OPL3_Generate(&chip_, buffer_.data() + 2 * i);
            done_ += n;
            if (onSamples) onSamples(buffer_.data(), n);
        }
    }
    void Write(uint8_t reg, uint8_t value) {
        written_[reg] = value;
        const bool wave = reg >= ts::opl::kWaveform && reg <= ts::opl::kLastWaveform;
        OPL3_WriteReg(&chip_, reg, wave && !waveSelect_ ? 0 : value);
        if (reg == ts::opl::kTest && ts::opl::WaveSelectEnabled(value) != waveSelect_) {
            waveSelect_ = !waveSelect_;
            for (int r = ts::opl::kWaveform; r <= ts::opl::kLastWaveform; ++r) {
                OPL3_WriteReg(&chip_, uint16_t(r), waveSelect_ ? written_[size_t(r)] : 0);
            }
        }
    }

    const WriteLog& log_;
    std::vector<int16_t> buffer_;
    opl3_chip chip_{};
    size_t next_ = 0;
    uint64_t done_ = 0;
    std::array<uint8_t, 256> written_{};
    bool waveSelect_ = false;
};

// (Not inlined, so that a callgrind run can count this function and nothing else.)
[[gnu::noinline]] void ReplayLog(const WriteLog& log) {
    Replayer replayer(log);
    replayer.AdvanceTo(log.samples);
}

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Two measures taken in turns on one thread: the CPU time of each piece goes to its own sum, so
// that whatever else the machine does weighs on both alike.
struct SideBySide {
    double measure = 0;
    double bound = 0;
    double mark = ThreadCpu();
    // The measure has run up to here; the bound catches up in `catchUp`.
    template <typename F>
    void Turn(F catchUp) {
        const double a = ThreadCpu();
        measure += a - mark;
        catchUp();
        mark = ThreadCpu();
        bound += mark - a;
    }
};

// The log of one pass: read from the file TITLESHOW_BENCH_LOG names when it is set (written
// there by an earlier run with TITLESHOW_BENCH_SAVE_LOG), so that a replay can run at the same
// time as a pass in another process; made here otherwise.
bool LoadLog(const char* path, WriteLog& log) {
    std::ifstream f(path, std::ios::binary);
    if (!f.read(reinterpret_cast<char*>(&log.samples), sizeof log.samples)) return false;
    LoggedWrite w{};
    while (f.read(reinterpret_cast<char*>(&w.sample), sizeof w.sample) &&
           f.read(reinterpret_cast<char*>(&w.reg), 1) &&
           f.read(reinterpret_cast<char*>(&w.value), 1)) {
        log.writes.push_back(w);
    }
    return !log.writes.empty();
}

bool SaveLog(const char* path, const WriteLog& log) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(&log.samples), sizeof log.samples);
    for (const LoggedWrite& w : log.writes) {
        f.write(reinterpret_cast<const char*>(&w.sample), sizeof w.sample);
        f.write(reinterpret_cast<const char*>(&w.reg), 1);
        f.write(reinterpret_cast<const char*>(&w.value), 1);
    }
    return bool(f);
}

const WriteLog& SongPassLog() {
    static const WriteLog log = [] {
        WriteLog l;
        const char* path = std::getenv("TITLESHOW_BENCH_LOG");
        if (path && LoadLog(path, l)) return l;
        l = {};
        l.samples = RenderSongPass(&l);
        return l;
    }();
    return log;
}

void SetAudioCounters(benchmark::State& state, uint64_t chipSamples) {
    const double seconds = double(chipSamples) * ts::kOplClocksPerSample / ts::kOplMasterClock;
    state.counters["audio_s"] = seconds;
    state.counters["chip_samples"] = double(chipSamples);
}

[[gnu::noinline]] uint64_t MeasuredSongPass() {
    return RenderSongPass(nullptr);
}

void BM_SongPassHeadless(benchmark::State& state) {
    uint64_t samples = 0;
    for (auto _ : state) samples = MeasuredSongPass();
    SetAudioCounters(state, samples);
    if (const char* path = std::getenv("TITLESHOW_BENCH_SAVE_LOG")) {
        const WriteLog& log = SongPassLog();
        if (log.samples != samples) state.SkipWithError("the pass rendered a different count");
        if (!SaveLog(path, log)) state.SkipWithError("cannot write the log");
    }
}

void BM_SongPassReplay(benchmark::State& state) {
    const WriteLog& log = SongPassLog();
    for (auto _ : state) ReplayLog(log);
    SetAudioCounters(state, log.samples);
    state.counters["writes"] = double(log.writes.size());
}

// The pass and its bound in turns, every kChunkSteps retraces: the ratio of their CPU times.
void BM_SongPassSideBySide(benchmark::State& state) {
    const WriteLog& log = SongPassLog();
    SideBySide times;
    for (auto _ : state) {
        times = {};
        Replayer bound(log);
        RenderSongPass(nullptr,
                       [&](uint64_t sample) { times.Turn([&] { bound.AdvanceTo(sample); }); });
        times.Turn([&] { bound.AdvanceTo(log.samples); });
    }
    SetAudioCounters(state, log.samples);
    state.counters["measure_cpu_s"] = times.measure;
    state.counters["bound_cpu_s"] = times.bound;
    state.counters["ratio"] = times.measure / times.bound;
}

// AdPlug's ROL player as adplay drives it: a player tick, then the tick's share of samples
// from the emulator (Nuked behind AdPlug's own wrapper, at the chip's rate), the fraction carried
// from tick to tick.
class PeerPlayer {
  public:
    explicit PeerPlayer(const std::string& rol) : opl_(kEmulatorRate), player_(&opl_) {
        loaded_ = player_.load(rol, CProvider_Filesystem());
        player_.rewind(0);
    }
    bool Loaded() const { return loaded_; }
    // Renders samples until `sample` have been made.
    void AdvanceTo(uint64_t sample) {
        while (done_ < sample) {
            if (due_ == 0) {
                player_.update();
                owed_ += double(kEmulatorRate) / player_.getrefresh();
                due_ = uint64_t(owed_);
                owed_ -= double(due_);
            }
            const uint64_t n = std::min({due_, sample - done_, uint64_t(buffer_.size() / 2)});
            opl_.update(buffer_.data(), int(n));
            done_ += n;
            due_ -= n;
        }
        benchmark::DoNotOptimize(buffer_.data());
    }

  private:
    CNemuopl opl_;
    CrolPlayer player_;
    bool loaded_ = false;
    std::vector<short> buffer_ = std::vector<short>(2 * 4096);
    uint64_t done_ = 0;
    uint64_t due_ = 0;
    double owed_ = 0;
};

// The built-in song and bank, beside each other in a folder of their own, for AdPlug's player.
std::string WritePeerFiles() {
    const char* tmp = std::getenv("TMPDIR");
    const std::filesystem::path dir =
        std::filesystem::path(tmp ? tmp : "/tmp") / "titleshow-bench-peer";
    std::filesystem::create_directories(dir);
    ts::Pc pc(Machine());
    ts::Show show(pc);
    const auto song = show.songSegment.Bytes().first(ts::kSongStoredSize);
    const auto bank = show.bankSegment.Bytes();
    std::ofstream(dir / "title.rol", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));
    std::ofstream(dir / "standard.bnk", std::ios::binary)
        .write(reinterpret_cast<const char*>(bank.data()), std::streamsize(bank.size()));
    return (dir / "title.rol").string();
}

// Our pass and AdPlug's player in turns, each making the same seconds of audio: the ratio of
// the player's CPU time to ours is our audio per CPU second over the player's.
void BM_PeerSideBySide(benchmark::State& state) {
    const std::string rol = WritePeerFiles();
    SideBySide times;
    for (auto _ : state) {
        PeerPlayer peer(rol);
        if (!peer.Loaded()) {
            state.SkipWithError("AdPlug's player cannot load the built-in song");
            break;
        }
        times = {};
        const uint64_t samples = RenderSongPass(
            nullptr, [&](uint64_t sample) { times.Turn([&] { peer.AdvanceTo(sample); }); });
        times.Turn([&] { peer.AdvanceTo(samples); });
        SetAudioCounters(state, samples);
    }
    state.counters["measure_cpu_s"] = times.measure;
    state.counters["bound_cpu_s"] = times.bound;
    state.counters["ratio"] = times.bound / times.measure;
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
    for (auto _ : state) ReplayLog(log);
    state.counters["audio_s"] = double(log.samples) * ts::kOplClocksPerSample / ts::kOplMasterClock;
    state.counters["chip_samples"] = double(log.samples);
    state.counters["writes"] = double(log.writes.size());
}

// A front end that shows nothing and hands the turn to the bound every kChunkSteps retraces of
// a whole run.
class Turns final : public ts::FrontEnd {
  public:
    Turns(Replayer& bound, SideBySide& times) : bound_(bound), times_(times) {}
    std::optional<double> DefaultSeconds() const override { return ts::kDefaultHeadlessSeconds; }
    bool Open(ts::Runner& runner, std::string&) override {
        runner_ = &runner;
        return true;
    }
    void Pace(ts::Cycles) override {
        if (++retraces_ % kChunkSteps != 0) return;
        const uint64_t sample = runner_->Mix()->Chip().Rendered();
        times_.Turn([&] { bound_.AdvanceTo(sample); });
    }

  private:
    Replayer& bound_;
    SideBySide& times_;
    ts::Runner* runner_ = nullptr;
    uint64_t retraces_ = 0;
};

// `titleshow --headless --keys esc@65 --wav FILE --vgm FILE` on the runner every front end
// shares (the captures, the mix and its WAV, the show until it ends, the release tail), taking
// turns with the bare emulator replaying the writes of an earlier run of the same command.
void BM_HeadlessRunSideBySide(benchmark::State& state) {
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::vector<std::string> args = {"--headless",
                                           "--keys",
                                           "esc@65",
                                           "--wav",
                                           dir + "/titleshow-bench-run.wav",
                                           "--vgm",
                                           dir + "/titleshow-bench-run.vgm"};
    std::string error;
    const auto options = ts::ParseOptions(args, error);
    // The log: from the files TITLESHOW_BENCH_VGM and TITLESHOW_BENCH_WAV name, or a first run.
    WriteLog log;
    const char* vgmPath = std::getenv("TITLESHOW_BENCH_VGM");
    const char* wavPath = std::getenv("TITLESHOW_BENCH_WAV");
    const bool logged = vgmPath && wavPath ? ReadRunLog(vgmPath, wavPath, log)
                                           : options && ts::RunHeadless(*options) == 0 &&
                                                 ReadRunLog(options->capture.vgm->c_str(),
                                                            options->capture.wav->c_str(), log);
    if (!options || !logged) {
        state.SkipWithError("the headless run failed");
        for (auto _ : state) {
        }
        return;
    }
    SideBySide times;
    for (auto _ : state) {
        times = {};
        Replayer bound(log);
        Turns turns(bound, times);
        ts::Runner runner(*options, turns);
        if (runner.Run() != 0) state.SkipWithError("the run failed");
        times.Turn([&] { bound.AdvanceTo(log.samples); });
    }
    state.counters["audio_s"] = double(log.samples) * ts::kOplClocksPerSample / ts::kOplMasterClock;
    state.counters["measure_cpu_s"] = times.measure;
    state.counters["bound_cpu_s"] = times.bound;
    state.counters["ratio"] = times.measure / times.bound;
}

// A front end that shows nothing; with `secondMix`, a mix of its own on the same chip writes,
// pulled at every retrace, as the video writer kept before the run's one mix fed it: a run with
// a video and a WAV then emulated the chip twice.
class VideoRun final : public ts::FrontEnd {
  public:
    explicit VideoRun(bool secondMix) : secondMix_(secondMix) {}
    std::optional<double> DefaultSeconds() const override { return ts::kDefaultHeadlessSeconds; }
    bool Open(ts::Runner& runner, std::string&) override {
        if (secondMix_)
            mix_.emplace(runner.Machine(),
                         ts::AudioMix::Settings{ts::OplCore::kNuked, runner.Mix()->Rate()});
        return true;
    }
    void Pace(ts::Cycles when) override {
        if (!mix_) return;
        samples_.clear();
        mix_->RenderUntil(when, samples_);
        benchmark::DoNotOptimize(samples_.data());
    }
    uint64_t SecondMixFrames() const { return mix_ ? mix_->Frames() : 0; }

  private:
    bool secondMix_;
    std::optional<ts::AudioMix> mix_;
    std::vector<int16_t> samples_;
};

// `titleshow --headless --keys esc@20 --wav FILE --video FILE.mkv` on the runner, with the
// ffmpeg that the PATH names (bench/compare puts a drain of both pipes there, so that only the
// show's own work is timed); BM_VideoRunTwoChips with the second mix of before. bench/compare
// runs the two at the same time on one processor.
void VideoRunBench(benchmark::State& state, bool secondMix) {
    const std::string dir = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
    const std::string name = secondMix ? "two" : "one";
    std::string error;
    const auto options =
        ts::ParseOptions({"--headless", "--clock", "12:00:00.00", "--keys", "esc@20", "--wav",
                          dir + "/titleshow-bench-" + name + ".wav", "--video",
                          dir + "/titleshow-bench-" + name + ".mkv"},
                         error);
    if (!options) {
        state.SkipWithError(error.c_str());
        for (auto _ : state) {
        }
        return;
    }
    for (auto _ : state) {
        VideoRun front(secondMix);
        ts::Runner runner(*options, front);
        if (runner.Run() != 0) state.SkipWithError("the run failed");
        state.counters["mix_frames"] = double(runner.Mix()->Frames());
        state.counters["second_mix_frames"] = double(front.SecondMixFrames());
    }
}

void BM_VideoRunOneChip(benchmark::State& state) {
    VideoRunBench(state, false);
}

void BM_VideoRunTwoChips(benchmark::State& state) {
    VideoRunBench(state, true);
}

// ---- The resampler --------------------------------------------------------------------------

// The chip samples of the song pass's log, the left channel (the card's sound), one value a
// sample.
std::vector<int16_t> ChipStream(const WriteLog& log) {
    std::vector<int16_t> left;
    left.reserve(size_t(log.samples));
    Replayer replayer(log);
    replayer.onSamples = [&](const int16_t* samples, uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) left.push_back(samples[2 * i]);
    };
    replayer.AdvanceTo(log.samples);
    return left;
}

// The emulator and the resampler in turns, a retrace's worth of chip samples at a time (710,
// as the front ends pull them): each piece's CPU time summed apart.
void BM_ResamplerSideBySide(benchmark::State& state) {
    const WriteLog& log = SongPassLog();
    SideBySide times;
    for (auto _ : state) {
        times = {};
        Replayer emulator(log);
        ts::ChipResampler resampler(48'000);
        std::vector<float> out;
        const int16_t* piece = nullptr;
        uint64_t pieceFrames = 0;
        emulator.onSamples = [&](const int16_t* samples, uint64_t n) {
            piece = samples;
            pieceFrames = n;
        };
        // The emulator is the measure here, the resampler the piece in turns.
        for (uint64_t sample = 710; sample < log.samples + 710; sample += 710) {
            emulator.AdvanceTo(std::min(sample, log.samples));
            times.Turn([&] {
                out.clear();
                resampler.Push(piece, pieceFrames, out, 2);
                benchmark::DoNotOptimize(out.data());
            });
        }
    }
    SetAudioCounters(state, log.samples);
    state.counters["emulator_cpu_s"] = times.measure;
    state.counters["resampler_cpu_s"] = times.bound;
    state.counters["ratio"] = times.bound / times.measure;
}

// Our resampler and libsoxr in turns on the same chip samples, a retrace's worth (710) at a
// time as the front ends pull them: libsoxr is the timing reference (its very high quality, the
// measure's bound, and its high quality), single precision as ours is.
void BM_ResamplerAgainstSoxr(benchmark::State& state) {
    const WriteLog& log = SongPassLog();
    const std::vector<int16_t> chip = ChipStream(log);
    const double chipRate = double(ts::kOplMasterClock) / ts::kOplClocksPerSample;
    for (auto _ : state) {
        for (const auto& [name, recipe] : {std::pair<const char*, unsigned long>{"vhq", SOXR_VHQ},
                                           std::pair<const char*, unsigned long>{"hq", SOXR_HQ}}) {
            SideBySide times;
            ts::ChipResampler ours(48'000);
            const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec(recipe, 0);
            soxr_error_t error = nullptr;
            soxr_t soxr = soxr_create(chipRate, 48'000, 1, &error, &io, &quality, nullptr);
            if (error) {
                state.SkipWithError(error);
                return;
            }
            std::vector<float> out;
            std::vector<float> theirs(2'048);
            times.mark = ThreadCpu();
            for (size_t at = 0; at < chip.size(); at += 710) {
                const size_t n = std::min<size_t>(710, chip.size() - at);
                out.clear();
                ours.Push(chip.data() + at, n, out);
                benchmark::DoNotOptimize(out.data());
                times.Turn([&] {
                    size_t used = 0;
                    size_t made = 0;
                    soxr_process(soxr, chip.data() + at, n, &used, theirs.data(), theirs.size(),
                                 &made);
                    benchmark::DoNotOptimize(theirs.data());
                });
            }
            soxr_delete(soxr);
            state.counters[std::string("ratio_") + name] = times.measure / times.bound;
        }
    }
}

// Making a rate's filter weights, as its first use does (the program keeps them after that).
void BM_FilterFirstUse(benchmark::State& state) {
    for (auto _ : state) {
        for (const uint32_t rate : {48'000u, 44'100u}) {
            const double start = ThreadCpu();
            const auto weights = ts::DesignResamplerWeights(ts::BuiltInFilterDesign(rate));
            benchmark::DoNotOptimize(weights.data());
            state.counters["design_ms_" + std::to_string(rate / 1000)] =
                1000 * (ThreadCpu() - start);
        }
    }
}

// The mix's resampling before this one: linear interpolation between the two chip samples
// around each output frame, its weight in 16 fraction bits.
std::vector<double> LinearResample(const std::vector<int16_t>& chip, uint32_t rate) {
    const uint64_t den = uint64_t(ts::kOplClocksPerSample) * rate;
    std::vector<double> out;
    for (uint64_t m = 0;; ++m) {
        const uint64_t whole = m * ts::kOplMasterClock;
        const uint64_t i = whole / den;
        if (i + 1 >= chip.size()) break;
        const int64_t w = int64_t(((whole % den) << 16) / den);
        out.push_back(double((chip[i] * (65536 - w) + chip[i + 1] * w + 32768) >> 16));
    }
    return out;
}

std::vector<double> BandLimited(const std::vector<int16_t>& chip, uint32_t rate) {
    ts::ChipResampler stage(rate);
    std::vector<float> out;
    for (size_t at = 0; at < chip.size(); at += 710) {
        stage.Push(chip.data() + at, std::min<size_t>(710, chip.size() - at), out);
    }
    return {out.begin(), out.end()};
}

// The reference: the same chip samples through libsoxr's very-high-quality filter (28 bits,
// flat to 0.95 of the Nyquist frequency), in double precision, at once.
std::vector<double> Reference(const std::vector<int16_t>& chip, uint32_t rate) {
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT64_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
    quality.passband_end = 0.95;
    quality.flags |= SOXR_DOUBLE_PRECISION | SOXR_HI_PREC_CLOCK;
    std::vector<double> out(size_t(double(chip.size()) * rate / 49'715.9) + 4'096);
    size_t made = 0;
    soxr_error_t error =
        soxr_oneshot(double(ts::kOplMasterClock) / ts::kOplClocksPerSample, rate, 1, chip.data(),
                     chip.size(), nullptr, out.data(), out.size(), &made, &io, &quality, nullptr);
    if (error) std::fprintf(stderr, "bench_audio: %s\n", error);
    out.resize(made);
    for (double& v : out) v *= 32768.0;  // the library gives full scale as 1.0
    return out;
}

// The exact reference: the ideal low-pass of the design's cutoff, windowed by a Kaiser window
// of beta 16 over 2,048 taps (1,024 chip samples either side of the frame), in double precision,
// at each frame's exact position (frame m at m * 3,579,545 / (72 * rate) chip samples, a
// fraction of integers). The filter is held at 2,048 phases a chip sample, and each frame's
// weights are the cubic through the four phases about its position, which is within 1e-13 of
// the formula itself (Check measures how far).
class ExactReference {
  public:
    static constexpr int kHalf = 1'024;
    static constexpr int kTaps = 2 * kHalf;
    static constexpr int kPhases = 2'048;
    static constexpr double kBeta = 16;

    ExactReference(uint32_t rate, double cutoffHz)
        : band_(2 * cutoffHz * ts::kOplClocksPerSample / ts::kOplMasterClock),
          scale_(ts::testing_support::BesselI0(kBeta)),
          rows_(size_t(kPhases + 3) * kTaps) {
        const uint64_t numerator = ts::kOplMasterClock;
        const uint64_t denominator = uint64_t(ts::kOplClocksPerSample) * rate;
        const uint64_t common = std::gcd(numerator, denominator);
        numerator_ = numerator / common;
        denominator_ = denominator / common;
        // Row r holds phase (r - 1) / kPhases: tap k at that phase + kHalf - 1 - k.
        for (int r = 0; r < kPhases + 3; ++r) {
            const double phase = double(r - 1) / kPhases;
            for (int k = 0; k < kTaps; ++k)
                rows_[size_t(r) * kTaps + size_t(k)] = Filter(phase + (kHalf - 1) - k);
        }
    }

    // The filter at t chip samples from a frame's position.
    double Filter(double t) const {
        if (std::abs(t) >= kHalf) return 0;
        const double u = band_ * t;
        const double sinc = u == 0 ? 1 : std::sin(M_PI * u) / (M_PI * u);
        const double edge = t / kHalf;
        return band_ * sinc * ts::testing_support::BesselI0(kBeta * std::sqrt(1 - edge * edge)) /
               scale_;
    }

    // Frames 0 to `frames` of the chip samples x (those before 0 and past the end silence).
    std::vector<double> Frames(const std::vector<int16_t>& chip, size_t frames) const {
        std::vector<double> x(chip.size() + 2 * kTaps, 0.0);
        std::copy(chip.begin(), chip.end(), x.begin() + kTaps);
        std::vector<double> out(frames);
        const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w) {
            threads.emplace_back([&, w] {
                for (size_t m = w; m < frames; m += workers) out[m] = At(x, m);
            });
        }
        for (auto& t : threads) t.join();
        return out;
    }

    // How far the cubic between phases stands from the formula: the largest difference over
    // some frames, against the loudest of them, in dB.
    double Check(const std::vector<int16_t>& chip, size_t frames) const {
        std::vector<double> x(chip.size() + 2 * kTaps, 0.0);
        std::copy(chip.begin(), chip.end(), x.begin() + kTaps);
        double worst = 0, loudest = 0;
        for (size_t m = frames / 3; m < frames / 3 + 400; ++m) {
            const auto [whole, remainder] = Position(m);
            const double fraction = double(remainder) / double(denominator_);
            double direct = 0;
            for (int k = 0; k < kTaps; ++k) {
                direct += x[size_t(int64_t(whole) + kTaps - (kHalf - 1) + k)] *
                          Filter(fraction + (kHalf - 1) - k);
            }
            worst = std::max(worst, std::abs(At(x, m) - direct));
            loudest = std::max(loudest, std::abs(direct));
        }
        return ts::testing_support::Db(worst / loudest);
    }

  private:
    std::pair<uint64_t, uint64_t> Position(uint64_t m) const {
        const uint64_t units = m * numerator_;
        return {units / denominator_, units % denominator_};
    }

    // Frame m from x, which holds the chip samples from kTaps on.
    double At(const std::vector<double>& x, uint64_t m) const {
        const auto [whole, remainder] = Position(m);
        const uint64_t units = remainder * kPhases;
        const uint64_t phase = units / denominator_;
        const double f = double(units % denominator_) / double(denominator_);
        const double* in = x.data() + whole + kTaps - (kHalf - 1);
        // Rows phase - 1 to phase + 2 (stored one on), and Lagrange's cubic through them at f.
        const double* r0 = rows_.data() + size_t(phase) * kTaps;
        const double* r1 = r0 + kTaps;
        const double* r2 = r1 + kTaps;
        const double* r3 = r2 + kTaps;
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int k = 0; k < kTaps; ++k) {
            s0 += in[k] * r0[k];
            s1 += in[k] * r1[k];
            s2 += in[k] * r2[k];
            s3 += in[k] * r3[k];
        }
        return -f * (f - 1) * (f - 2) / 6 * s0 + (f + 1) * (f - 1) * (f - 2) / 2 * s1 -
               (f + 1) * f * (f - 2) / 2 * s2 + (f + 1) * f * (f - 1) / 6 * s3;
    }

    double band_;
    double scale_;
    std::vector<double> rows_;
    uint64_t numerator_ = 0;
    uint64_t denominator_ = 0;
};

// A tone through a stage: its level in the band, or the loudest anything else comes out.
struct ToneFigures {
    double passband = 0;     // largest deviation of an in-band tone, dB
    double stopband = -300;  // loudest output of a tone above the output's Nyquist, dB
    double alias = -300;     // loudest other component beside an in-band tone, dB
    // The loudest component below the output's Nyquist frequency, beside the tone, of the
    // in-band tones themselves as the stage is fed them (16-bit samples at the chip's rate):
    // what the two figures above cannot go below.
    double toneFloor = -300;
};

template <typename Stage>
ToneFigures MeasureTones(Stage stage, uint32_t rate, double top) {
    namespace sp = ts::testing_support;
    constexpr size_t kWindow = 1 << 16;
    constexpr size_t kSettle = 2'000;
    constexpr double kAmplitude = 16'384;
    const double chipRate = double(ts::kOplMasterClock) / ts::kOplClocksPerSample;
    const auto window = sp::KaiserWindow(kWindow);
    const auto tone = [&](double hz) {
        std::vector<int16_t> x(size_t(double(kSettle + kWindow + 1'000) * chipRate / rate));
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] =
                int16_t(std::lround(kAmplitude * std::sin(2 * M_PI * hz * double(i) / chipRate)));
        }
        const auto out = stage(x, rate);
        return std::vector<double>(out.begin() + long(kSettle),
                                   out.begin() + long(kSettle + kWindow));
    };
    ToneFigures f;
    const auto chipWindow = sp::KaiserWindow(kWindow);
    for (double hz = 20; hz <= top * 1.0001; hz = std::min(hz * 1.25, hz < top ? top : hz * 2)) {
        {
            std::vector<int16_t> x(kWindow);
            for (size_t i = 0; i < x.size(); ++i) {
                x[i] = int16_t(
                    std::lround(kAmplitude * std::sin(2 * M_PI * hz * double(i) / chipRate)));
            }
            const auto spectrum =
                sp::AmplitudeSpectrum(std::vector<double>(x.begin(), x.end()), chipWindow);
            // Bins below the output's Nyquist frequency, but for the tone's own.
            const auto center = size_t(std::lround(hz / chipRate * kWindow));
            const auto end = size_t(double(rate) / 2 / chipRate * kWindow);
            double loudest = 0;
            for (size_t b = 0; b < end; ++b) {
                if (b + 16 >= center && b <= center + 16) continue;
                loudest = std::max(loudest, spectrum[b]);
            }
            f.toneFloor = std::max(f.toneFloor, sp::Db(loudest / kAmplitude));
        }
        const auto out = tone(hz);
        f.passband = std::max(
            f.passband, std::abs(sp::Db(sp::ToneAmplitude(out, hz, rate, window) / kAmplitude)));
        const auto spectrum = sp::AmplitudeSpectrum(out, window);
        f.alias = std::max(f.alias, sp::Db(sp::LoudestElsewhere(spectrum, hz, rate) / kAmplitude));
        if (hz >= top) break;
    }
    for (double hz = rate / 2.0; hz < chipRate / 2; hz += 97) {
        const auto spectrum = sp::AmplitudeSpectrum(tone(hz), window);
        f.stopband = std::max(
            f.stopband, sp::Db(*std::max_element(spectrum.begin(), spectrum.end()) / kAmplitude));
    }
    return f;
}

// The filter's own response between the output's Nyquist frequency and the chip's, from its
// weights as the resampler applies them (at every phase, and midway between each two, the
// straight line between them): the loudest, in dB.
double FilterStopband(uint32_t rate) {
    const std::vector<float>& stored = ts::ResamplerWeights(rate);
    const double chipRate = double(ts::kOplMasterClock) / ts::kOplClocksPerSample;
    const auto weight = [&](int phase, int k) {
        return phase < ts::kResamplerStoredPhases
                   ? double(stored[size_t(phase) * ts::kResamplerTaps + size_t(k)])
                   : double(stored[size_t(ts::kResamplerPhases - phase) * ts::kResamplerTaps +
                                   size_t(ts::kResamplerTaps - 1 - k)]);
    };
    double loudest = 0;
    std::vector<double> h(ts::kResamplerTaps);
    for (int phase = 0; phase < ts::kResamplerPhases; ++phase) {
        for (const double between : {0.0, 0.5}) {
            for (int k = 0; k < ts::kResamplerTaps; ++k)
                h[size_t(k)] =
                    weight(phase, k) + between * (weight(phase + 1, k) - weight(phase, k));
            for (double hz = rate / 2.0; hz < chipRate / 2; hz += 10) {
                std::complex<double> sum = 0;
                for (int k = 0; k < ts::kResamplerTaps; ++k)
                    sum += h[size_t(k)] * std::polar(1.0, -2 * M_PI * hz * k / chipRate);
                loudest = std::max(loudest, std::abs(sum));
            }
        }
    }
    return ts::testing_support::Db(loudest);
}

void BM_ResamplerTones(benchmark::State& state) {
    for (auto _ : state) {
        for (const auto& [rate, top] : {std::pair<uint32_t, double>{48'000, 20'000},
                                        std::pair<uint32_t, double>{44'100, 18'000}}) {
            const std::string k = std::to_string(rate / 1000);
            const auto ours = MeasureTones(BandLimited, rate, top);
            const auto old = MeasureTones(LinearResample, rate, top);
            state.counters["passband_db_" + k] = ours.passband;
            state.counters["stopband_db_" + k] = ours.stopband;
            state.counters["alias_db_" + k] = ours.alias;
            state.counters["tone_floor_db_" + k] = ours.toneFloor;
            state.counters["filter_stopband_db_" + k] = FilterStopband(rate);
            state.counters["linear_passband_db_" + k] = old.passband;
            state.counters["linear_stopband_db_" + k] = old.stopband;
            state.counters["linear_alias_db_" + k] = old.alias;
        }
    }
}

// The long-term spectrum of one pass of the song as the show makes it (the mix, at 48 kHz,
// scaled back by its gain) against the reference render of the same chip samples, in
// sixth-octave bands from 20 Hz to 20 kHz; the linear interpolation the same way, and each at
// a few frequencies.
void BM_SongSpectrum(benchmark::State& state) {
    namespace sp = ts::testing_support;
    const WriteLog& log = SongPassLog();
    constexpr uint32_t kRate = 48'000;
    for (auto _ : state) {
        const std::vector<int16_t> chip = ChipStream(log);
        // The show's own output: the mix, fed by the same chip samples the log replays.
        std::vector<double> show;
        {
            ts::Pc pc(Machine());
            ts::AudioMix mix(pc, {ts::OplCore::kNuked, kRate});
            std::vector<int16_t> out;
            // A cycle inside each chip sample.
            const auto cycleOf = [&](uint64_t sample) {
                return ts::MulDiv(sample, uint64_t(ts::kOplClocksPerSample) * pc.CpuHz(),
                                  ts::kOplMasterClock) +
                       1;
            };
            for (const LoggedWrite& w : log.writes) {
                mix.Chip().OplWrite(cycleOf(w.sample), w.reg, w.value);
            }
            mix.RenderUntil(cycleOf(log.samples), out);
            show.resize(out.size() / 2);
            for (size_t i = 0; i < show.size(); ++i)
                show[i] = double(out[2 * i]) / ts::OplGain(ts::OplCore::kNuked);
        }
        auto reference = Reference(chip, kRate);
        // The same 5 Hz coupling the mix applies, on the reference.
        {
            const double pole = 1.0 - 2.0 * M_PI * 5.0 / kRate;
            double x = 0, y = 0;
            for (double& v : reference) {
                y = v - x + pole * y;
                x = v;
                v = y;
            }
        }
        auto linear = LinearResample(chip, kRate);
        const size_t n = std::min({show.size(), reference.size(), linear.size()});
        show.resize(n);
        reference.resize(n);
        linear.resize(n);
        constexpr size_t kBlock = 8'192;
        const auto pShow = sp::LongTermPower(show, kBlock);
        const auto pRef = sp::LongTermPower(reference, kBlock);
        const auto pLinear = sp::LongTermPower(linear, kBlock);
        const auto db = [&](const std::vector<double>& p, double from, double to) {
            return 10 * std::log10(sp::BandPower(p, kRate, from, to) /
                                   sp::BandPower(pRef, kRate, from, to));
        };
        double worst = 0, worstLinear = 0;
        for (double lo = 20; lo < 20'000; lo *= std::pow(2.0, 1.0 / 6)) {
            const double hi = std::min(lo * std::pow(2.0, 1.0 / 6), 20'000.0);
            worst = std::max(worst, std::abs(db(pShow, lo, hi)));
            worstLinear = std::max(worstLinear, std::abs(db(pLinear, lo, hi)));
        }
        state.counters["worst_db"] = worst;
        state.counters["linear_worst_db"] = worstLinear;
        for (double hz : {8'000.0, 10'000.0, 14'000.0, 16'000.0, 20'000.0, 23'500.0}) {
            const std::string k = std::to_string(int(hz / 100) / 10.0).substr(0, 4);
            state.counters["db_at_" + k] = db(pShow, hz * 0.97, hz * 1.03);
            state.counters["linear_db_at_" + k] = db(pLinear, hz * 0.97, hz * 1.03);
        }
    }
}

// The power spectrum of x averaged over half-overlapping blocks, under a Kaiser window of beta
// 20, whose sidelobes (more than 150 dB down) keep what lies outside a band out of it.
std::vector<double> DeepPower(const std::vector<double>& x, size_t size) {
    namespace sp = ts::testing_support;
    const std::vector<double> window = sp::KaiserWindow(size, 20.0);
    std::vector<double> power(size / 2, 0.0);
    std::vector<std::complex<double>> a(size);
    size_t blocks = 0;
    for (size_t at = 0; at + size <= x.size(); at += size / 2, ++blocks) {
        for (size_t i = 0; i < size; ++i) a[i] = x[at + i] * window[i];
        sp::Fft(a);
        for (size_t k = 0; k < size / 2; ++k) power[k] += std::norm(a[k]);
    }
    for (double& p : power) p /= double(std::max<size_t>(blocks, 1));
    return power;
}

// The in-band power of `signal` over that of `error` (20 Hz to `top`), in dB; and the error's
// in-band root mean square.
struct InBand {
    double snrDb;
    double errorRms;
};
InBand MeasureInBand(const std::vector<double>& signal, const std::vector<double>& error,
                     uint32_t rate, double top) {
    namespace sp = ts::testing_support;
    constexpr size_t kBlock = 16'384;
    const double in = sp::BandPower(DeepPower(signal, kBlock), rate, 20, top);
    const double off = sp::BandPower(DeepPower(error, kBlock), rate, 20, top);
    // DeepPower's half spectrum holds half of the block's power, times its length and the
    // window's power.
    double windowPower = 0;
    for (const double w : sp::KaiserWindow(kBlock, 20.0)) windowPower += w * w;
    return {10 * std::log10(in / off), std::sqrt(2 * off / (double(kBlock) * windowPower))};
}

// The show's mix of one pass of the song's chip samples at `rate`: its 16-bit output (one
// channel), frame for frame with the resampler's.
std::vector<double> MixOutput(const WriteLog& log, uint32_t rate) {
    ts::Pc pc(Machine());
    ts::AudioMix mix(pc, {ts::OplCore::kNuked, rate});
    std::vector<int16_t> out;
    const auto cycleOf = [&](uint64_t sample) {
        return ts::MulDiv(sample, uint64_t(ts::kOplClocksPerSample) * pc.CpuHz(),
                          ts::kOplMasterClock) +
               1;
    };
    for (const LoggedWrite& w : log.writes) mix.Chip().OplWrite(cycleOf(w.sample), w.reg, w.value);
    mix.RenderUntil(cycleOf(log.samples), out);
    std::vector<double> left(out.size() / 2);
    for (size_t i = 0; i < left.size(); ++i) left[i] = out[2 * i];
    return left;
}

// The mix's arithmetic before it rounded once: the resampled frame times the gain rounded to a
// whole step, then the output coupling in 16 fraction bits, rounded again.
std::vector<double> RoundedTwice(const std::vector<double>& resampled, uint32_t rate) {
    const float gain = ts::OplGain(ts::OplCore::kNuked);
    const auto pole = int64_t(65536.0 - 2.0 * 3.14159265358979 * 5.0 * 65536.0 / rate + 0.5);
    std::vector<double> out(resampled.size());
    int32_t x0 = 0;
    int64_t y = 0;
    for (size_t k = 0; k < resampled.size(); ++k) {
        const float x = float(resampled[k]) * gain;
        const auto v = int32_t(x + (x < 0 ? -0.5f : 0.5f));
        y = (int64_t(v - x0) << 16) + ((y * pole) >> 16);
        x0 = v;
        out[k] = double(std::clamp<int64_t>((y + 32768) >> 16, -32768, 32767));
    }
    return out;
}

// One pass of the song's chip samples through our resampler, before the mix rounds it to 16
// bits, against the exact reference: the in-band power of the song over that of the difference,
// 20 Hz to 20 kHz (18 kHz at 44.1 kHz). Beside it, libsoxr's very-high-quality render of the same
// samples against the same reference, ours against libsoxr's, and the show's 16-bit output
// against the reference taken through the mix's gain and output coupling in double precision
// (the error of the mix's rounding, in steps).
void BM_ResamplerSnr(benchmark::State& state) {
    const WriteLog& log = SongPassLog();
    for (auto _ : state) {
        const std::vector<int16_t> chip = ChipStream(log);
        for (const auto& [rate, top] : {std::pair<uint32_t, double>{48'000, 20'000},
                                        std::pair<uint32_t, double>{44'100, 18'000}}) {
            const std::string k = std::to_string(rate / 1000);
            const auto ours = BandLimited(chip, rate);
            const auto soxr = Reference(chip, rate);
            const ExactReference exact(rate, ts::BuiltInFilterDesign(rate).cutoffHz);
            const auto reference = exact.Frames(chip, ours.size());
            state.counters["reference_check_db_" + k] = exact.Check(chip, ours.size());
            // All well clear of the start and of the end, where they treat the edges
            // differently.
            const size_t from = 4'096;
            const size_t n = std::min(ours.size(), soxr.size()) - from;
            const std::vector<double> signal(reference.begin() + long(from),
                                             reference.begin() + long(n));
            std::vector<double> error(signal.size()), soxrError(signal.size()),
                againstSoxr(signal.size());
            for (size_t i = 0; i < signal.size(); ++i) {
                error[i] = ours[from + i] - signal[i];
                soxrError[i] = soxr[from + i] - signal[i];
                againstSoxr[i] = ours[from + i] - soxr[from + i];
            }
            state.counters["snr_db_" + k] = MeasureInBand(signal, error, rate, top).snrDb;
            state.counters["soxr_snr_db_" + k] = MeasureInBand(signal, soxrError, rate, top).snrDb;
            state.counters["snr_against_soxr_db_" + k] =
                MeasureInBand(signal, againstSoxr, rate, top).snrDb;
            // The mix: the reference at the mix's level through its coupling, its pole as the
            // mix holds it (16 fraction bits).
            const auto mixed = MixOutput(log, rate);
            const double gain = ts::OplGain(ts::OplCore::kNuked);
            const double pole =
                std::floor(65536.0 - 2.0 * 3.14159265358979 * 5.0 * 65536.0 / rate + 0.5) / 65536;
            std::vector<double> coupled(std::min(mixed.size(), reference.size()));
            double x0 = 0, y = 0;
            for (size_t i = 0; i < coupled.size(); ++i) {
                const double x = double(float(reference[i]) * float(gain));
                y = x - x0 + pole * y;
                x0 = x;
                coupled[i] = y;
            }
            const size_t mixEnd = coupled.size() - from;
            const std::vector<double> mixSignal(coupled.begin() + long(from),
                                                coupled.begin() + long(mixEnd));
            const auto twice = RoundedTwice(ours, rate);
            std::vector<double> mixError(mixSignal.size()), twiceError(mixSignal.size());
            for (size_t i = 0; i < mixError.size(); ++i) {
                mixError[i] = mixed[from + i] - mixSignal[i];
                twiceError[i] = twice[from + i] - mixSignal[i];
            }
            state.counters["mix_error_lsb_" + k] =
                MeasureInBand(mixSignal, mixError, rate, top).errorRms;
            state.counters["mix_twice_error_lsb_" + k] =
                MeasureInBand(mixSignal, twiceError, rate, top).errorRms;
        }
    }
}

}  // namespace

BENCHMARK(BM_SongPassHeadless)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongPassReplay)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunReplay)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongPassSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeadlessRunSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoRunOneChip)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VideoRunTwoChips)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResamplerSideBySide)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResamplerAgainstSoxr)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterFirstUse)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResamplerTones)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SongSpectrum)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResamplerSnr)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
