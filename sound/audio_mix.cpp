// The audio mix: the chip's samples at the output rate, at the output's level, and the voice
// driver's PCM on top.
#include "sound/audio_mix.h"

#include <algorithm>
#include <limits>

#include "platform/wide.h"

namespace ts {
namespace {

// The corner of the high-pass that the AdLib card's output coupling makes: the chip's DC (an
// operator frozen at F-number 0 while its envelope releases, the small offset of silent
// operators) does not reach the speaker.
constexpr double kCouplingHz = 5.0;
// The chip's level: the built-in song through Nuked at 0.84 of the chip's own level peaks at
// about -1 dB of full scale, true peak, at either rate (its band-limited peaks are 1.026 of the
// chip's full scale at 48 kHz, 1.042 at 44.1 kHz). Woody's core makes the same loudness; MAME's
// runs about 6.4 dB hotter (and clips this song inside the core, which no gain here undoes).
constexpr float kNukedGain = 0.84f;
constexpr float kWoodyGain = 0.84f;
constexpr float kMameGain = 0.40f;
// 8-bit unsigned PCM to the 16-bit level of the mix: 64 steps a step at the chip's own level,
// so moved with the chip's gain; the balance of the two is the card's and the driver's.
constexpr int32_t kPcmGainNumerator = 64 * 84;
constexpr int32_t kPcmGainDenominator = 100;
// The quiet that ends the release tail: output no louder than -54 dB of full scale, the chip's
// own level of 76 (-60 dB of full scale at half the chip's level in the mix), for 80 ms in a
// row. (A release of several notes swells and dips as they beat, and a dip of 50 ms is no end;
// the chip's release can leave a hiss of the noise-driven drums far below the level for
// seconds.) The last 50 ms of the tail fade to nothing, along the fourth power of the time
// left: steep enough that the sound falls through them however the release swells, and its
// last 5 ms are within a step of silence.
constexpr int kQuietLevel = 64;
constexpr uint32_t kQuietMs = 80;
constexpr uint32_t kFadeMs = 50;
// Fixed-point samples: 16 fraction bits.
constexpr int kFractionBits = 16;
constexpr int64_t kOne = int64_t(1) << kFractionBits;

// Output frames before virtual time `when`: frames m with m / rate < when / cpuHz.
uint64_t FramesBefore(Cycles when, uint32_t rate, uint32_t cpuHz) {
    const WideDivision units = Divide(Multiply(when, rate), cpuHz);
    return units.quotient.low + (units.remainder != 0 ? 1 : 0);
}

}  // namespace

float OplGain(OplCore core) {
    switch (core) {
        case OplCore::kNuked:
            return kNukedGain;
        case OplCore::kWoody:
            return kWoodyGain;
        case OplCore::kMame:
            return kMameGain;
    }
    return kNukedGain;
}

int16_t AudioMix::Clamp(int64_t v) {
    constexpr int64_t kLow = std::numeric_limits<int16_t>::min();
    constexpr int64_t kHigh = std::numeric_limits<int16_t>::max();
    if (v < kLow || v > kHigh) {
        ++clamped_;
        return int16_t(v < kLow ? kLow : kHigh);
    }
    return int16_t(v);
}

AudioMix::AudioMix(Pc& pc, Settings settings)
    : pc_(pc),
      settings_(settings),
      chip_(pc.CpuHz(), settings.core),
      resampler_(settings.rate),
      gain_(OplGain(settings.core)),
      positionDenominator_(uint64_t(kOplClocksPerSample) * settings.rate),
      dcPole_(
          int64_t(65536.0 - 2.0 * 3.14159265358979 * kCouplingHz * 65536.0 / settings.rate + 0.5)) {
    pc_.AdLib().AddSink(&chip_);
}

AudioMix::~AudioMix() {
    pc_.AdLib().RemoveSink(&chip_);
}

void AudioMix::RenderUntil(Cycles until, std::vector<int16_t>& out) {
    chip_.RenderTo(chip_.SampleAt(until));
    Produce();
    HandOut(mixed_.size(), out);
}

void AudioMix::Finish(Cycles end, std::vector<int16_t>& out) {
    const uint64_t last = FramesBefore(end, settings_.rate, pc_.CpuHz());
    chip_.RenderTo(chip_.SampleAt(end));
    Produce(last);
    // The frames up to the end that the hold-back kept: the chip plays on past it, as it
    // would have, for as long as their taps reach.
    while (resampler_.Frames() < last) {
        chip_.RenderTo(std::max(chip_.Rendered() + 1, resampler_.SamplesForNextFrame()));
        Produce(last);
    }
    Mix(last);
    HandOut(mixed_.size(), out);
}

void AudioMix::Produce(uint64_t last) {
    const int chipChannels = chip_.Channels();
    const int16_t* chip = chip_.Frames();
    const size_t count = size_t(chip_.FrameCount());
    for (size_t i = 0; i < count; ++i) {
        const int16_t v = chip[i * size_t(chipChannels)];
        if (v == std::numeric_limits<int16_t>::max() || v == std::numeric_limits<int16_t>::min())
            ++chipAtLimit_;
    }
    resampler_.Push(chip, count, resampled_, chipChannels);
    chip_.Drop(count);
    // Frames whose chip position lies before the last rendered sample, m * clock < rendered *
    // 72 * rate, less the hold-back.
    const uint64_t rendered = chip_.Rendered();
    const uint64_t ready =
        rendered == 0 ? 0 : (rendered * positionDenominator_ - 1) / kOplMasterClock + 1;
    Mix(std::min(last, ready > ChipResampler::kHoldBack ? ready - ChipResampler::kHoldBack : 0));
}

void AudioMix::Mix(uint64_t until) {
    const uint64_t first = nextFrame_;
    const uint64_t held = resampled_.size() - resampledUsed_;
    until = std::min(until, first + held);
    if (until <= first) return;
    const uint64_t produced = until - first;
    const size_t n = size_t(produced);
    const size_t at = mixed_.size();
    mixed_.resize(at + n);
    const float* in = resampled_.data() + resampledUsed_;
    int64_t* o = mixed_.data() + at;
    // The coupling's state in locals through the loop, and one store a channel.
    int64_t x0 = coupling_.x;
    int64_t y = coupling_.y;
    const int64_t pole = dcPole_;
    // Far beyond anything the filter makes of 16-bit samples, and well inside the fixed point.
    constexpr float kLimit = 1 << 24;
    for (size_t k = 0; k < n; ++k) {
        // In 16 fraction bits, exactly: a float of this size has no more (2^16 x is exact, and
        // every float of 128 or more is a whole number of 2^-16). Below that, to the nearest.
        const double x = double(std::clamp(in[k] * gain_, -kLimit, kLimit)) * double(kOne);
        const int64_t v = int64_t(x + (x < 0 ? -0.5 : 0.5));
        // The card's AC-coupled output: y = x - x' + R * y', in 16 fraction bits.
        y = (v - x0) + ((y * pole) >> kFractionBits);
        x0 = v;
        o[k] = y;
    }
    coupling_.x = x0;
    coupling_.y = y;
    resampledUsed_ += size_t(produced);
    if (resampledUsed_ * 2 >= resampled_.size()) {
        resampled_.erase(resampled_.begin(), resampled_.begin() + long(resampledUsed_));
        resampledUsed_ = 0;
    }
    nextFrame_ = until;
    // The PCM of every playback that overlaps these frames.
    const VoiceDriver& voice = pc_.Voice();
    const Cycles firstTime = MulDiv(first, pc_.CpuHz(), settings_.rate);
    while (voiceDone_ < voice.history.size() && voice.history[voiceDone_].end <= firstTime) {
        ++voiceDone_;
    }
    for (size_t k = voiceDone_; k < voice.history.size(); ++k) {
        AddVoice(voice.history[k], first, produced, o);
    }
    if (voice.playing) AddVoice(*voice.playing, first, produced, o);
}

void AudioMix::HandOut(size_t frames, std::vector<int16_t>& out, size_t fade) {
    frames = std::min(frames, mixed_.size());
    fade = std::min(fade, frames);
    const size_t start = out.size();
    out.resize(start + 2 * frames);
    for (size_t k = 0; k < frames; ++k) {
        int64_t v = mixed_[k];
        if (k + fade >= frames) {
            // Frames left after this one, r of the fade's f: a gain of (r / f)^4, 0 at the
            // last frame.
            const auto f = int64_t(fade);
            const auto r = int64_t(frames - 1 - k);
            v = v * r / f * r / f * r / f * r / f;
        }
        // To the nearest whole step (halves upward), held at full scale where the sum goes
        // past it.
        const int16_t sample = Clamp((v + kOne / 2) >> kFractionBits);
        out[start + 2 * k] = sample;
        out[start + 2 * k + 1] = sample;
    }
    mixed_.erase(mixed_.begin(), mixed_.begin() + std::ptrdiff_t(frames));
    handedOut_ += frames;
}

// A playback's blocks follow one another, each at its own rate; sample j of a block stands at the
// block's start plus j / rate seconds. The playback stops at its end (a stop call cuts it).
void AudioMix::AddVoice(const VoiceDriver::Playback& playback, uint64_t firstFrame, uint64_t frames,
                        int64_t* out) {
    const uint32_t cpuHz = pc_.CpuHz();
    const uint32_t rate = settings_.rate;
    // Time of a frame in units of 1 / rate cycles: m * cpuHz.
    const uint64_t endUnits = playback.end * rate;
    uint64_t blockStart = playback.start;  // cycles
    for (const VoiceBlock& block : playback.blocks) {
        const uint64_t blockCycles = MulDiv(block.Length(), cpuHz, block.rate);
        const uint64_t startUnits = blockStart * rate;
        const uint64_t stopUnits = std::min(endUnits, (blockStart + blockCycles) * rate);
        // Blocks follow one another: once one starts after this pull, so do all the rest.
        if (frames == 0 || startUnits > (firstFrame + frames - 1) * cpuHz) break;
        if (block.samples.empty() || stopUnits <= firstFrame * cpuHz) {
            blockStart += blockCycles;
            continue;
        }
        for (uint64_t k = 0; k < frames; ++k) {
            const uint64_t t = (firstFrame + k) * cpuHz;
            if (t < startUnits) continue;
            if (t >= stopUnits) break;
            const uint64_t j = MulDiv(t - startUnits, block.rate, uint64_t(rate) * cpuHz);
            if (j >= block.samples.size()) break;
            const int32_t step = int32_t(block.samples[size_t(j)]) - 128;
            // Rounded to the nearest, halves away from zero, alike for either sign.
            const int32_t scaled = step * kPcmGainNumerator;
            const int32_t pcm =
                (scaled + (scaled < 0 ? -kPcmGainDenominator : kPcmGainDenominator) / 2) /
                kPcmGainDenominator;
            out[k] += int64_t(pcm) * kOne;
        }
        blockStart += blockCycles;
    }
}

// The tail ends once the output has been quiet for 80 ms, or after `maxSeconds`.
void AudioMix::RenderTail(std::vector<int16_t>& out, double maxSeconds) {
    Tail tail = StartTail(maxSeconds);
    while (TailStep(tail, out)) {
    }
}

AudioMix::Tail AudioMix::StartTail(double maxSeconds) const {
    return {chip_.Rendered() + uint64_t(maxSeconds * kOplMasterClock / kOplClocksPerSample), 0,
            false};
}

bool AudioMix::TailStep(Tail& tail, std::vector<int16_t>& out) {
    if (tail.over) return false;
    const size_t quietFrames = size_t(settings_.rate) * kQuietMs / 1000;
    const size_t fadeFrames = size_t(settings_.rate) * kFadeMs / 1000;
    // The frames mixed before this piece were all looked at: the last tail.quiet of them are
    // quiet, and wait.
    const size_t seen = mixed_.size();
    chip_.RenderTo(chip_.Rendered() + 1024);
    Produce();
    for (size_t k = seen; k < mixed_.size(); ++k) {
        const int64_t v = (mixed_[k] + kOne / 2) >> kFractionBits;
        tail.quiet = v >= -kQuietLevel && v <= kQuietLevel ? tail.quiet + 1 : 0;
        if (tail.quiet >= quietFrames) {
            // The end: the quiet stretch, its last 50 ms faded out.
            HandOut(k + 1, out, fadeFrames);
            mixed_.clear();
            tail.over = true;
            return true;
        }
    }
    if (chip_.Rendered() >= tail.limit) {
        HandOut(mixed_.size(), out, fadeFrames);
        tail.over = true;
        return true;
    }
    // Out go the frames before the quiet stretch, less the fade's length: the end fades them.
    const auto keep = size_t(std::max<uint64_t>(tail.quiet, fadeFrames));
    if (mixed_.size() > keep) HandOut(mixed_.size() - keep, out);
    return true;
}

}  // namespace ts
