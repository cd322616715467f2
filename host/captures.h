// The captures both front ends make of a run: chip writes as VGM and DRO, pictures at chosen
// virtual times and on the screenshot key, and a video.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/dro_writer.h"
#include "host/options.h"
#include "host/vgm_writer.h"
#include "host/video_writer.h"
#include "platform/pc.h"

namespace ts {

struct Show;

// Sees the end of the song's first pass in the chip writes: the first write made while the
// sequencer rewinds every track at the end of a pass, with the show's timer handler installed,
// after the song has advanced at least one tick. The VGM loop starts there: the rewind's key-offs
// are the first writes of the second pass.
class PassWatcher final : public OplSink {
  public:
    PassWatcher(const Show& show, VgmWriter& vgm) : show_(show), vgm_(vgm) {}
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override;

  private:
    const Show& show_;
    VgmWriter& vgm_;
    bool advanced_ = false;
};

class Captures {
  public:
    // Attaches every writer the options ask for to the PC: make it before the show runs, so
    // that it hears every chip write.
    Captures(Pc& pc, const Options& options);
    ~Captures();
    Captures(const Captures&) = delete;
    Captures& operator=(const Captures&) = delete;

    // Makes sure every output can be written and starts the ones that write as they go. On
    // failure returns false with one sentence in `error` (a usage error).
    bool Open(std::string& error);
    // Follows the show's song for the VGM loop point.
    void Watch(const Show& show);
    // The monitor's picture now to the next free titleshow-NNNN.png in the working directory.
    bool Screenshot(std::filesystem::path& written, std::string& error);
    // After the run: pictures whose time never came show the final screen (with a notice), and
    // every file is finished. Appends one sentence per failure to `errors`.
    void Finish(std::vector<std::string>& errors);

  private:
    Pc& pc_;
    const Options& options_;
    std::optional<VgmWriter> vgm_;
    std::optional<DroWriter> dro_;
    std::unique_ptr<PassWatcher> watcher_;
    std::unique_ptr<VideoWriter> video_;
    std::vector<bool> pngWritten_;
    std::vector<std::string> pngErrors_;
    int screenshots_ = 0;
};

}  // namespace ts
