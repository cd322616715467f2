// The OPL2 sink: the chosen emulator, the placement of writes on chip samples and the OPL2's
// wave-select gate.
#include "sound/opl_chip.h"

#include <adplug/emuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <cstring>

#include "platform/opl_registers.h"
#include "sound/private/c_random.h"

extern "C" {
#include <adplug/nukedopl.h>
}

namespace ts {
namespace {

// The emulators take the chip's rate as a whole number of samples a second.
constexpr int kEmulatorRate = 49'716;

// The whole block of waveform registers, gaps included, as the reset clears it.
bool IsWaveSelect(uint8_t reg) {
    return reg >= opl::kWaveform && reg <= opl::kLastWaveform;
}

}  // namespace

std::optional<OplCore> OplCoreByName(std::string_view name) {
    for (size_t i = 0; i < kOplCoreNames.size(); ++i)
        if (name == kOplCoreNames[i]) return OplCore(i);
    return std::nullopt;
}

// Woody's and MAME's cores draw the rhythm section's noise from the C library's rand(): a new
// chip starts it afresh from the seed a new process has, so that its noise is the same in every
// run, whatever ran before it in the process. (Nuked keeps a generator of its own.)
OplChip::OplChip(uint32_t cpuHz, OplCore core) : cpuHz_(cpuHz) {
    switch (core) {
        case OplCore::kNuked:
            nuked_ = std::make_unique<_opl3_chip>();
            OPL3_Reset(nuked_.get(), kEmulatorRate);
            channels_ = 2;
            break;
        case OplCore::kWoody:
            SeedCRandom(kRunRandomSeed);
            copl_ = std::make_unique<CWemuopl>(kEmulatorRate, true, false);
            channels_ = 1;
            break;
        case OplCore::kMame: {
            SeedCRandom(kRunRandomSeed);
            auto mame = std::make_unique<CEmuopl>(kEmulatorRate, true, false);
            // Without this the emulator runs two chips and plays one at half level.
            mame->settype(Copl::TYPE_OPL2);
            copl_ = std::move(mame);
            channels_ = 1;
            break;
        }
    }
    buffer_.reserve(size_t(8192) * size_t(channels_));
}

OplChip::~OplChip() = default;

void OplChip::Generate(int16_t* out, uint32_t frames) {
    if (nuked_) {
        for (uint32_t i = 0; i < frames; ++i) OPL3_Generate(nuked_.get(), out + 2 * i);
        return;
    }
    // The AdPlug wrappers take at most an int's worth of frames per call.
    while (frames > 0) {
        const uint32_t n = std::min<uint32_t>(frames, 1u << 20);
        copl_->update(out, int(n));
        out += n;
        frames -= n;
    }
}

void OplChip::RenderTo(uint64_t sample) {
    if (sample <= Rendered()) return;
    const uint64_t n = sample - Rendered();
    const size_t used = size_t(frames_) * size_t(channels_);
    buffer_.resize(used + size_t(n) * size_t(channels_));
    Generate(buffer_.data() + used, uint32_t(n));
    frames_ += n;
}

void OplChip::Drop(uint64_t count) {
    count = std::min(count, frames_);
    if (count == 0) return;
    const size_t dropped = size_t(count) * size_t(channels_);
    std::memmove(buffer_.data(), buffer_.data() + dropped,
                 (buffer_.size() - dropped) * sizeof(int16_t));
    buffer_.resize(buffer_.size() - dropped);
    base_ += count;
    frames_ -= count;
}

void OplChip::Send(uint8_t reg, uint8_t value) {
    if (nuked_) {
        OPL3_WriteReg(nuked_.get(), reg, value);
    } else {
        copl_->write(reg, value);
    }
}

// A write lands on the sample its time falls on: every earlier sample is rendered first. (A write
// from before the rendered position, which the virtual clock never gives, lands on the next.)
void OplChip::OplWrite(Cycles when, uint8_t reg, uint8_t value) {
    RenderTo(SampleAt(when));
    written_[reg] = value;
    if (IsWaveSelect(reg)) {
        Send(reg, waveSelectEnabled_ ? value : 0);
        return;
    }
    Send(reg, value);
    if (reg == opl::kTest) {
        const bool enabled = opl::WaveSelectEnabled(value);
        if (enabled != waveSelectEnabled_) {
            waveSelectEnabled_ = enabled;
            for (int r = opl::kWaveform; r <= opl::kLastWaveform; ++r) {
                Send(uint8_t(r), enabled ? written_[size_t(r)] : uint8_t(0));
            }
        }
    }
}

}  // namespace ts
