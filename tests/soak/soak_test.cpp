// The long run: one hour of virtual time of the whole show, headless, with the audio mix pulled
// at every retrace as a front end pulls it. Memory stays flat after the first pass, the timer
// ticks and the audio frames are exactly as many as an hour holds (less the mix's constant delay),
// and the last whole pass of the song writes the chip exactly as the first did.
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "music/music.h"
#include "shell/probe.h"
#include "shell/shell.h"
#include "sound/audio_mix.h"
#include "tests/support/machine.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

// Resident memory of this process, in KB.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

// Bytes the allocator has handed out and not had back.
size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct ChipWrite {
    uint64_t tick;  // timer ticks since the pass began
    uint8_t reg;
    uint8_t value;
    bool operator==(const ChipWrite&) const = default;
};

// Splits the chip writes into passes of the song. A pass begins with the first song tick, and
// again after each rewind; the rewind's own key-offs close the pass before. Memory is measured as
// each pass ends.
class PassRecorder final : public OplSink {
  public:
    struct Pass {
        std::vector<ChipWrite> writes;
        long residentKb = 0;
        size_t heap = 0;
        uint64_t endTick = 0;
    };

    // Room for a pass's writes is taken at the start, so that the recorder's own memory does
    // not change during the run.
    PassRecorder(Pc& pc, const Show& show) : pc_(pc), show_(show) {
        first.writes.reserve(kRoom);
        current_.writes.reserve(kRoom);
    }
    static constexpr size_t kRoom = 65'536;

    void OplWrite(Cycles, uint8_t reg, uint8_t value) override {
        if (!SongStarted(show_)) return;  // the start-up's writes
        if (SongAtPassRewind(show_)) {
            if (!inRewind_ && open_) {
                // Measured before this pass's record is let go: the recorder holds the first
                // pass and the one just ended, whichever pass that is.
                current_.residentKb = ResidentKb();
                current_.heap = HeapInUse();
                current_.endTick = pc_.Bios().TimerTicks();
                ++wholePasses;
                if (wholePasses == 1) {
                    first = current_;
                } else {
                    if (!(current_.writes == first.writes) && firstDiffering == 0) {
                        firstDiffering = wholePasses;
                    }
                    last.residentKb = current_.residentKb;
                    last.heap = current_.heap;
                    last.endTick = current_.endTick;
                }
                current_.writes.clear();
                open_ = false;
            }
            inRewind_ = true;
            return;
        }
        inRewind_ = false;
        if (!open_) {
            passStart_ = pc_.Bios().TimerTicks();
            open_ = true;
        }
        current_.writes.push_back({pc_.Bios().TimerTicks() - passStart_, reg, value});
    }

    Pass first;
    Pass last;  // the latest whole pass's measurements
    size_t wholePasses = 0;
    size_t firstDiffering = 0;  // the first pass whose writes differ from the first's, 0 if none

  private:
    Pc& pc_;
    const Show& show_;
    bool inRewind_ = false;
    bool open_ = false;
    uint64_t passStart_ = 0;
    Pass current_;
};

// Pulls the mix at each retrace and counts the frames, keeping none.
class AudioPull final : public RetraceObserver {
  public:
    AudioPull(Pc& pc, AudioMix& mix) : pc_(pc), mix_(mix) { pc_.Vga().AddRetraceObserver(this); }
    ~AudioPull() override { pc_.Vga().RemoveRetraceObserver(this); }
    void OnRetrace(Cycles when) override {
        buffer_.clear();
        mix_.RenderUntil(when, buffer_);
        frames += buffer_.size() / size_t(mix_.Channels());
    }
    uint64_t frames = 0;

  private:
    Pc& pc_;
    AudioMix& mix_;
    std::vector<int16_t> buffer_;
};

double CpuSeconds() {
    std::timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// About half a minute in an optimised build and several under the sanitizers, so it stays out
// of the normal test run: .ci/fuzz runs it with --gtest_also_run_disabled_tests.
TEST(Soak,
     DISABLED_GivenAnHourOfVirtualTimeThenMemoryIsFlatTheCountsAreExactAndEveryPassIsTheSame) {
    constexpr uint64_t kSeconds = 3600;
    constexpr uint32_t kRate = 48'000;
    // An empty directory: the show plays its built-in bank.
    const testing_support::ScratchDir empty("soak");
    Pc::Options o = testing_support::TestMachine(testing_support::kNoon, empty.Path());
    Pc pc(o);
    // The chip core renders the samples that are counted; the fastest one keeps the run short,
    // and every core makes the same number of frames from the same writes.
    AudioMix mix(pc, {OplCore::kMame, kRate});
    AudioPull pull(pc, mix);
    Show show(pc);
    PassRecorder recorder(pc, show);
    pc.AdLib().AddSink(&recorder);

    const double cpuStart = CpuSeconds();
    const Cycles end = Cycles(kSeconds) * pc.CpuHz();
    pc.SetPowerOffAt(end);
    bool poweredOff = false;
    try {
        RunShow(show);
    } catch (const PowerOff&) {
        poweredOff = true;
    }
    pc.AdLib().RemoveSink(&recorder);
    const double cpu = CpuSeconds() - cpuStart;
    ASSERT_TRUE(poweredOff) << "the show ended by itself";
    EXPECT_EQ(pc.Now(), end);

    // Timer ticks at 1,193,182 / 65,536 Hz from time 0: the ones that fell within the hour.
    const uint64_t expectedTicks = kSeconds * kPitHz / kPitDivisor;
    EXPECT_EQ(pc.Bios().TimerTicks(), expectedTicks);
    // Audio frames: the frames of the hour, less the ones the mix still holds back at its end
    // (its output trails the chip by the resampler's constant delay, and by at most one chip
    // sample more; frames are pulled up to the last retrace).
    std::vector<int16_t> rest;
    mix.RenderUntil(end, rest);
    const uint64_t expectedFrames = kSeconds * kRate - AudioMix::Delay();
    const uint64_t counted = mix.Frames();
    EXPECT_LE(counted, expectedFrames);
    EXPECT_GE(counted + 1, expectedFrames);

    // The pass running at the end of the hour is cut short; the ones before it are whole: an
    // hour holds 55 passes of 1,175 ticks and most of a 56th.
    const size_t whole = recorder.wholePasses;
    const PassRecorder::Pass& first = recorder.first;
    const PassRecorder::Pass& last = recorder.last;
    EXPECT_EQ(whole, expectedTicks / first.endTick);
    EXPECT_FALSE(first.writes.empty());
    EXPECT_EQ(recorder.firstDiffering, 0u) << "pass " << recorder.firstDiffering << " differs";
    // Flat: after the first pass neither the heap nor the resident set grows.
    EXPECT_LE(last.heap, first.heap + 64 * 1024);
    EXPECT_LE(last.residentKb, first.residentKb + 1024);

    std::printf(
        "soak: %zu whole passes, %zu chip writes a pass, timer ticks %llu expected %llu "
        "counted, audio frames %llu expected %llu counted (%llu pulled at retraces)\n"
        "soak: pass 1 ends at tick %llu: resident %ld KB, heap %zu bytes; pass %zu ends at tick "
        "%llu: resident %ld KB, heap %zu bytes; CPU %.1f s\n",
        whole, first.writes.size(), (unsigned long long)expectedTicks,
        (unsigned long long)pc.Bios().TimerTicks(), (unsigned long long)expectedFrames,
        (unsigned long long)counted, (unsigned long long)pull.frames,
        (unsigned long long)first.endTick, first.residentKb, first.heap, whole,
        (unsigned long long)last.endTick, last.residentKb, last.heap, cpu);
}

}  // namespace
}  // namespace ts
