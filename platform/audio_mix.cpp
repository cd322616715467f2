// The audio mix: linear resampling of the chip's samples and the voice driver's PCM on top.
#include "platform/audio_mix.h"

#include <algorithm>
#include <limits>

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

int16_t Clamp(int32_t v) {
    return int16_t(std::clamp<int32_t>(v, std::numeric_limits<int16_t>::min(),
                                       std::numeric_limits<int16_t>::max()));
}

}  // namespace

AudioMix::AudioMix(Pc& pc, Settings settings)
    : pc_(pc),
      settings_(settings),
      chip_(pc.CpuHz(), settings.core),
      positionDenominator_(uint64_t(kOplClocksPerSample) * settings.rate),
      dcPole_(
          int64_t(65536.0 - 2.0 * 3.14159265358979 * kCouplingHz * 65536.0 / settings.rate + 0.5)) {
    pc_.AddOplSink(&chip_);
}

AudioMix::~AudioMix() {
    pc_.RemoveOplSink(&chip_);
}

void AudioMix::RenderUntil(Cycles until, std::vector<int16_t>& out) {
    chip_.RenderTo(chip_.SampleAt(until));
    Produce(out);
}

void AudioMix::Produce(std::vector<int16_t>& out) {
    const int channels = chip_.Channels();
    const uint64_t first = nextFrame_;
    const uint64_t available = chip_.Rendered();
    const size_t start = out.size();
    const int16_t* frames = chip_.Frames();
    const uint64_t base = chip_.Base();
    uint64_t m = nextFrame_;
    for (FramePosition position(m, positionDenominator_);; ++m, position.Next()) {
        const uint64_t i = position.Sample();
        if (i + 1 >= available) break;
        // Weight of the later sample, 16 fraction bits.
        const int32_t w = position.Weight();
        const int16_t* a = frames + (i - base) * uint64_t(channels);
        const int16_t* b = a + channels;
        for (int c = 0; c < channels; ++c) {
            const int32_t v = (a[c] * (65536 - w) + b[c] * w + 32768) >> 16;
            // The card's AC-coupled output: y = x - x' + R * y', in 16 fraction bits.
            Coupling& k = coupling_[c];
            k.y = (int64_t(v - k.x) << 16) + ((k.y * dcPole_) >> 16);
            k.x = v;
            out.push_back(Clamp(int32_t((k.y + 32768) >> 16)));
        }
    }
    nextFrame_ = m;
    const uint64_t produced = m - first;
    if (produced > 0) {
        // The PCM of every playback that overlaps these frames.
        const VoiceDriver& voice = pc_.Voice();
        const Cycles firstTime = MulDivFloor(first, pc_.CpuHz(), settings_.rate);
        while (voiceDone_ < voice.history.size() && voice.history[voiceDone_].end <= firstTime) {
            ++voiceDone_;
        }
        for (size_t k = voiceDone_; k < voice.history.size(); ++k) {
            AddVoice(voice.history[k], first, produced, out.data() + start);
        }
        if (voice.playing) AddVoice(*voice.playing, first, produced, out.data() + start);
    }
    // Keep the last chip sample: the next frame interpolates from it.
    const uint64_t keep = m * kOplMasterClock / positionDenominator_;
    if (keep > base) chip_.Drop(keep - base);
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
        const uint64_t blockCycles = MulDivFloor(block.Length(), cpuHz, block.rate);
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
            const uint64_t j = MulDivFloor(t - startUnits, block.rate, uint64_t(rate) * cpuHz);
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
