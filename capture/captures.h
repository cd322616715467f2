// The captures both front ends make of a run: the audio as WAV, chip writes as VGM and DRO,
// pictures at chosen virtual times and on the screenshot key, and a video.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "capture/capture_output.h"
#include "capture/capture_request.h"
#include "io/file_output.h"
#include "platform/pc.h"
#include "sound/audio_mix.h"

namespace ts {

// The folder of the screenshot keys' pictures when --screenshot-dir does not name one: titleshow/
// in the user's pictures folder, which the desktop's user-dirs.dirs names (XDG_PICTURES_DIR, in
// `configHome`, else in `home`/.config; a regular file only), else `home`/Pictures. Empty
// without a home.
std::filesystem::path DefaultScreenshotFolder(const std::string& home,
                                              const std::string& configHome);

// True when `output` is the bank the show reads from `dir`: the file it would open as
// "standard.bnk", or any spelling of that name in that directory, which the next run would read.
bool NamesShowBank(const std::filesystem::path& output, const std::filesystem::path& dir);

class Captures {
  public:
    // Attaches every writer the request asks for to the PC: make it before the show runs, so
    // that it hears every chip write. The pictures come from `frames`, the run's frames.
    Captures(Pc& pc, CaptureRequest request, FrameMaker& frames);
    ~Captures();
    Captures(const Captures&) = delete;
    Captures& operator=(const Captures&) = delete;

    // Checks every output before anything is written: each has a name, no two name the same
    // file, none is the show's bank, and each can be written. Gets each one ready without
    // creating, truncating or changing the file it names (see OutputFile) and starts the ones
    // that write as they go. On failure returns false with one sentence (a usage error), and
    // leaves nothing behind. `mix`: the run's one sound mix, whose format the video's sound
    // takes; the runner makes it first when WantsSound.
    bool Open(std::string& error, const AudioMix* mix = nullptr);
    // Whether a capture records the sound: a WAV, or a video in a container with sound.
    bool WantsSound() const;
    // At each retrace, from the runner: the sound made since the last one (none without a mix)
    // to the WAV, and with the retrace's frame to the video (null when nothing takes frames:
    // WantsFrames).
    void Retrace(const Frame* frame, std::span<const int16_t> sound);
    // Whether a capture takes a frame at every retrace (a video).
    bool WantsFrames() const;
    // After the last retrace, the rest of the run's sound: `untilEnd`, what the mix had made
    // when the run ended, to the WAV and the video; `after`, the chip's release tail after a
    // program that ended or the frames the mix's delay still held at the end of a stopped run,
    // to the WAV alone (the video ends with its last picture).
    void TakeLastSound(std::span<const int16_t> untilEnd, std::span<const int16_t> after);
    // Starts the WAV in the mix's format, for a run of at most `mostFrames` frames when that is
    // known; nothing when no WAV was asked for.
    void StartWav(uint32_t rate, int channels, std::optional<uint64_t> mostFrames);
    // `picture` (what the front end shows) to the next free titleshow-NNNN.png in the screenshot
    // folder (the default one looked up the first time, and made when first used). On failure,
    // one sentence that names the folder or the file in it.
    bool Screenshot(const Picture& picture, std::filesystem::path& written, std::string& error);
    // Where the screenshots go, and the captures the window's keys start: --screenshot-dir, or
    // the default, looked up the first time it is asked for (empty without a home).
    const std::filesystem::path& CaptureFolder();
    // After the run (and after the WAV's last samples): pictures whose time never came show the
    // final screen (with a notice), and every file is finished and put in place, or, when any
    // one of them fails, none is and every file they would replace stays as it was (those put
    // in place before the failure are put back). A stream (a pipe, a device, a descriptor) is
    // written as the run goes and cannot be taken back: its failure is reported, and keeps no
    // file from its place. Appends one sentence per failure to `errors`, and one per thing the
    // user should know of a finished file (a picture that shows the final screen) to `notices`,
    // for the caller to say.
    void Finish(std::vector<std::string>& errors, std::vector<std::string>& notices);
    // Ends the run's files without putting any in place.
    void Discard();
    // The temporary files being written now.
    std::vector<TemporaryFile> Temporaries() const;
    // True while Finish puts the files in place (after they are written and flushed).
    const std::atomic<bool>& Committing() const { return committing_; }
    // Asked while a stream's reader (a pipe's, a FIFO's, ffmpeg) takes nothing: false gives the
    // stream up (see KeepWaiting). Without one, a stream waits for its reader.
    void SetKeepWaiting(KeepWaiting keep) { keepWaiting_ = std::move(keep); }
    // One sentence once a stream's reader has gone or the stream was given up: the run has no
    // more use for going on. Empty while every output takes what it is given.
    std::string Lost() const;
    // True once a write to any output has failed (a full disk, a file past the size limit):
    // the run then has nothing to make, as Finish would discard every file.
    bool Failed() const;

  private:
    const CaptureRequest request_;
    // The show's current directory, whose bank no output may name.
    const std::filesystem::path showDir_;
    std::vector<std::unique_ptr<CaptureOutput>> outputs_;  // the pictures, WAV, VGM, DRO, video
    KeepWaiting keepWaiting_;
    std::atomic<bool> committing_{false};
    int screenshots_ = 0;
    std::filesystem::path screenshotFolder_;
    bool screenshotFolderKnown_ = false;
};

}  // namespace ts
