// The audio mix of the virtual PC: the OPL2's samples, resampled once from the chip's rate to the
// output rate, with the voice driver's 8-bit PCM added. The front ends pull it in virtual time.
//
// Output frame m stands at virtual time m / rate seconds and is interpolated between the two
// chip samples around it; its position is kept as an exact fraction, never as an accumulated
// float. A frame is produced once both chip samples exist, so the output lags the chip by one
// chip sample at most. The chip's part passes a 5 Hz high-pass, the coupling of the card's output
// (a DC offset of the chip never reaches the speaker); the PCM is added after it. Frames are
// interleaved by channel: two for Nuked, one for Woody and MAME.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/opl_chip.h"
#include "platform/pc.h"

namespace ts {

// Where output frames stand among the chip's samples: frame m at chip position
// m * kOplMasterClock / denominator, as the whole sample before it and the weight of the later
// sample in 16 fraction bits (the fraction times 65,536, rounded down). Stepped from one frame
// to the next with exact integer sums in place of divisions.
class FramePosition {
  public:
    FramePosition(uint64_t frame, uint64_t denominator)
        : den_(denominator),
          stepWeight_((uint64_t(kOplMasterClock) << 16) / denominator),
          stepRest_((uint64_t(kOplMasterClock) << 16) % denominator) {
        const uint64_t whole = frame * kOplMasterClock;
        sample_ = whole / den_;
        fraction_ = whole % den_;
        weight_ = (fraction_ << 16) / den_;
        rest_ = (fraction_ << 16) % den_;
    }
    uint64_t Sample() const { return sample_; }
    int32_t Weight() const { return int32_t(weight_); }
    void Next() {
        // fraction * 65536 == weight * den + rest holds throughout.
        fraction_ += kOplMasterClock;
        weight_ += stepWeight_;
        rest_ += stepRest_;
        if (rest_ >= den_) {
            rest_ -= den_;
            ++weight_;
        }
        while (fraction_ >= den_) {
            fraction_ -= den_;
            weight_ -= 65536;
            ++sample_;
        }
    }

  private:
    uint64_t den_;
    uint64_t stepWeight_;
    uint64_t stepRest_;
    uint64_t sample_ = 0;
    uint64_t fraction_ = 0;  // the position is sample + fraction / den
    uint64_t weight_ = 0;
    uint64_t rest_ = 0;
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
    // Output frames from the chip samples rendered so far.
    void Produce(std::vector<int16_t>& out);
    void AddVoice(const VoiceDriver::Playback& playback, uint64_t firstFrame, uint64_t frames,
                  int16_t* out);

    Pc& pc_;
    Settings settings_;
    OplChip chip_;
    uint64_t nextFrame_ = 0;
    uint64_t positionDenominator_;  // 72 * rate: chip position of frame m is m * clock / this
    size_t voiceDone_ = 0;          // playbacks of the history that are fully mixed
    // The output coupling, per channel: last input and output (16 fraction bits).
    struct Coupling {
        int32_t x = 0;
        int64_t y = 0;
    };
    Coupling coupling_[2];
    int64_t dcPole_;  // the high-pass's pole, 16 fraction bits
};

}  // namespace ts
