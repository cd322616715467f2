// The OPL2 sink and the audio mix: where writes land, how the chip's samples become output
// frames, the OPL2's wave-select gate, and the voice driver's PCM in the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/pc.h"
#include "platform/wide.h"
#include "sound/audio_mix.h"
#include "sound/opl_chip.h"
#include "tests/support/machine.h"

namespace ts {
namespace {

Pc::Options Machine() {
    return testing_support::TestMachine();
}

// A held note on channel 0 with a bright timbre, written at `at`.
void PlayNote(OplSink& chip, Cycles at, uint8_t waveSelect) {
    const uint8_t regs[][2] = {{0x20, 0x01},       {0x23, 0x01},       {0x40, 0x10}, {0x43, 0x00},
                               {0x60, 0xF0},       {0x63, 0xF0},       {0x80, 0x00}, {0x83, 0x00},
                               {0xE0, waveSelect}, {0xE3, waveSelect}, {0xC0, 0x01}, {0xA0, 0x57},
                               {0xB0, 0x31}};
    for (const auto& r : regs) chip.OplWrite(at, r[0], r[1]);
}

std::vector<int16_t> Render(OplChip& chip, uint64_t samples) {
    chip.RenderTo(samples);
    return {chip.Frames(), chip.Frames() + chip.FrameCount() * uint64_t(chip.Channels())};
}

TEST(OplChip, GivenAVirtualTimeThenItFallsOnTheChipSampleOfExactRationalArithmetic) {
    for (uint32_t cpuHz : {33'000'000u, 4'772'727u, 100'000'000u}) {
        OplChip chip(cpuHz, OplCore::kNuked);
        for (uint64_t n : {1ull, 2ull, 49'715ull, 49'716ull, 123'456'789ull, 1ull << 40}) {
            // The first cycle of sample n: ceil(n * 72 * cpuHz / 3,579,545).
            const Wide num = Multiply(n, uint64_t(72) * cpuHz);
            const Cycles first =
                Divide(Add(num, kOplMasterClock - 1), kOplMasterClock).quotient.low;
            EXPECT_EQ(chip.SampleAt(first), n) << cpuHz << " " << n;
            EXPECT_EQ(chip.SampleAt(first - 1), n - 1) << cpuHz << " " << n;
        }
    }
}

TEST(OplChip, GivenAKeyOnThenTheSoundStartsOnTheSampleItsTimeFallsOn) {
    const uint32_t cpuHz = 33'000'000;
    OplChip chip(cpuHz, OplCore::kNuked);
    const Cycles at = 1'000'003;
    const uint64_t sample = chip.SampleAt(at);
    PlayNote(chip, at, 0);
    const auto out = Render(chip, sample + 400);
    for (uint64_t i = 0; i < sample * 2; ++i) ASSERT_EQ(out[i], out[0]) << i;
    bool changed = false;
    for (uint64_t i = sample * 2; i < out.size(); ++i) changed = changed || out[i] != out[0];
    EXPECT_TRUE(changed);
}

TEST(OplChip, GivenTheWaveSelectEnableClearThenWaveSelectsPlayAsSineUntilItIsSet) {
    for (OplCore core : {OplCore::kNuked, OplCore::kWoody, OplCore::kMame}) {
        OplChip sine(33'000'000, core);
        OplChip gated(33'000'000, core);
        OplChip enabled(33'000'000, core);
        PlayNote(sine, 0, 0);
        PlayNote(gated, 0, 1);
        enabled.OplWrite(0, 0x01, 0x20);
        PlayNote(enabled, 0, 1);
        const auto a = Render(sine, 4000);
        const auto b = Render(gated, 4000);
        const auto c = Render(enabled, 4000);
        EXPECT_EQ(a, b) << int(core);
        EXPECT_NE(a, c) << int(core);
        // Setting the bit later brings the written wave selects in.
        gated.OplWrite(gated.SampleAt(0) + 100'000, 0x01, 0x20);
        EXPECT_EQ(gated.Register(0xE0), 1);
    }
}

TEST(OplChip, GivenEachCoreThenItsChannelCountIsWhatTheEmulatorGives) {
    EXPECT_EQ(OplChip(33'000'000, OplCore::kNuked).Channels(), 2);
    EXPECT_EQ(OplChip(33'000'000, OplCore::kWoody).Channels(), 1);
    EXPECT_EQ(OplChip(33'000'000, OplCore::kMame).Channels(), 1);
}

// The same writes pulled in many small pieces or once give the same frames, and the number of
// frames follows the output rate exactly, with no drift.
TEST(AudioMix, GivenPullsOfAnySizeThenTheOutputIsTheSameAndKeepsTheRate) {
    for (uint32_t rate : {44'100u, 48'000u}) {
        std::vector<int16_t> pieces;
        std::vector<int16_t> whole;
        for (int run = 0; run < 2; ++run) {
            Pc pc(Machine());
            AudioMix mix(pc, {OplCore::kNuked, rate});
            std::vector<int16_t>& out = run == 0 ? pieces : whole;
            PlayNote(mix.Chip(), 0, 0);
            const Cycles step = 33'000'000 / 70 + 17;
            for (Cycles t = step; t < 10ull * 33'000'000; t += step) {
                if (run == 0) mix.RenderUntil(t, out);
                if (t / step % 37 == 0) mix.Chip().OplWrite(t, 0xA0, uint8_t(t / step));
            }
            mix.RenderUntil(10ull * 33'000'000, out);
        }
        EXPECT_EQ(pieces, whole) << rate;
        // Ten seconds: every frame before the chip's sample at 10 s, less the resampler's
        // constant delay.
        const uint64_t frames = pieces.size() / 2;
        EXPECT_GE(frames, 10ull * rate - AudioMix::Delay() - 1) << rate;
        EXPECT_LE(frames, 10ull * rate - AudioMix::Delay()) << rate;
    }
}

TEST(AudioMix, GivenAPlayingVoiceImageThenItsPcmIsAddedToTheChipsSound) {
    const auto run = [](bool withVoice) {
        Pc pc(Machine());
        AudioMix mix(pc, {OplCore::kNuked, 48'000});
        std::vector<int16_t> out;
        if (withVoice) {
            // A Creative Voice sound-data block at 10 kHz (time constant 156): a square wave.
            const uint32_t at = 0x30000;
            const uint32_t n = 2'000;
            uint8_t* m = pc.Mem(at);
            m[0] = 1;
            m[1] = uint8_t((n + 2) & 0xFF);
            m[2] = uint8_t((n + 2) >> 8);
            m[3] = 0;
            m[4] = 156;
            m[5] = 0;
            for (uint32_t i = 0; i < n; ++i) m[6 + i] = (i / 10) % 2 ? 0xC0 : 0x40;
            m[6 + n] = 0;
            pc.Voice().Call(3);
            pc.Spend(33'000 - pc.Now());  // output starts at 1 ms
            pc.Voice().Call(6, 0, FarPtr{0, uint16_t(at >> 4)});
        }
        pc.Spend(33'000'000 / 2);
        mix.RenderUntil(33'000'000 / 2, out);
        return out;
    };
    const auto silent = run(false);
    const auto voiced = run(true);
    ASSERT_EQ(silent.size(), voiced.size());
    // The block plays from 1 ms for 0.2 s: frames 48 to 9,648. Each step of the 8-bit PCM is
    // 64 steps of 16 bits at the chip's own level, so 53.76 at the mix's chip level of 0.84:
    // a swing of 64 steps is 3,441.
    int loud = 0;
    for (size_t f = 0; f < silent.size() / 2; ++f) {
        const int d = voiced[2 * f] - silent[2 * f];
        EXPECT_EQ(d, voiced[2 * f + 1] - silent[2 * f + 1]);
        if (f < 48 || f > 9'650) {
            EXPECT_EQ(d, 0) << f;
        } else if (f > 50 && f < 9'640) {
            EXPECT_EQ(std::abs(d), 3'441) << f;
            ++loud;
        }
    }
    EXPECT_GT(loud, 9'000);
}

// A note with a slow release, keyed off at 0.25 s, and the mix rendered up to the key-off.
struct Released {
    Pc pc{Machine()};
    AudioMix mix{pc, {OplCore::kNuked, 48'000}};
    std::vector<int16_t> out;
    size_t atKeyOff = 0;
    Released() {
        PlayNote(mix.Chip(), 0, 0);
        mix.Chip().OplWrite(0, 0x83, 0x05);  // a release that takes a while
        mix.Chip().OplWrite(0, 0x80, 0x05);
        const Cycles off = 33'000'000 / 4;
        mix.Chip().OplWrite(off, 0xB0, 0x11);
        mix.RenderUntil(off, out);
        atKeyOff = out.size();
    }
};

TEST(AudioMix, GivenNotesReleasedWhenTheTailIsRenderedThenItEndsOnceTheChipHasSettled) {
    Released r;
    r.mix.RenderTail(r.out);
    const auto& out = r.out;
    const size_t tailFrames = (out.size() - r.atKeyOff) / 2;
    EXPECT_GT(tailFrames, 48'000 / 10);  // longer than the 80 ms of quiet that ends it
    EXPECT_LT(tailFrames, 48'000 * 5);
    EXPECT_EQ(r.mix.Frames(), out.size() / 2);
    // The last 80 ms are quiet, the last 5 ms all but silent, the very last frame silent; the
    // first 10 ms of the tail are loud.
    int last = 0;
    for (size_t i = out.size() - 2 * 3'840; i < out.size(); ++i)
        last = std::max(last, std::abs(out[i]));
    EXPECT_LE(last, 64);  // -54 dB of full scale
    for (size_t i = out.size() - 2 * 240; i < out.size(); ++i) ASSERT_LE(std::abs(out[i]), 2) << i;
    EXPECT_EQ(out.back(), 0);
    int peak = 0;
    for (size_t i = r.atKeyOff; i < r.atKeyOff + 960; ++i) peak = std::max(peak, std::abs(out[i]));
    EXPECT_GT(peak, 10 * 64);  // well above the quiet that ends the tail
}

// The tail a piece at a time is the same tail; so is one cut short by its limit, which fades
// out too.
TEST(AudioMix, GivenTheTailInPiecesOrCutByItsLimitThenItIsTheSameSoundAndFadesOut) {
    Released whole;
    whole.mix.RenderTail(whole.out);
    Released pieces;
    AudioMix::Tail tail = pieces.mix.StartTail();
    size_t count = 0;
    while (pieces.mix.TailStep(tail, pieces.out)) {
        ++count;
        EXPECT_EQ(pieces.mix.Frames(), pieces.out.size() / 2);
    }
    EXPECT_GT(count, 2u);
    EXPECT_EQ(pieces.out, whole.out);
    EXPECT_FALSE(pieces.mix.TailStep(tail, pieces.out));

    Released cut;
    cut.mix.RenderTail(cut.out, 0.2);
    const size_t frames = (cut.out.size() - cut.atKeyOff) / 2;
    // 0.2 s of the chip less the resampler's delay, and its last 50 ms faded: still loud
    // before them, silent at the end.
    EXPECT_GE(frames, 9'600u - AudioMix::Delay() - 1);
    EXPECT_LE(frames, 9'600u + 1'024u);
    ASSERT_TRUE(std::equal(cut.out.begin(), cut.out.end() - 2 * 2'400, whole.out.begin()));
    int before = 0;
    for (size_t i = cut.out.size() - 2 * 2'600; i < cut.out.size() - 2 * 2'400; ++i)
        before = std::max(before, std::abs(cut.out[i]));
    EXPECT_GT(before, 64);
    for (size_t i = cut.out.size() - 2 * 240; i < cut.out.size(); ++i)
        ASSERT_LE(std::abs(cut.out[i]), 8) << i;
    EXPECT_EQ(cut.out.back(), 0);
}

// A run stopped at an instant (a time limit, a signal) ends with every frame before it: the
// chip plays on, unwritten, for as far as the filter's taps reach past the end, so the frames
// are the ones a longer run makes.
TEST(AudioMix, GivenARunStoppedAtAnInstantThenItsSoundHoldsExactlyItsFramesAsALongerRunHasThem) {
    const Cycles cpuHz = 33'000'000;
    for (uint32_t rate : {44'100u, 48'000u}) {
        for (const Cycles end : {cpuHz * 2, cpuHz * 2 + 12'345, cpuHz / 100}) {
            std::vector<int16_t> stopped;
            std::vector<int16_t> longer;
            for (int run = 0; run < 2; ++run) {
                Pc pc(Machine());
                AudioMix mix(pc, {OplCore::kNuked, rate});
                PlayNote(mix.Chip(), 0, 0);
                mix.Chip().OplWrite(end / 2, 0xA0, 0x80);
                if (run == 0) {
                    mix.RenderUntil(end / 3, stopped);
                    mix.RenderUntil(end, stopped);
                    mix.Finish(end, stopped);
                } else {
                    mix.RenderUntil(end + cpuHz / 10, longer);
                }
            }
            // Frames m with m / rate < end / cpuHz.
            const uint64_t expected = (end * rate + cpuHz - 1) / cpuHz;
            EXPECT_EQ(stopped.size(), 2 * expected) << rate << " " << end;
            ASSERT_GT(longer.size(), stopped.size());
            EXPECT_TRUE(std::equal(stopped.begin(), stopped.end(), longer.begin()))
                << rate << " " << end;
        }
    }
}

// Nine channels of the loudest timbre on one high note (9.3 kHz), in phase, drive the chip far
// past its own limit: what comes out is a full-scale square wave, whose fundamental alone, all
// that passes the band, is 4 / pi of full scale. Past full scale a sample is held there and
// counted: it never wraps round to the other sign. The chip's own samples at its limit are
// counted too.
TEST(AudioMix, GivenAChipDrivenPastFullScaleThenTheMixHoldsItAtFullScaleAndCountsEverySample) {
    for (OplCore core : {OplCore::kNuked, OplCore::kWoody, OplCore::kMame}) {
        Pc pc(Machine());
        AudioMix mix(pc, {core, 48'000});
        // The same writes to a chip of the same core, whose samples are resampled here with
        // no limit, as the mix would have them without one.
        OplChip free(pc.CpuHz(), core);
        const auto write = [&](uint8_t reg, uint8_t value) {
            mix.Chip().OplWrite(0, reg, value);
            free.OplWrite(0, reg, value);
        };
        constexpr uint8_t kOperators[9] = {0, 1, 2, 8, 9, 10, 16, 17, 18};
        for (int c = 0; c < 9; ++c) {
            const uint8_t op = kOperators[c];
            for (uint8_t o : {op, uint8_t(op + 3)}) {
                write(uint8_t(0x20 + o), 0x23);  // held, three times the note
                write(uint8_t(0x40 + o), 0x00);  // loudest
                write(uint8_t(0x60 + o), 0xF0);
                write(uint8_t(0x80 + o), 0x0F);
            }
            write(uint8_t(0xC0 + c), 0x01);  // both operators to the output
            write(uint8_t(0xA0 + c), 0x00);  // F-number 200h, block 7: 3.1 kHz
            write(uint8_t(0xB0 + c), 0x3E);
        }
        std::vector<int16_t> out;
        mix.RenderUntil(pc.CpuHz() / 2, out);
        free.RenderTo(free.SampleAt(pc.CpuHz() / 2));
        ChipResampler resampler(48'000);
        std::vector<float> unlimited;
        resampler.Push(free.Frames(), free.FrameCount(), unlimited, free.Channels());
        ASSERT_GE(unlimited.size(), out.size() / 2);
        uint64_t atFullScale = 0;
        double loudest = 0;
        ASSERT_EQ(out.size() % 2, 0u);
        for (size_t i = 0; i < out.size() / 2; ++i) {
            ASSERT_EQ(out[2 * i], out[2 * i + 1]) << int(core) << " " << i;
            if (out[2 * i] == 32'767 || out[2 * i] == -32'768) ++atFullScale;
            const double v = double(unlimited[i]) * OplGain(core);
            loudest = std::max(loudest, std::abs(v));
            // Within the small difference the card's high-pass makes: a wrap would be 65,536
            // off.
            ASSERT_NEAR(out[2 * i], std::clamp(v, -32'768.0, 32'767.0), 600)
                << int(core) << " " << i;
        }
        EXPECT_GT(mix.ChipAtLimit(), 1'000u) << int(core);
        EXPECT_EQ(mix.Clamped(), atFullScale) << int(core);
        if (core == OplCore::kMame) {
            // MAME's core runs hotter and is turned down further: its own limit holds it.
            EXPECT_LT(loudest, 32'767) << int(core);
        } else {
            EXPECT_GT(loudest, 36'000) << int(core);
            EXPECT_GT(mix.Clamped(), 1'000u) << int(core);
        }
    }
}

}  // namespace
}  // namespace ts
