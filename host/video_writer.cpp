// The video capture: raw RGB frames piped into one ffmpeg run, the sound into a WAV beside it,
// and a second ffmpeg run that muxes the two into the file asked for.
#include "host/video_writer.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

namespace ts {
namespace {

// ffmpeg reads a name that starts with '-' as an option: such a relative name gets "./" first.
std::string AsFileArgument(const std::filesystem::path& file) {
    const std::string name = file.string();
    return !name.empty() && name[0] == '-' ? "./" + name : name;
}

// Starts ffmpeg with these arguments, no shell in between. With `input`, the child's standard
// input is the read end of a new pipe whose write end is returned there.
pid_t StartFfmpeg(const std::filesystem::path& ffmpeg, std::vector<std::string> args,
                  std::FILE** input) {
    args.insert(args.begin(), ffmpeg.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2] = {-1, -1};
    if (input && ::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input) {
        posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    }
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (input) {
        ::close(fds[0]);
        if (rc != 0) {
            ::close(fds[1]);
            return -1;
        }
        *input = ::fdopen(fds[1], "w");
        if (!*input) ::close(fds[1]);
    }
    return rc == 0 ? pid : -1;
}

// Waits for ffmpeg; true when it exited with 0.
bool FfmpegSucceeded(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::optional<std::filesystem::path> FindFfmpeg() {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    // Split without a string stream, which would bring the locale library into the web page.
    const std::string_view dirs(path);
    for (size_t start = 0, end = 0; start < dirs.size(); start = end + 1) {
        end = std::min(dirs.find(':', start), dirs.size());
        const std::string_view dir = dirs.substr(start, end - start);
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
    // A failed ffmpeg must show as a write error at the end, not end the show by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    pid_ = StartFfmpeg(ffmpeg_,
                       {"-loglevel", "error",         "-y",      "-f",
                        "rawvideo",  "-pixel_format", "rgb24",   "-video_size",
                        "640x400",   "-framerate",    "70",      "-i",
                        "-",         "-c:v",          "libx264", "-crf",
                        "12",        "-pix_fmt",      "yuv420p", AsFileArgument(pictureFile_)},
                       &pipe_);
    if (pid_ < 0 || !pipe_) {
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
    std::fclose(pipe_);
    pipe_ = nullptr;
    const bool pictureOk = FfmpegSucceeded(pid_);
    std::string wavError;
    const bool wavOk = wav_.Close(wavError);
    bool ok = !failed_ && pictureOk && wavOk;
    if (ok) {
        const pid_t mux =
            StartFfmpeg(ffmpeg_,
                        {"-loglevel", "error", "-y", "-i", AsFileArgument(pictureFile_), "-i",
                         AsFileArgument(soundFile_), "-c:v", "copy", "-c:a", "aac", "-b:a", "192k",
                         AsFileArgument(file_)},
                        nullptr);
        ok = mux >= 0 && FfmpegSucceeded(mux);
    }
    std::error_code ignored;
    std::filesystem::remove(pictureFile_, ignored);
    std::filesystem::remove(soundFile_, ignored);
    if (!ok) error = "ffmpeg could not make " + file_.string();
    return ok;
}

}  // namespace ts
