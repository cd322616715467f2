// The AdLib card's OPL2 (YM3812) as a sink of the virtual PC: a chip emulator from AdPlug that
// renders the chip's audio at its own sample rate, each register write placed on the chip sample
// its virtual time falls on.
//
// The chip runs from a 3,579,545 Hz crystal and makes one sample every 72 clocks (49,715.9 Hz).
// Audio is rendered lazily: a write first renders every sample before its own, then changes the
// chip. The emulators offered are Nuked OPL3 (the default; stereo), Woody's (DOSBox) and MAME's
// fmopl (both mono). Nuked and Woody are OPL3 cores, so the sink presents an OPL2 to them:
// while bit 5 of register 01h is clear the wave selects E0h-F5h reach the emulator as 0, as on
// the real chip, and take their written values when the bit is set. Only the first register
// bank is ever written, so no OPL3-only register changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/opl_sink.h"

class Copl;
struct _opl3_chip;

namespace ts {

enum class OplCore { kNuked, kWoody, kMame };
// The emulators' names, in the order of OplCore: what --opl takes.
inline constexpr std::array<std::string_view, 3> kOplCoreNames = {"nuked", "woody", "mame"};

// The emulator of one of kOplCoreNames; nullopt for any other name.
std::optional<OplCore> OplCoreByName(std::string_view name);

inline constexpr uint32_t kOplMasterClock = 3'579'545;
inline constexpr uint32_t kOplClocksPerSample = 72;

class OplChip final : public OplSink {
  public:
    OplChip(uint32_t cpuHz, OplCore core);
    ~OplChip() override;
    OplChip(const OplChip&) = delete;
    OplChip& operator=(const OplChip&) = delete;

    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override;

    int Channels() const { return channels_; }
    // The chip sample on which virtual time `when` falls.
    uint64_t SampleAt(Cycles when) const {
        return MulDiv(when, kOplMasterClock, uint64_t(kOplClocksPerSample) * cpuHz_);
    }
    // Number of chip samples rendered so far: the next one to render.
    uint64_t Rendered() const { return base_ + frames_; }
    // Renders the samples up to, not including, `sample`.
    void RenderTo(uint64_t sample);

    // Rendered samples not yet dropped, interleaved by channel; the first is sample Base().
    uint64_t Base() const { return base_; }
    const int16_t* Frames() const { return buffer_.data(); }
    uint64_t FrameCount() const { return frames_; }
    // Forgets the oldest `count` frames.
    void Drop(uint64_t count);

    // Register values as the program last wrote them (01h-F5h), for tests.
    uint8_t Register(uint8_t reg) const { return written_[reg]; }

  private:
    void Send(uint8_t reg, uint8_t value);
    void Generate(int16_t* out, uint32_t frames);

    uint32_t cpuHz_;
    int channels_ = 2;
    std::unique_ptr<_opl3_chip> nuked_;
    std::unique_ptr<Copl> copl_;
    std::array<uint8_t, 256> written_{};
    bool waveSelectEnabled_ = false;

    std::vector<int16_t> buffer_;
    uint64_t base_ = 0;    // sample number of the first buffered frame
    uint64_t frames_ = 0;  // frames in the buffer
};

}  // namespace ts
