// The audio mix: band-limited resampling of the chip's samples and the voice driver's PCM on
// top.
#include "sound/audio_mix.h"

#include <soxr.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace ts {
namespace {

// The corner of the high-pass that the AdLib card's output coupling makes: the chip's DC (an
// operator frozen at F-number 0 while its envelope releases, the small offset of silent
// operators) does not reach the speaker.
constexpr double kCouplingHz = 5.0;
// 8-bit unsigned PCM to the 16-bit level of the mix.
constexpr int kPcmGain = 64;
// Silence that ends the release tail: 50 ms of output no louder than -60 dB of full scale. (The
// chip's release can leave a hiss of the noise-driven drums far below that for seconds.)
constexpr int kSilentLevel = 32;

// The resampler's filter: flat to 0.85 of the output's Nyquist frequency (20.4 kHz at 48 kHz,
// 18.7 kHz at 44.1 kHz), fully down at it (what lies between the output's Nyquist frequency and
// the chip's would fold back into the band), 16 bits' precision (more than 110 dB down), linear
// phase. The smallest DFT blocks the library offers keep the output's trail behind the input
// short.
constexpr double kPassbandEnd = 0.85;
constexpr double kPrecisionBits = 16;
constexpr unsigned kLog2DftSize = 9;

int16_t Clamp(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

}  // namespace

// The chip's rate is the exact fraction 3,579,545 / 72; the high-precision clock keeps the
// library's phase to it (it drifts by far less than a sample in a day). The library reads
// settings of its own from the environment; they are cleared here so that nothing outside
// changes the sound or its delay.
ChipResampler::ChipResampler(uint32_t rate) {
    for (const char* name :
         {"SOXR_USE_SIMD", "SOXR_USE_SIMD32", "SOXR_USE_SIMD64", "SOXR_MIN_DFT_SIZE",
          "SOXR_LARGE_DFT_SIZE", "SOXR_COEFS_SIZE", "SOXR_NUM_THREADS", "SOXR_COEF_INTERP",
          "SOXR_STRICT_BUF", "SOXR_NOSMALLINTOPT"}) {
        ::unsetenv(name);
    }
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_16_BITQ, SOXR_LINEAR_PHASE);
    quality.precision = kPrecisionBits;
    quality.passband_end = kPassbandEnd;
    quality.stopband_begin = 1.0;
    quality.flags |= SOXR_HI_PREC_CLOCK;
    soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    runtime.log2_min_dft_size = kLog2DftSize;
    runtime.log2_large_dft_size = kLog2DftSize;
    soxr_error_t error = nullptr;
    soxr_ = soxr_create(double(kOplMasterClock) / kOplClocksPerSample, rate, 1, &error, &io,
                        &quality, &runtime);
    if (!soxr_ || error) {
        throw std::runtime_error(std::string("cannot set up the resampler: ") +
                                 (error ? error : "no reason given"));
    }
}

ChipResampler::~ChipResampler() {
    soxr_delete(soxr_);
}

void ChipResampler::Push(const int16_t* samples, uint64_t count, std::vector<float>& out,
                         int stride) {
    while (count > 0) {
        const size_t in = size_t(std::min<uint64_t>(count, 1u << 16));
        const int16_t* from = samples;
        if (stride != 1) {
            gathered_.resize(in);
            for (size_t i = 0; i < in; ++i) gathered_[i] = samples[i * size_t(stride)];
            from = gathered_.data();
        }
        // The library lets out a little more than the input's length at this ratio, and at most
        // the frames it holds back besides.
        const size_t room = in + kHoldBack + 64;
        const size_t at = out.size();
        out.resize(at + room);
        size_t taken = 0;
        size_t made = 0;
        soxr_error_t error = soxr_process(soxr_, from, in, &taken, out.data() + at, room, &made);
        out.resize(at + made);
        if (error) throw std::runtime_error(std::string("the resampler failed: ") + error);
        samples += taken * size_t(stride);
        count -= taken;
    }
}

AudioMix::AudioMix(Pc& pc, Settings settings)
    : pc_(pc),
      settings_(settings),
      chip_(pc.CpuHz(), settings.core),
      resampler_(settings.rate),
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
    Produce(out);
}

void AudioMix::Produce(std::vector<int16_t>& out) {
    const int channels = chip_.Channels();
    resampler_.Push(chip_.Frames(), chip_.FrameCount(), resampled_, channels);
    chip_.Drop(chip_.FrameCount());
    // Frames whose chip position lies before the last rendered sample, m * clock < rendered *
    // 72 * rate, less the hold-back.
    const uint64_t rendered = chip_.Rendered();
    const uint64_t ready =
        rendered == 0 ? 0 : (rendered * positionDenominator_ - 1) / kOplMasterClock + 1;
    const uint64_t first = nextFrame_;
    const uint64_t held = resampled_.size() - resampledUsed_;
    const uint64_t until = std::min(
        ready > ChipResampler::kHoldBack ? ready - ChipResampler::kHoldBack : 0, first + held);
    if (until <= first) return;
    const uint64_t produced = until - first;
    const size_t start = out.size();
    out.resize(start + size_t(produced) * size_t(channels));
    // The library gives full scale as 1.0.
    const float gain = 32768.0f * ChipResampler::kHeadroom;
    const float* in = resampled_.data() + resampledUsed_;
    int16_t* o = out.data() + start;
    // The coupling's state in locals through the loop, and one store a channel.
    int32_t x0 = coupling_.x;
    int64_t y = coupling_.y;
    const int64_t pole = dcPole_;
    const size_t n = size_t(produced);
    for (size_t k = 0; k < n; ++k) {
        const float x = in[k] * gain;
        const int32_t v = int32_t(x + (x < 0 ? -0.5f : 0.5f));  // to the nearest, halves outward
        // The card's AC-coupled output: y = x - x' + R * y', in 16 fraction bits.
        y = (int64_t(v - x0) << 16) + ((y * pole) >> 16);
        x0 = v;
        const int16_t sample = Clamp(int32_t((y + 32768) >> 16));
        if (channels == 2) {
            o[2 * k] = sample;
            o[2 * k + 1] = sample;
        } else {
            o[k] = sample;
        }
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
        AddVoice(voice.history[k], first, produced, out.data() + start);
    }
    if (voice.playing) AddVoice(*voice.playing, first, produced, out.data() + start);
}

// A playback's blocks follow one another, each at its own rate; sample j of a block stands at the
// block's start plus j / rate seconds. The playback stops at its end (a stop call cuts it).
void AudioMix::AddVoice(const VoiceDriver::Playback& playback, uint64_t firstFrame, uint64_t frames,
                        int16_t* out) {
    const uint32_t cpuHz = pc_.CpuHz();
    const uint32_t rate = settings_.rate;
    const int channels = chip_.Channels();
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
            const int32_t pcm = (int32_t(block.samples[j]) - 128) * kPcmGain;
            int16_t* frame = out + k * uint64_t(channels);
            for (int c = 0; c < channels; ++c) frame[c] = Clamp(frame[c] + pcm);
        }
        blockStart += blockCycles;
    }
}

// The tail ends when the output has been silent for 50 ms, or after `maxSeconds`.
void AudioMix::RenderTail(std::vector<int16_t>& out, double maxSeconds) {
    const uint64_t limit =
        chip_.Rendered() + uint64_t(maxSeconds * kOplMasterClock / kOplClocksPerSample);
    const size_t channels = size_t(chip_.Channels());
    const uint64_t settledFrames = settings_.rate / 20;
    uint64_t silent = 0;
    while (silent < settledFrames && chip_.Rendered() < limit) {
        const size_t from = out.size();
        chip_.RenderTo(chip_.Rendered() + 1024);
        Produce(out);
        for (size_t i = from; i + channels <= out.size(); i += channels) {
            bool quiet = true;
            for (size_t c = 0; c < channels; ++c) {
                const int v = out[i + c];
                quiet = quiet && v >= -kSilentLevel && v <= kSilentLevel;
            }
            silent = quiet ? silent + 1 : 0;
        }
    }
}

}  // namespace ts
