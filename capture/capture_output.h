// One file a run captures: a picture at a time, the sound as WAV, the chip writes as VGM or DRO,
// or the video. `Captures` keeps a list of them and takes each through the same steps: checked,
// made ready, attached, fed at every retrace, ended, finished, put in place or discarded.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_request.h"
#include "capture/frame.h"
#include "io/file_output.h"
#include "platform/pc.h"
#include "sound/audio_mix.h"

namespace ts {

class CaptureOutput {
  public:
    virtual ~CaptureOutput() = default;

    // The option that names the output, for messages ("--wav"), and the file it names.
    virtual std::string_view Option() const = 0;
    virtual const std::filesystem::path& Path() const = 0;
    // Gets the output ready without creating, truncating or changing the file it names (see
    // OutputFile::Open). `mix`: the run's sound mix, when there is one. False with one sentence.
    virtual bool Open(std::string& error, const AudioMix* mix) = 0;
    // Once every output is ready: attaches to the machine (chip writes, times of its own).
    virtual void Start() {}
    // Whether it records the sound.
    virtual bool WantsSound() const { return false; }
    // The sound starts in the mix's format, for a run of at most `mostFrames` frames when that
    // is known.
    virtual void StartSound(uint32_t /*rate*/, int /*channels*/,
                            std::optional<uint64_t> /*mostFrames*/) {}
    // Whether it takes the frame at every retrace (a video), and with the VGA's indices.
    virtual bool WantsFrames() const { return false; }
    virtual bool WantsIndexed() const { return false; }
    // At each retrace: the retrace's frame (null when no output wants frames) and the sound
    // made since the last one.
    virtual void Retrace(const Frame* /*frame*/, std::span<const int16_t> /*sound*/) {}
    // After the last retrace: the sound until the end, and the release tail after it.
    virtual void TakeLastSound(std::span<const int16_t> /*untilEnd*/,
                               std::span<const int16_t> /*after*/) {}
    // After the run: writes what waited for the end, and appends one sentence for each thing
    // that keeps the file from being whole to `errors`, and for what the user should know of
    // a file that is whole to `notices`.
    virtual void End(std::vector<std::string>& /*errors*/, std::vector<std::string>& /*notices*/) {}
    // False for an output that never began (a WAV whose sound never started): it is neither
    // finished nor put in place.
    virtual bool Written() const { return true; }
    // Flushes and closes what was written. False with one sentence.
    virtual bool Finish(std::string& error) = 0;
    // True once the output was a stream whose reader went away, or that was given up: the
    // run's end rather than a failed file.
    virtual bool Lost() const = 0;
    // True once a write to it has failed (a full disk, a file past the size limit), or it
    // could not be made whole: not a stream that was lost.
    virtual bool Failed() const = 0;
    // One sentence once a stream's reader has gone or the stream was given up, for the run to
    // end on; empty while it takes what it is given (and for an output that never says).
    virtual std::string LostReason() const { return {}; }
    // The file being written, which Finish leaves to be put in place.
    virtual OutputFile& File() = 0;
    // The temporary files being written now.
    virtual std::vector<TemporaryFile> Temporaries() const = 0;
    // Ends the output without putting it in place.
    virtual void Discard() = 0;
    // While a stream's reader takes nothing, `keep` is asked whether to wait on.
    virtual void SetKeepWaiting(const KeepWaiting* keep) = 0;
};

// Every output a request names, in the order their names are checked and their files put in
// place: the pictures, the WAV, the VGM, the DRO, the video. The one list of the kinds of file
// a run can capture.
// The pictures come from `frames`, the run's frames.
std::vector<std::unique_ptr<CaptureOutput>> CaptureOutputsFor(Pc& pc, const CaptureRequest& request,
                                                              FrameMaker& frames);

}  // namespace ts
