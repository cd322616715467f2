// The audio mix of the virtual PC: the OPL2's samples, resampled once from the chip's rate to the
// output rate, with the voice driver's 8-bit PCM added. The front ends pull it in virtual time.
//
// Output frame m stands at virtual time m / rate seconds. It is made once the chip has rendered
// the samples up to a fixed distance after it (ChipResampler::kHoldBack output frames), so the
// output trails the virtual clock by that constant delay and never drifts; a run that ends
// renders the chip that little further (Finish), so that its sound reaches its last instant.
// The chip's part is scaled to the output's level (the same loudness from every core) and
// passes a 5 Hz high-pass, the coupling of the card's output (a DC offset of the chip never
// reaches the speaker); the PCM is added after it. What would go past full scale is held at
// it, and counted. The card has one output (of Nuked's two, the left is taken: Nuked is an OPL3
// core, and makes the right channel of channels 0-5 one sample late, at another point of its
// cycle); the mix gives it on two channels, whatever the core, as a PC's stereo speakers play a
// mono card: both the same. So the files play, and measure, as loud as the card sounds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"
#include "sound/opl_chip.h"
#include "sound/resampler.h"

namespace ts {

// The chip's level in the output, a gain on the chip's own samples for each core: the built-in
// song through Nuked peaks about 1 dB below full scale (band-limiting makes overshoots of the
// chip's own peaks), and the other cores are matched to Nuked's loudness on it.
float OplGain(OplCore core);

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
    // Channels of the output, interleaved: two, the same, whatever the core.
    static constexpr int Channels() { return 2; }
    OplChip& Chip() { return chip_; }
    // Output frames handed out so far.
    uint64_t Frames() const { return handedOut_; }

    // Appends every output frame that can be made from the chip's samples before `until`.
    void RenderUntil(Cycles until, std::vector<int16_t>& out);
    // At the end of a run stopped at `end` (a time limit, a signal): the frames the hold-back
    // still keeps, up to `end` and no further, from the chip rendered on past it with no more
    // writes. The output then holds exactly the frames of the run's virtual length.
    void Finish(Cycles end, std::vector<int16_t>& out);
    // After the program has ended: the rest of the sound, the chip's release tail included,
    // until the output has stayed quiet (within -54 dB of full scale) for 80 ms, at most
    // `maxSeconds`. Its last 50 ms fade to nothing, so the sound ends without a click: the
    // quiet stretch ends the tail, however the faint release goes on under it.
    void RenderTail(std::vector<int16_t>& out, double maxSeconds = 10.0);
    // The same tail a piece at a time, for a caller with other work between the pieces:
    // StartTail, then TailStep until it returns false, makes what RenderTail makes.
    struct Tail {
        uint64_t limit = 0;  // the chip sample the tail may not pass
        uint64_t quiet = 0;  // frames in a row within the quiet level, the last made
        bool over = false;   // the last piece is handed out
    };
    Tail StartTail(double maxSeconds = 10.0) const;
    // Appends the tail's next piece (up to 1,024 chip samples, about 21 ms; the frames of a
    // quiet stretch wait until it is known whether the tail ends in them); false when it is
    // over.
    bool TailStep(Tail& tail, std::vector<int16_t>& out);

    // Output frames held at full scale so far, and chip samples at the core's own limit
    // (either end of 16 bits).
    uint64_t Clamped() const { return clamped_; }
    uint64_t ChipAtLimit() const { return chipAtLimit_; }

  private:
    // Mixes the frames the chip samples rendered so far complete, up to the hold-back and no
    // later than frame `last` (exclusive), onto mixed_.
    void Produce(uint64_t last = UINT64_MAX);
    // Mixes the resampled frames before frame `until`, as many as there are, onto mixed_.
    void Mix(uint64_t until);
    // Hands out the first `frames` of mixed_, rounded to whole steps and held at full scale;
    // the last `fade` of them fade to nothing.
    void HandOut(size_t frames, std::vector<int16_t>& out, size_t fade = 0);
    int16_t Clamp(int64_t v);
    void AddVoice(const VoiceDriver::Playback& playback, uint64_t firstFrame, uint64_t frames,
                  int64_t* out);

    Pc& pc_;
    Settings settings_;
    OplChip chip_;
    ChipResampler resampler_;
    float gain_;
    std::vector<float> resampled_;  // frames out of the resampler, not yet mixed
    size_t resampledUsed_ = 0;      // frames of resampled_ mixed
    // Mixed frames not yet handed out, in 16 fraction bits: the mix rounds once, at the end.
    std::vector<int64_t> mixed_;
    uint64_t nextFrame_ = 0;  // the next frame to mix
    uint64_t handedOut_ = 0;
    uint64_t positionDenominator_;  // 72 * rate: chip position of frame m is m * clock / this
    size_t voiceDone_ = 0;          // playbacks of the history that are fully mixed
    // The output coupling: last input and output (16 fraction bits).
    struct Coupling {
        int64_t x = 0;
        int64_t y = 0;
    };
    Coupling coupling_;
    int64_t dcPole_;  // the high-pass's pole, 16 fraction bits
    uint64_t clamped_ = 0;
    uint64_t chipAtLimit_ = 0;
};

}  // namespace ts
