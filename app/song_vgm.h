// The song itself as a chip log that loops: `titleshow dump song FILE.vgm`.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "io/file_output.h"
#include "platform/opl_sink.h"
#include "platform/pc.h"

namespace ts {

struct Show;

// A machine for the dumps: the show's directory, and a fixed clock, so two runs give the same.
Pc::Options DumpMachine(const std::filesystem::path& dir);

// Sees the ends of the song's passes in the chip writes: the first write made while the
// sequencer rewinds every track at the end of a pass, with the show's timer handler installed,
// after the song has advanced at least one tick since the last. Calls `rewind` there once a
// pass, before the write reaches the sinks added after the watcher: the rewind's key-offs are
// the first writes of the next pass.
class PassWatcher final : public OplSink {
  public:
    PassWatcher(const Show& show, std::function<void(Cycles)> rewind)
        : show_(show), rewind_(std::move(rewind)) {}
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override;

  private:
    const Show& show_;
    std::function<void(Cycles)> rewind_;
    bool advanced_ = false;
};

// Virtual seconds within which the song must finish two passes (the title song's pass is
// 64.5 s).
inline constexpr double kSongVgmLimitSeconds = 3'600;

// Plays the show with no key pressed, from its start to the end of the song's second pass, with
// the bank of `dir`, and writes the chip writes as a VGM whose loop is exactly the second pass:
// from its first write to its end, where the file ends, so that a player loops it seamlessly.
// The start-up and the first pass play once before it. On failure returns false with one
// sentence in `error`.
bool WriteSongVgm(const std::filesystem::path& dir, const std::filesystem::path& file,
                  std::string& error);
// The same into an output already opened (see OutputFile::Open), finished and committed here.
bool WriteSongVgm(const std::filesystem::path& dir, OutputFile& out, std::string& error);

}  // namespace ts
