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
