// The video capture: raw RGB frames piped into one ffmpeg run, the sound into a WAV beside it,
// and a second ffmpeg run that muxes the two into the file asked for.
#include "host/video_writer.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace ts {
namespace {

// Single quotes for the shell: ' becomes '\''.
std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

}  // namespace

std::optional<std::filesystem::path> FindFfmpeg() {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(dir) / "ffmpeg";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

std::vector<uint8_t> VideoFrame(const Pc::Picture& picture) {
    std::vector<uint8_t> frame(size_t(kVideoWidth) * kVideoHeight * 3, 0);
    for (int y = 0; y < kVideoHeight; ++y) {
        for (int x = 0; x < kVideoWidth; ++x) {
            int sx = 0;
            int sy = 0;
            if (picture.width == 320 && picture.height == 200) {
                sx = x / 2;
                sy = y / 2;
            } else if (picture.width == 720 && picture.height == 400) {
                sx = (x / 8) * 9 + x % 8;
                sy = y;
            } else {
                continue;
            }
            const uint8_t* in = &picture.rgb[(size_t(sy) * size_t(picture.width) + size_t(sx)) * 3];
            uint8_t* out = &frame[(size_t(y) * kVideoWidth + size_t(x)) * 3];
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
    }
    return frame;
}

VideoWriter::VideoWriter(Pc& pc, const Options& options)
    : pc_(pc),
      mix_(pc, AudioMix::Settings{OplCoreByName(options.opl).value_or(OplCore::kNuked),
                                  options.audioRate}) {}

VideoWriter::~VideoWriter() {
    pc_.RemoveRetraceObserver(this);
    if (pipe_) ::pclose(pipe_);
}

bool VideoWriter::Open(const std::filesystem::path& file, std::string& error) {
    const auto ffmpeg = FindFfmpeg();
    if (!ffmpeg) {
        error = "--video needs ffmpeg, and there is no ffmpeg on the PATH (Debian package ffmpeg)";
        return false;
    }
    ffmpeg_ = *ffmpeg;
    file_ = file;
    pictureFile_ = file;
    pictureFile_ += ".picture.mkv";
    soundFile_ = file;
    soundFile_ += ".sound.wav";
    if (!wav_.Open(soundFile_, mix_.Rate(), mix_.Channels(), error)) return false;
    const std::string command = Quote(ffmpeg_.string()) +
                                " -loglevel error -y -f rawvideo -pixel_format rgb24"
                                " -video_size 640x400 -framerate 70 -i - -c:v libx264 -crf 12"
                                " -pix_fmt yuv420p " +
                                Quote(pictureFile_.string());
    pipe_ = ::popen(command.c_str(), "w");
    if (!pipe_) {
        error = "could not start ffmpeg for " + file.string();
        return false;
    }
    pc_.AddRetraceObserver(this);
    return true;
}

void VideoWriter::OnRetrace(Cycles when) {
    if (!pipe_ || failed_) return;
    const std::vector<uint8_t> frame = VideoFrame(pc_.MonitorPicture());
    if (std::fwrite(frame.data(), 1, frame.size(), pipe_) != frame.size()) failed_ = true;
    audio_.clear();
    mix_.RenderUntil(when, audio_);
    wav_.Write(audio_);
}

bool VideoWriter::Close(std::string& error) {
    if (!pipe_) return true;
    pc_.RemoveRetraceObserver(this);
    audio_.clear();
    mix_.RenderUntil(pc_.Now(), audio_);
    wav_.Write(audio_);
    const int status = ::pclose(pipe_);
    pipe_ = nullptr;
    std::string wavError;
    const bool wavOk = wav_.Close(wavError);
    bool ok = !failed_ && status == 0 && wavOk;
    if (ok) {
        const std::string command = Quote(ffmpeg_.string()) + " -loglevel error -y -i " +
                                    Quote(pictureFile_.string()) + " -i " +
                                    Quote(soundFile_.string()) + " -c:v copy -c:a aac -b:a 192k " +
                                    Quote(file_.string());
        ok = std::system(command.c_str()) == 0;
    }
    std::error_code ignored;
    std::filesystem::remove(pictureFile_, ignored);
    std::filesystem::remove(soundFile_, ignored);
    if (!ok) error = "ffmpeg could not make " + file_.string();
    return ok;
}

}  // namespace ts
