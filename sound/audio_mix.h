// The audio mix of the virtual PC: the OPL2's samples, resampled once from the chip's rate to the
// output rate, with the voice driver's 8-bit PCM added. The front ends pull it in virtual time.
//
// Output frame m stands at virtual time m / rate seconds. It is made once the chip has rendered
// the samples up to a fixed distance after it (ChipResampler::kHoldBack output frames), so the
// output trails the virtual clock by that constant delay and never drifts. The chip's part
// passes a 5 Hz high-pass, the coupling of the card's output (a DC offset of the chip never
// reaches the speaker); the PCM is added after it. Frames are interleaved by channel: two for
// Nuked, one for Woody and MAME. The card has one output, so both of Nuked's channels carry its
// left one: Nuked is an OPL3 core, and makes its right channel one sample late, at another
// point of its cycle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "sound/opl_chip.h"

struct soxr;

namespace ts {

// The band-limited resampling of the chip's sound to the output rate, once, with libsoxr: a
// linear-phase low-pass flat to 0.85 of the output's Nyquist frequency and at least 110 dB down
// from it on. Output frame m is the chip's signal at chip position m * 49,715.9 / rate: the
// filter's own delay is taken out, so frame m stands at virtual time m / rate. The library
// computes in blocks, so output comes out in bursts that trail the input; the mix hands out
// frames a fixed distance behind the chip instead (kHoldBack), which keeps the sound's offset
// from the virtual clock constant. One channel: the AdLib card has one output.
class ChipResampler {
  public:
    explicit ChipResampler(uint32_t rate);
    ~ChipResampler();
    ChipResampler(const ChipResampler&) = delete;
    ChipResampler& operator=(const ChipResampler&) = delete;

    // Takes `count` chip samples, each `stride` values after the last, and appends every output
    // frame that the library lets out (full scale is 1.0).
    void Push(const int16_t* samples, uint64_t count, std::vector<float>& out, int stride = 1);
    // The most output frames the library keeps back: an output frame whose chip position lies
    // this many output frames before the last sample pushed is always out.
    static constexpr uint32_t kHoldBack = 208;
    // The fixed gain in front of the high-pass, 7.5 dB of headroom. Band-limiting makes
    // overshoots: a full-scale square wave comes out at up to 2.2 times full scale, and the
    // loudest any full-scale input can come out is 2.35 times (the sum of the filter's weights
    // for one output frame, their signs aside). With this gain nothing the chip makes clips.
    static constexpr float kHeadroom = 0.42f;

  private:
    ::soxr* soxr_ = nullptr;
    std::vector<int16_t> gathered_;
};

class AudioMix {
  public:
    struct Settings {
        OplCore core = OplCore::kNuked;
        uint32_t rate = 48'000;  // 44,100 or 48,000
    };

    // Attaches the chip to the PC's AdLib ports; detaches it on destruction.
    AudioMix(Pc& pc, Settings settings);
    ~AudioMix();
    AudioMix(const AudioMix&) = delete;
    AudioMix& operator=(const AudioMix&) = delete;

    uint32_t Rate() const { return settings_.rate; }
    // How many output frames the mix's output trails the chip, a constant: the resampler's.
    static constexpr uint32_t Delay() { return ChipResampler::kHoldBack; }
    int Channels() const { return chip_.Channels(); }
    OplChip& Chip() { return chip_; }
    // Output frames produced so far.
    uint64_t Frames() const { return nextFrame_; }

    // Appends every output frame that can be made from the chip's samples before `until`.
    void RenderUntil(Cycles until, std::vector<int16_t>& out);
    // After the program has ended: the rest of the sound, the chip's release tail included,
    // until the output has been silent (below -60 dB of full scale) for 50 ms, at most
    // `maxSeconds`.
    void RenderTail(std::vector<int16_t>& out, double maxSeconds = 10.0);

  private:
    // Output frames from the chip samples rendered so far, up to the hold-back.
    void Produce(std::vector<int16_t>& out);
    void AddVoice(const VoiceDriver::Playback& playback, uint64_t firstFrame, uint64_t frames,
                  int16_t* out);

    Pc& pc_;
    Settings settings_;
    OplChip chip_;
    ChipResampler resampler_;
    std::vector<float> resampled_;  // frames out of the resampler, not yet handed out
    size_t resampledUsed_ = 0;      // frames of resampled_ handed out
    uint64_t nextFrame_ = 0;
    uint64_t positionDenominator_;  // 72 * rate: chip position of frame m is m * clock / this
    size_t voiceDone_ = 0;          // playbacks of the history that are fully mixed
    // The output coupling: last input and output (16 fraction bits).
    struct Coupling {
        int32_t x = 0;
        int64_t y = 0;
    };
    Coupling coupling_;
    int64_t dcPole_;  // the high-pass's pole, 16 fraction bits
};

}  // namespace ts
