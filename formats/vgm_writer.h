// A VGM 1.51 capture of the chip writes: one YM3812 at 3,579,545 Hz, waits in 44,100 Hz samples,
// and a GD3 tag that names what it is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/opl_sink.h"

namespace ts {

inline constexpr uint32_t kVgmRate = 44'100;
inline constexpr uint32_t kVgmYm3812Clock = 3'579'545;

// The GD3 tag's fields that players show (each also has a Japanese twin, left empty). ASCII.
struct VgmTag {
    std::string title = "Title song";
    std::string game = "titleshow";
    std::string system = "IBM PC/AT with AdLib";
    std::string author = "The titleshow authors";
    std::string date = "2026";
    std::string ripper = "titleshow";
    std::string notes;
};

// The GD3 tag's bytes: "Gd3 ", version 1.00, the length, then the eleven strings in UTF-16LE,
// each ended by a zero.
std::vector<uint8_t> Gd3Bytes(const VgmTag& tag);

class VgmWriter final : public OplSink {
  public:
    explicit VgmWriter(uint32_t cpuHz, VgmTag tag = {}) : cpuHz_(cpuHz), tag_(std::move(tag)) {}

    // Each write goes at the sample its virtual time falls on: sample floor(when * 44,100 /
    // cpuHz), so the waits between writes carry their fractions and never drift.
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override;
    // Sets the loop point before the next write, at virtual time `when` (once; later calls are
    // ignored).
    void MarkLoop(Cycles when);
    // Ends the data at virtual time `when`: writes from then on are left out, and the file ends
    // there whatever end Bytes is given (once; later calls are ignored).
    void EndAt(Cycles when);
    bool Ended() const { return endSample_.has_value(); }

    // The whole file for a run that ended at virtual time `end`.
    std::vector<uint8_t> Bytes(Cycles end) const;

  private:
    uint64_t SampleAt(Cycles when) const;
    void WaitUntil(uint64_t sample, std::vector<uint8_t>& data, uint64_t& position) const;

    uint32_t cpuHz_;
    VgmTag tag_;
    std::vector<uint8_t> data_;  // the commands, without the final wait and end mark
    uint64_t position_ = 0;      // the sample the data has reached
    std::optional<size_t> loopOffset_;
    uint64_t loopSample_ = 0;
    std::optional<uint64_t> endSample_;
};

}  // namespace ts
