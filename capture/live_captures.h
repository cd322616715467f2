// The captures started and stopped while the show is watched: the sound as a WAV, a video, the
// chip's writes as a DRO or a VGM, each into the capture folder as titleshow-NNNN under the next
// free number. Each holds what was made from the retrace its key was taken at to the retrace of the
// key that stops it, to the sample; each is whole or absent, and every one still running is
// finished when the run ends.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_output.h"
#include "capture/frame.h"
#include "formats/dro_writer.h"
#include "formats/vgm_writer.h"
#include "io/file_output.h"
#include "platform/opl_sink.h"
#include "platform/pc.h"
#include "sound/audio_mix.h"

namespace ts {

// The sound (.wav), a video (.mp4), the chip's writes as a DRO (.dro) and as a VGM (.vgm).
enum class LiveKind { kSound, kVideo, kChipWrites, kVgm };

// The chip's registers as the last writes left them, for a capture of its writes that starts
// in the middle of a run: the notes already set up must sound in it as they did.
class RegisterShadow final : public OplSink {
  public:
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override;
    // The registers written so far, in an order that sets a voice up before it keys on: the
    // chip's switches, the operators, then the frequencies and the key-ons, the rhythm last.
    std::vector<std::pair<uint8_t, uint8_t>> State() const;

  private:
    std::array<int16_t, 256> value_{};  // -1: never written
    std::array<bool, 256> written_{};
};

// The name titleshow-NNNN.`suffix` with the lowest number `folder` holds no entry of (a link to
// nowhere counts), from `from` on among the next 10,000; empty when none is free.
std::filesystem::path NextFreeName(const std::filesystem::path& folder, const std::string& suffix,
                                   int from = 1);

class LiveCaptures {
  public:
    // Listens to the chip from now on (make it before the show runs). `mix`: the run's, whose
    // format the sound takes.
    // The video's pictures come from `frames`, the run's frames.
    LiveCaptures(Pc& pc, const AudioMix& mix, FrameMaker& frames);
    ~LiveCaptures();
    LiveCaptures(const LiveCaptures&) = delete;
    LiveCaptures& operator=(const LiveCaptures&) = delete;

    // Starts a capture of `kind` in `folder` (made first when `make` says so), or stops the one
    // that runs and puts it in place. Returns the sentence for the title bar: what is recorded
    // where, where it went, or why it could not be.
    std::string Toggle(LiveKind kind, const std::filesystem::path& folder, bool make);
    bool Recording(LiveKind kind) const;
    // What is recording now ("recording sound and video"), or empty.
    std::string State() const;
    // At each retrace: the retrace's frame, for a video, and the sound the run made since the
    // last one.
    void Retrace(const Frame* frame, std::span<const int16_t> sound);
    // Finishes every capture still running and puts it in place; one sentence for each.
    std::vector<std::string> FinishAll();

  private:
    // The sound and the video are outputs of the kinds a run's options capture; the chip's
    // writes have a writer of their own, on the capture's clock and from the chip's state.
    struct Capture {
        std::filesystem::path file;
        Cycles start = 0;
        std::unique_ptr<CaptureOutput> output;
        std::unique_ptr<DroWriter> dro;
        std::unique_ptr<VgmWriter> vgm;
        std::unique_ptr<OplSink> shifted;  // the chip's writes, on the capture's own clock
        OutputFile logFile;                // the DRO's or the VGM's
    };
    std::string Start(LiveKind kind, const std::filesystem::path& folder, bool make);
    std::string Stop(LiveKind kind);

    Pc& pc_;
    const AudioMix& mix_;
    FrameMaker& frames_;
    RegisterShadow shadow_;
    std::array<std::optional<Capture>, 4> running_;
};

}  // namespace ts
