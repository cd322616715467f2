// Whole runs of the show with its built-in song: when the music starts, how a pass repeats, the
// exit key-offs after the fade, and the run's WAV, byte for byte the same on every run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/headless.h"
#include "platform/opl_registers.h"
#include "run/scripted_keys.h"
#include "shell/shell.h"
#include "sound/opl_chip.h"
#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/little_endian.h"
#include "tests/support/machine.h"
#include "tests/support/register_log.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

Cycles TickTime(uint64_t n, uint32_t cpuHz) {
    return MulDiv(n, uint64_t(kPitDivisor) * cpuHz, kPitHz);
}

TEST(WholeRun, GivenEscAt70SecondsThenTheSongStartsAfterTheFirstFrameRepeatsAndEndsKeyedOff) {
    const testing_support::ScratchDir dir("run");
    Pc pc(testing_support::TestMachine(testing_support::kNoon, dir.Path()));
    testing_support::RegisterLog log(pc);
    Show show(pc);
    ScheduleKeys(pc, {ScriptedKey{"esc", 70, 0.1}});
    // The timer tick count when the first frame set MusicRunning, to a tenth of a millisecond.
    std::optional<uint64_t> startTick;
    std::function<void()> watch = [&] {
        if (show.music.musicRunning == 1) {
            startTick = pc.Bios().TimerTicks();
            return;
        }
        pc.At(pc.Now() + 3'300, watch);
    };
    pc.At(0, watch);
    pc.SetPowerOffAt(pc.CyclesFor(120));
    bool ended = false;
    try {
        RunShow(show);
    } catch (const ProgramExit& exit) {
        ended = true;
        EXPECT_EQ(exit.code, 0);
    }
    ASSERT_TRUE(ended);
    ASSERT_TRUE(startTick.has_value());

    // Song tick 0 plays in the first timer tick after the first frame; nothing of the song
    // before it.
    size_t first = 0;
    while (first < log.writes.size() && log.writes[first].tick <= *startTick) ++first;
    ASSERT_LT(first, log.writes.size());
    EXPECT_EQ(log.writes[first].tick, *startTick + 1);
    EXPECT_LT(log.writes[first].when - TickTime(*startTick + 1, pc.CpuHz()), pc.CyclesFor(0.001));

    // The second pass starts 1,175 timer ticks later with the same write, at exactly the same
    // distance from its timer tick: the repeat is exact to the cycle, so to the sample.
    size_t second = first;
    while (second < log.writes.size() && log.writes[second].tick < *startTick + 1 + 1175) ++second;
    ASSERT_LT(second, log.writes.size());
    EXPECT_EQ(log.writes[second].tick, *startTick + 1 + 1175);
    EXPECT_EQ(log.writes[second].reg, log.writes[first].reg);
    EXPECT_EQ(log.writes[second].value, log.writes[first].value);
    EXPECT_EQ(log.writes[second].when - log.writes[first].when,
              TickTime(*startTick + 1 + 1175, pc.CpuHz()) - TickTime(*startTick + 1, pc.CpuHz()));
    const OplChip chip(pc.CpuHz(), OplCore::kNuked);
    const uint64_t samples =
        chip.SampleAt(log.writes[second].when) - chip.SampleAt(log.writes[first].when);
    EXPECT_TRUE(samples == 3'208'532 || samples == 3'208'533) << samples;

    // At exit: two rewinds of 21 key-offs each, after the fade, with nothing in between: the
    // notes sound on through the fade.
    ASSERT_GT(log.writes.size(), 43u);
    const size_t exitWrites = log.writes.size() - 42;
    opl::KeyDecoder keys;
    for (size_t i = 0; i < log.writes.size(); ++i) {
        const auto& w = log.writes[i];
        const opl::KeyChange change = keys.Write(w.reg, w.value);
        if (i >= exitWrites) {
            EXPECT_EQ(change.down, 0) << "exit write " << i - exitWrites << " keys a voice on";
            if (w.reg == opl::kRhythm) {
                EXPECT_EQ(w.value, 0x20);  // rhythm mode on, no drum
            }
        }
    }
    EXPECT_FALSE(keys.AnyDown());
    const Cycles escAt = pc.CyclesFor(70);
    EXPECT_LT(log.writes[exitWrites - 1].when, escAt + pc.CyclesFor(0.06));
    EXPECT_GT(log.writes[exitWrites].when, escAt + pc.CyclesFor(0.3));
}

using testing_support::U32;

int16_t Sample(const std::string& wav, size_t frame) {
    return int16_t(uint16_t(uint8_t(wav[44 + 4 * frame]) | uint8_t(wav[45 + 4 * frame]) << 8));
}

// A second run in one process gives the same bytes as the first, with every core (Woody's and
// MAME's draw their drums' noise from the C library's generator, which each run starts afresh).
TEST(WholeRun, GivenTheSameOptionsThenTheWavIsByteIdenticalAndEndsWithTheReleaseTail) {
    const testing_support::ScratchDir dir("wav");
    for (const OplCore core : {OplCore::kNuked, OplCore::kWoody, OplCore::kMame}) {
        const std::string name(kOplCoreNames[size_t(core)]);
        std::vector<std::string> files;
        for (int run = 0; run < 2; ++run) {
            Options o;
            o.headless = true;
            o.dir = dir.Path();
            o.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
            o.keys = {ScriptedKey{"esc", 20, 0.1}};
            o.capture.wav = dir / (name + std::to_string(run) + ".wav");
            o.audioRate = 44'100;
            o.opl = core;
            ASSERT_EQ(RunHeadless(o), 0) << name;
            files.push_back(testing_support::ReadFile(*o.capture.wav));
        }
        ASSERT_EQ(files[0], files[1]) << name;
        const auto& wav = files[0];
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(std::string(wav.data(), 4), "RIFF");
        EXPECT_EQ(U32(wav, 24), 44'100u);
        EXPECT_EQ(uint8_t(wav[22]), 2);
        EXPECT_EQ(U32(wav, 40), wav.size() - 44);
        const size_t frames = (wav.size() - 44) / 4;
        // Esc at 20 s, the fade, the exit, then the tail: longer than 20 s, well short of 30.
        EXPECT_GT(frames, 20u * 44'100) << name;
        EXPECT_LT(frames, 30u * 44'100) << name;
        // The last 80 ms are quiet, the music before Esc is not.
        int last = 0;
        for (size_t f = frames - 3'528; f < frames; ++f)
            last = std::max(last, std::abs(Sample(wav, f)));
        EXPECT_LE(last, 64) << name;  // -54 dB of full scale
        int peak = 0;
        for (size_t f = 10 * 44'100; f < 11 * 44'100; ++f)
            peak = std::max(peak, std::abs(Sample(wav, f)));
        EXPECT_GT(peak, 2'000) << name;
    }
}

// The release tail ends once it has stayed quiet for a while, not in the first short dip of a
// release that swells on, and it fades out rather than stopping: the last 5 ms are within two
// steps of silence, and each 10 ms of the last 50 is quieter than the one before. A tail that
// stopped at the first 50 ms within -54 dB would have ended at `dipEnd` (frames): this one
// ends less than half a second from there.
TEST(WholeRun, GivenAShowEndedByEscThenItsSoundFadesOutAfterTheRelease) {
    struct Case {
        const char* options;
        uint32_t rate;
        uint64_t dipEnd;
    };
    const Case cases[] = {
        {"--opl nuked --keys esc@4", 48'000, 424'497},
        {"--opl nuked --audio-rate 44100 --keys esc@4", 44'100, 384'552},
        {"--opl woody --keys esc@4", 48'000, 414'610},
        {"--opl woody --audio-rate 44100 --keys esc@4", 44'100, 381'827},
        {"--opl mame --keys esc@4", 48'000, 384'950},
        {"--opl mame --audio-rate 44100 --keys esc@4", 44'100, 348'219},
        // Here the release beats: it dips below -54 dB for 50 ms at 72.42 s and swells again to
        // -52 dB.
        {"--opl nuked --keys esc@70", 48'000, 3'476'139},
    };
    const testing_support::ScratchDir dir("tail");
    const std::filesystem::path path = dir / "tail.wav";
    for (const Case& c : cases) {
        const auto run = testing_support::RunShell(
            std::string(TITLESHOW_BINARY_DIR) + "/titleshow --headless --clock 12:00:00.00 --dir " +
            dir.Path().string() + " --wav " + path.string() + " " + c.options + " 2>&1");
        ASSERT_TRUE(std::filesystem::exists(path)) << c.options << ": " << run.output;
        const auto wav = testing_support::ReadFile(path);
        std::filesystem::remove(path);
        const size_t frames = (wav.size() - 44) / 4;
        EXPECT_LT(std::abs(double(frames) - double(c.dipEnd)), 0.5 * c.rate) << c.options;
        const size_t ms = c.rate / 1000;
        ASSERT_GT(frames, 100 * ms);
        for (size_t f = frames - 5 * ms; f < frames; ++f)
            ASSERT_LE(std::abs(Sample(wav, f)), 2) << c.options << " at frame " << f;
        const auto energy = [&](size_t from) {
            double sum = 0;
            for (size_t f = from; f < from + 10 * ms; ++f)
                sum += double(Sample(wav, f)) * Sample(wav, f);
            return sum;
        };
        for (size_t k = 5; k > 1; --k) {
            EXPECT_LT(energy(frames - (k - 1) * 10 * ms), energy(frames - k * 10 * ms))
                << c.options << ": " << k - 1 << "0 ms before the end";
        }
        if (std::string(c.options).find("esc@70") != std::string::npos) {
            // The dip is not the end: the tail runs on through the swell after it.
            EXPECT_GT(frames, c.dipEnd + 100 * ms);
        }
    }
}

// Two channels, the same, whatever the core: the card has one output, which stereo speakers
// play on both sides.
TEST(WholeRun, GivenEachEmulatorThenTheWavHasTwoChannels) {
    const testing_support::ScratchDir dir("cores");
    for (const OplCore opl : {OplCore::kNuked, OplCore::kWoody, OplCore::kMame}) {
        const std::string core(kOplCoreNames[size_t(opl)]);
        Options o;
        o.headless = true;
        o.dir = dir.Path();
        o.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
        o.keys = {ScriptedKey{"esc", 3, 0.1}};
        o.opl = opl;
        o.capture.wav = dir / (core + ".wav");
        ASSERT_EQ(RunHeadless(o), 0) << core;
        const auto wav = testing_support::ReadFile(*o.capture.wav);
        std::filesystem::remove(*o.capture.wav);
        ASSERT_GT(wav.size(), 44u);
        EXPECT_EQ(uint8_t(wav[22]), 2) << core;
        EXPECT_EQ(U32(wav, 24), 48'000u) << core;
        for (size_t i = 44; i + 4 <= wav.size(); i += 4) {
            ASSERT_EQ(wav.substr(i, 2), wav.substr(i + 2, 2)) << core << " " << i;
        }
    }
}

// The sound's bits are the program's alone: a fixed run's WAV has the same SHA-256 in every
// build (the release build and the sanitizer build both run this; make web-test compares the
// page's WAV with headless byte for byte). A run stopped by its time limit holds exactly that
// many seconds of frames. Each run is the program itself, in a process of its own, as a user
// runs it. The sums change whenever the sound is meant to change.
TEST(WholeRun, GivenAFixedRunThenItsWavIsTheSameBitsInEveryBuildAndAsLongAsTheRun) {
    struct Case {
        const char* options;
        uint32_t rate;
        double seconds;  // of a run its time limit ends, else 0
        const char* sha256;
    };
    const Case cases[] = {
        {"--opl nuked --keys esc@4", 48'000, 0,
         "5a1c931f7c659e0bf573382a12cc3766dadb461e04ea6cbf732431ad64821d1e"},
        {"--opl nuked --audio-rate 44100 --seconds 2.5", 44'100, 2.5,
         "ddb097aa3c6e69e59642a900c2807c1daa5a28d2b8f7d999b1e1b39a1b863569"},
        {"--opl woody --seconds 2", 48'000, 2,
         "ad7976531f9a120c1cd9c26cd5829791d4169211f830655a1355e6960690934f"},
        {"--opl mame --audio-rate 44100 --seconds 2", 44'100, 2,
         "54b7100b5d6c20ac2bff0487ea6a91aa5a184014a81e2af2bc8b91e9cda9f6a8"},
    };
    const testing_support::ScratchDir dir("sums");
    const std::filesystem::path wav = dir / "sum.wav";
    for (const Case& c : cases) {
        const auto run = testing_support::RunShell(
            std::string(TITLESHOW_BINARY_DIR) + "/titleshow --headless --clock 12:00:00.00 --dir " +
            dir.Path().string() + " --wav " + wav.string() + " " + c.options + " 2>&1");
        ASSERT_TRUE(std::filesystem::exists(wav)) << c.options << ": " << run.output;
        if (c.seconds > 0) {
            EXPECT_EQ(std::filesystem::file_size(wav), 44 + 4 * uint64_t(c.seconds * c.rate + 0.5))
                << c.options;
        }
        const auto sum = testing_support::RunShell("sha256sum " + wav.string());
        EXPECT_EQ(sum.output.substr(0, 64), c.sha256) << c.options;
        std::filesystem::remove(wav);
    }
}

}  // namespace
}  // namespace ts
