// A video of the run through ffmpeg: the monitor's picture at every virtual retrace (70 frames a
// second, in square pixels at 4:3: 1600 x 1200, GIF 640 x 480) and the mixed audio, in the
// container the file's suffix names.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capture/frame.h"
#include "capture/video_frames.h"
#include "io/file_output.h"
#include "platform/pc.h"

namespace ts {

// The ffmpeg program on the PATH, if there is one.
std::optional<std::filesystem::path> FindFfmpeg();

// A container the video can be written in, chosen by the file's suffix, with the codecs that
// every common player of it reads.
struct VideoFormat {
    std::string_view suffix;  // ".mp4", lower case
    std::string_view muxer;   // ffmpeg's name for the container
    std::string_view codecs;  // for people: "H.264 and AAC"
    bool sound = true;
    bool indexed = false;  // given the VGA's indices and palette, not RGB
};

// The format for a file name by its suffix, in any letter case; nullptr for any other name.
const VideoFormat* VideoFormatFor(const std::filesystem::path& file);
// The accepted suffixes for a message: ".mp4, .mkv, .mov, .webm, .avi or .gif".
std::string VideoSuffixList();

// Picture and sound go to one ffmpeg process through two pipes as the run goes, so nothing is
// stored beside the video. The sound is the run's own mix, handed over by the runner. ffmpeg
// writes the output's temporary file (handed to it as a descriptor, so it lands in the folder held
// since the start), which takes the video's name only when it is committed: a failed run leaves
// an earlier file of that name as it was.
class VideoWriter final {
  public:
    // Nothing is started until Open.
    explicit VideoWriter(const std::filesystem::path& file);
    ~VideoWriter();
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Whether the container the name asks for holds sound.
    bool WantsSound() const { return !format_ || format_->sound; }
    // Whether its frames are the VGA's indices and palette (Frame::indexed), not RGB.
    bool WantsIndexed() const { return format_ && format_->indexed; }
    // Checks the name and starts ffmpeg, the sound in the run's mix format: `rate` frames a
    // second of `channels` channels. On failure returns false and sets `error` to one sentence;
    // nothing is left behind.
    bool Open(const std::filesystem::path& file, uint32_t rate, int channels, std::string& error);
    // At each retrace: the retrace's frame, and the sound the run made since the last one.
    void Retrace(const Frame& frame, std::span<const int16_t> sound);
    // The run's sound after the last retrace.
    void AddSound(std::span<const int16_t> sound);
    // Ends both streams and waits for ffmpeg to finish the file. On failure returns false with
    // one sentence in `error`.
    bool Finish(std::string& error);
    // Stops ffmpeg if it runs and removes what it wrote: a file of the video's name is untouched.
    void Discard();
    // The temporary file ffmpeg writes, until the video is put in place.
    OutputFile& Output() { return out_; }
    const OutputFile& Output() const { return out_; }
    // While ffmpeg takes nothing, `keep` is asked whether to wait on (see KeepWaiting).
    void SetKeepWaiting(const KeepWaiting* keep) { keepWaiting_ = keep; }
    // True once the video was given up on an ffmpeg that took nothing while the run was being
    // ended: a lost stream, not a failed file.
    bool Lost() const { return givenUp_; }
    // True once ffmpeg has stopped taking the run (it failed, or went away): the video is lost.
    bool Failed() const { return failed_ && !givenUp_; }

  private:
    // Writes the waiting pictures and sound to whichever pipe ffmpeg reads, until both are sent;
    // at the start, pictures may wait here instead (see Flush).
    void Flush(bool finish);
    void QueueSound(std::span<const int16_t> sound);
    void ReadMessages();
    void StopFfmpeg();
    // Whether to wait on for an ffmpeg that takes nothing (while it is being fed, or while it
    // finishes the file); false gives the video up.
    bool KeepWaitingForFfmpeg(bool feeding);
    bool FfmpegStopped() const;
    std::string FailureReason() const;
    // Why what ffmpeg left is no video of the format, or empty when it looks like one.
    std::string CheckWritten() const;

    const VideoFormat* format_ = nullptr;
    std::filesystem::path file_;
    OutputFile out_;
    std::deque<std::vector<uint8_t>> pictures_;  // frames not yet in the pipe, oldest first
    std::vector<std::vector<uint8_t>> spare_;    // sent frames, for reuse
    size_t pictureSent_ = 0;                     // bytes of the oldest frame in the pipe
    std::vector<uint8_t> sound_;
    size_t soundSent_ = 0;
    uint64_t soundAccepted_ = 0;  // bytes of sound ffmpeg has taken
    uint64_t soundStartup_ = 0;   // until this much, pictures may wait in memory
    std::string messages_;        // the end of what ffmpeg said on its standard error
    int pictureFd_ = -1;
    int soundFd_ = -1;
    int messageFd_ = -1;
    pid_t pid_ = -1;
    bool failed_ = false;
    bool givenUp_ = false;  // ffmpeg took nothing while the run was being stopped
    int idleChecks_ = 0;    // checks in a row, since the run was asked to end, with nothing taken
    const KeepWaiting* keepWaiting_ = nullptr;
};

}  // namespace ts
