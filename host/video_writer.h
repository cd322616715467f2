// A video of the run through ffmpeg: the monitor's picture at every virtual retrace (70 frames a
// second, 640 x 400) and the mixed audio, muxed into the file ffmpeg makes of the name given.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/options.h"
#include "host/wav_writer.h"
#include "platform/audio_mix.h"
#include "platform/pc.h"

namespace ts {

// The ffmpeg program on the PATH, if there is one.
std::optional<std::filesystem::path> FindFfmpeg();

// 640 x 400 RGB frame of a monitor picture: mode 13h doubled both ways, the text screen with
// the ninth column of each character cell left out (the 8 x 16 glyphs as they are).
std::vector<uint8_t> VideoFrame(const Pc::Picture& picture);

inline constexpr int kVideoWidth = 640;
inline constexpr int kVideoHeight = 400;

class VideoWriter final : public RetraceObserver {
  public:
    // Attaches its own chip and mix to the PC; nothing is started until Open.
    VideoWriter(Pc& pc, const Options& options);
    ~VideoWriter() override;
    VideoWriter(const VideoWriter&) = delete;
    VideoWriter& operator=(const VideoWriter&) = delete;

    // Starts ffmpeg. On failure returns false and sets `error` to one sentence.
    bool Open(const std::filesystem::path& file, std::string& error);
    void OnRetrace(Cycles when) override;
    // Ends the picture stream and muxes the sound in. On failure sets `error`.
    bool Close(std::string& error);

  private:
    Pc& pc_;
    AudioMix mix_;
    WavWriter wav_;
    std::vector<int16_t> audio_;
    std::filesystem::path ffmpeg_;
    std::filesystem::path file_;
    std::filesystem::path pictureFile_;
    std::filesystem::path soundFile_;
    std::FILE* pipe_ = nullptr;
    pid_t pid_ = -1;
    bool failed_ = false;
};

}  // namespace ts
