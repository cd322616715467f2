// A VGM 1.51 capture of the chip writes: one YM3812 at 3,579,545 Hz, waits in 44,100 Hz samples.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace ts {

inline constexpr uint32_t kVgmRate = 44'100;
inline constexpr uint32_t kVgmYm3812Clock = 3'579'545;

class VgmWriter final : public OplSink {
  public:
    explicit VgmWriter(uint32_t cpuHz) : cpuHz_(cpuHz) {}

    // Each write goes at the sample its virtual time falls on: sample floor(when * 44,100 /
    // cpuHz), so the waits between writes carry their fractions and never drift.
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override;
    // Sets the loop point before the next write, at virtual time `when` (once; later calls are
    // ignored).
    void MarkLoop(Cycles when);
    bool HasLoop() const { return loopOffset_.has_value(); }

    // The whole file for a run that ended at virtual time `end`.
    std::vector<uint8_t> Bytes(Cycles end) const;
    // Writes Bytes(end) to `file`. On failure returns false and sets `error` to one sentence.
    bool Save(const std::filesystem::path& file, Cycles end, std::string& error) const;

  private:
    uint64_t SampleAt(Cycles when) const;
    void WaitUntil(uint64_t sample, std::vector<uint8_t>& data, uint64_t& position) const;

    uint32_t cpuHz_;
    std::vector<uint8_t> data_;  // the commands, without the final wait and end mark
    uint64_t position_ = 0;      // the sample the data has reached
    std::optional<size_t> loopOffset_;
    uint64_t loopSample_ = 0;
};

}  // namespace ts
