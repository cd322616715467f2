// The video capture: raw frames (video_frames.cpp) and raw PCM sound piped into one ffmpeg
// run, which encodes them for the container the name asks for into a temporary file beside the
// video.
#include "capture/video_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "io/messages.h"

namespace ts {
namespace {

// Frames that may wait in memory at the start (see VideoWriter::Flush): 6 MB.
constexpr size_t kMaxWaiting = 8;

// Players, sites and tools that ignore a stored pixel shape still show square pixels at 4:3:
// 1600 x 1200 is the smallest such size in which each of the 320 x 200 pixels is a whole block,
// 5 x 6. ffmpeg scales the 640 x 400 frames up to it by nearest neighbour: 2.5 columns and 3
// rows for each, so 5 x 6 for each pixel of the show (and 20 x 48 for a text cell).
const std::string kSquareScale = "scale=" + std::to_string(kSquareWidth) + ":" +
                                 std::to_string(kSquareHeight) + ":flags=neighbor,setsar=1";

// ffmpeg's arguments for one container: the codecs, and what the picture needs to look as it
// does in the window (4:3 on screen).
struct FormatArguments {
    VideoFormat format;
    std::vector<std::string> video;
    std::vector<std::string> sound;
};

// H.264 in 4:2:0 plays everywhere. The matrix is the one ffmpeg converts RGB with, marked so
// that players do not guess another.
const std::vector<std::string> kH264 = {"-vf", kSquareScale, "-c:v",    "libx264",     "-crf",
                                        "12",  "-pix_fmt",   "yuv420p", "-colorspace", "smpte170m"};
const std::vector<std::string> kAac = {"-c:a", "aac", "-b:a", "192k"};

const std::vector<FormatArguments>& Formats() {
    static const std::vector<FormatArguments> formats = {
        {{".mp4", "mp4", "H.264 and AAC"}, kH264, kAac},
        {{".mkv", "matroska", "H.264 and AAC"}, kH264, kAac},
        {{".mov", "mov", "H.264 and AAC"}, kH264, kAac},
        // WebM holds only VP8 or VP9 and Vorbis or Opus. VP9's real-time mode keeps the
        // encoding faster than the show. Opus runs at 48 kHz, and ffmpeg converts a 44.1 kHz
        // mix to it.
        {{".webm", "webm", "VP9 and Opus"},
         {"-vf", kSquareScale, "-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline",
          "realtime", "-cpu-used", "8", "-row-mt", "1", "-pix_fmt", "yuv420p", "-colorspace",
          "smpte170m"},
         {"-c:a", "libopus", "-b:a", "160k"}},
        // AVI players expect MPEG-4 part 2 and MP3, the pair of the format's own time.
        {{".avi", "avi", "MPEG-4 part 2 and MP3"},
         {"-vf", kSquareScale, "-c:v", "mpeg4", "-vtag", "XVID", "-q:v", "2", "-pix_fmt",
          "yuv420p"},
         {"-c:a", "libmp3lame", "-b:a", "192k"}},
        // GIF has no sound and no pixel shape that viewers honour: it gets square pixels at
        // 640 x 480 (see FillIndexedFrame), small enough for a page. Its frame delays count
        // hundredths of a second and browsers slow anything under two, so it runs at 50 frames a
        // second. It is given the VGA's own indices and DAC, so every frame has its exact
        // palette with nothing to compute, and the encoder keeps only the rectangle that changed
        // since the frame before (and the whole frame when the palette changes, as in a fade).
        {{".gif", "gif", "the VGA's palette, no sound", false, true},
         {"-vf", "fps=50,setsar=1", "-c:v", "gif", "-gifflags", "offsetting+transdiff"},
         {}},
    };
    return formats;
}

const FormatArguments* ArgumentsFor(const VideoFormat* format) {
    for (const auto& f : Formats())
        if (&f.format == format) return &f;
    return nullptr;
}

// A descriptor moved above the standard streams and the two fixed numbers ffmpeg reads (3 and
// 4), closed when a program is started.
int MoveHigh(int fd) {
    const int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return high;
}

// A pipe whose ends both stand above 10 and close in a started program. On failure, errno says
// why.
bool HighPipe(int (&fds)[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    fds[0] = MoveHigh(fds[0]);
    fds[1] = MoveHigh(fds[1]);
    if (fds[0] >= 0 && fds[1] >= 0) return true;
    const int e = errno;
    if (fds[0] >= 0) ::close(fds[0]);
    if (fds[1] >= 0) ::close(fds[1]);
    errno = e;
    return false;
}

// The descriptor on which ffmpeg finds the temporary file it writes.
constexpr int kOutputFd = 5;
const std::string kOutputName = "/dev/fd/" + std::to_string(kOutputFd);

void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Writes as much of `bytes` from `sent` on as the pipe takes now. False when the reader has
// gone or the write failed.
bool WriteSome(int fd, const std::vector<uint8_t>& bytes, size_t& sent) {
    const ssize_t n = ::write(fd, bytes.data() + sent, bytes.size() - sent);
    if (n >= 0) {
        sent += size_t(n);
        return true;
    }
    return errno == EAGAIN || errno == EINTR;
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
        // As the shell looks: a folder of that name, or a file that may not be run, is passed
        // over for the next.
        struct stat st {};
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

const VideoFormat* VideoFormatFor(const std::filesystem::path& file) {
    std::string suffix = file.extension().string();
    for (char& c : suffix) c = char(std::tolower(uint8_t(c)));
    for (const auto& f : Formats())
        if (suffix == f.format.suffix) return &f.format;
    return nullptr;
}

std::string VideoSuffixList() {
    std::string list;
    const auto& formats = Formats();
    for (size_t i = 0; i < formats.size(); ++i) {
        if (i > 0) list += i + 1 == formats.size() ? " or " : ", ";
        list += formats[i].format.suffix;
    }
    return list;
}

VideoWriter::VideoWriter(const std::filesystem::path& file) : format_(VideoFormatFor(file)) {}

VideoWriter::~VideoWriter() {
    StopFfmpeg();
}

bool VideoWriter::Open(const std::filesystem::path& file, uint32_t rate, int channels,
                       std::string& error) {
    format_ = VideoFormatFor(file);
    if (!format_) {
        error = "--video: the name must end in " + VideoSuffixList();
        return false;
    }
    const auto ffmpeg = FindFfmpeg();
    if (!ffmpeg) {
        error = "--video needs ffmpeg, and there is no ffmpeg on the PATH (Debian package ffmpeg)";
        return false;
    }
    // ffmpeg goes back into most containers to finish them (an index, the sizes), so a video
    // is written to a regular file only, through a temporary beside it.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) {
        error = "--video " + ShownPath(file.string()) +
                ": a video is written to a regular file, not to a pipe or a device";
        return false;
    }
    if (!out_.Open(file, error)) return false;
    file_ = file;

    int picture[2] = {-1, -1};
    int sound[2] = {-1, -1};
    int messages[2] = {-1, -1};
    const bool piped =
        HighPipe(picture) && (!format_->sound || HighPipe(sound)) && HighPipe(messages);
    int why = piped ? 0 : errno;
    if (piped) {
        // A whole frame in the pipe at once, and seconds of sound, where the system allows it.
        ::fcntl(picture[1], F_SETPIPE_SZ, 1 << 20);
        if (format_->sound) ::fcntl(sound[1], F_SETPIPE_SZ, 1 << 20);
        pictureFd_ = picture[1];
        soundFd_ = sound[1];
        messageFd_ = messages[0];
        for (const int end : {pictureFd_, soundFd_, messageFd_})
            if (end >= 0) ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }

    const FormatArguments& format = *ArgumentsFor(format_);
    std::vector<std::string> args = {ffmpeg->string(),
                                     "-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pixel_format",
                                     format_->indexed ? "pal8" : "rgb24",
                                     "-video_size",
                                     format_->indexed ? "640x480" : "640x400",
                                     "-framerate",
                                     "70",
                                     "-probesize",
                                     "32",
                                     "-analyzeduration",
                                     "0",
                                     "-i",
                                     "pipe:3"};
    if (format_->sound) {
        const std::vector<std::string> input = {"-f",
                                                "s16le",
                                                "-ar",
                                                std::to_string(rate),
                                                "-ac",
                                                std::to_string(channels),
                                                "-probesize",
                                                "32",
                                                "-analyzeduration",
                                                "0",
                                                "-i",
                                                "pipe:4",
                                                "-map",
                                                "0:v",
                                                "-map",
                                                "1:a"};
        args.insert(args.end(), input.begin(), input.end());
    }
    args.insert(args.end(), format.video.begin(), format.video.end());
    args.insert(args.end(), format.sound.begin(), format.sound.end());
    // ffmpeg opens the temporary file again through its descriptor: the file in the folder
    // held since the start, whatever has become of the folder's name. "file:" keeps ffmpeg
    // from taking the name for a protocol.
    args.insert(args.end(), {"-f", std::string(format_->muxer), "file:" + kOutputName});

    pid_ = -1;
    if (piped) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, messages[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, picture[0], 3);
        if (format_->sound) posix_spawn_file_actions_adddup2(&actions, sound[0], 4);
        posix_spawn_file_actions_adddup2(&actions, out_.Descriptor(), kOutputFd);
        // ffmpeg runs in a process group of its own, so that Ctrl+C at the terminal reaches
        // only the show, which then finishes the video. The signals that end a run are blocked
        // for it: a stop of the whole group (a service manager's, a kill of both) reaches the
        // show, which finishes the video, and ffmpeg's life is governed by its pipes and by the
        // show's own kill. (Ignoring them is not enough: ffmpeg sets its own handlers, and a
        // caught SIGTERM has it end the file early and exit 255.)
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM})
            sigaddset(&blocked, signo);
        posix_spawnattr_setsigmask(&attributes, &blocked);
        posix_spawnattr_setflags(
            &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        // SIGPIPE, which the show ignores, as ffmpeg expects it.
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        pid_t pid = -1;
        why = ::posix_spawn(&pid, ffmpeg->c_str(), &actions, &attributes, argv.data(), environ);
        if (why == 0) pid_ = pid;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // The child's ends are its own now.
    CloseFd(picture[0]);
    CloseFd(sound[0]);
    CloseFd(messages[1]);
    if (pid_ < 0) {
        Discard();
        error = "could not start ffmpeg for " + ShownPath(file.string());
        // A descriptor above 10 that the limit does not allow comes back as EINVAL.
        if (why == EMFILE || why == ENFILE || why == EINVAL)
            error += ": too few file descriptors are free for its pipes (see ulimit -n)";
        else if (why)
            error += std::string(": ") + std::strerror(why);
        return false;
    }
    if (format_->sound) soundStartup_ = uint64_t(rate) * uint64_t(channels) * 2;
    // A failed ffmpeg must show as a write error at the end, not end the show by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void VideoWriter::Retrace(const Frame& frame, std::span<const int16_t> sound) {
    if (pid_ < 0 || failed_) return;
    std::vector<uint8_t> bytes;
    if (!spare_.empty()) {
        bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    if (format_->indexed) {
        // The captures have the frames made with the indices for a video that wants them.
        FillIndexedFrame(*frame.indexed, bytes);
    } else {
        FillVideoFrame(frame.picture, bytes);
    }
    pictures_.push_back(std::move(bytes));
    QueueSound(sound);
    Flush(false);
}

void VideoWriter::AddSound(std::span<const int16_t> sound) {
    if (pid_ < 0 || failed_) return;
    QueueSound(sound);
}

void VideoWriter::QueueSound(std::span<const int16_t> sound) {
    if (!format_->sound) return;
    sound_.erase(sound_.begin(), sound_.begin() + std::ptrdiff_t(soundSent_));
    soundSent_ = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(sound.data());
    sound_.insert(sound_.end(), bytes, bytes + sound.size() * sizeof(int16_t));
}

void VideoWriter::Flush(bool finish) {
    // Once running, ffmpeg reads each input on a thread of its own and may want either first:
    // whichever pipe has room is written, so neither side waits on the other for ever. Before
    // that it reads the start of the picture, then waits for the start of the sound, which only
    // comes with later frames: until ffmpeg has taken the first second of sound, a few frames
    // that the picture pipe cannot take yet wait here instead of holding the run up.
    for (;;) {
        const bool picture = !pictures_.empty();
        const bool sound = soundSent_ < sound_.size();
        if (failed_ || (!picture && !sound)) break;
        const bool mayWait =
            !finish && !sound && soundAccepted_ < soundStartup_ && pictures_.size() < kMaxWaiting;
        std::array<pollfd, 3> fds{};
        nfds_t n = 0;
        fds[n++] = {messageFd_, POLLIN, 0};
        const nfds_t pictureAt = n;
        if (picture) fds[n++] = {pictureFd_, POLLOUT, 0};
        const nfds_t soundAt = n;
        if (sound) fds[n++] = {soundFd_, POLLOUT, 0};
        const int ready = ::poll(fds.data(), n, mayWait ? 0 : kStallCheckMs);
        if (ready < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            break;
        }
        if (ready == 0 && mayWait) break;
        if (ready == 0) {
            if (!KeepWaitingForFfmpeg(true)) break;
            continue;
        }
        if (fds[0].revents) ReadMessages();
        if (picture && fds[pictureAt].revents) {
            if (!WriteSome(pictureFd_, pictures_.front(), pictureSent_)) failed_ = true;
            if (pictureSent_ == pictures_.front().size()) {
                spare_.push_back(std::move(pictures_.front()));
                pictures_.pop_front();
                pictureSent_ = 0;
            }
        }
        if (sound && fds[soundAt].revents) {
            const size_t before = soundSent_;
            if (!WriteSome(soundFd_, sound_, soundSent_)) failed_ = true;
            soundAccepted_ += soundSent_ - before;
        }
    }
    // A frame or two is reused; more were only needed at the start.
    if (spare_.size() > 2) spare_.resize(2);
}

void VideoWriter::ReadMessages() {
    if (messageFd_ < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(messageFd_, buffer, sizeof buffer);
        if (n > 0) {
            messages_.append(buffer, size_t(n));
            // Only the end is ever shown.
            if (messages_.size() > 8192) messages_.erase(0, messages_.size() - 4096);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) CloseFd(messageFd_);
        return;
    }
}

bool VideoWriter::Finish(std::string& error) {
    if (pid_ < 0 && !givenUp_) return true;
    Flush(true);
    CloseFd(pictureFd_);
    CloseFd(soundFd_);
    // What ffmpeg says until it closes its end, then its exit.
    while (messageFd_ >= 0 && !givenUp_) {
        pollfd fd = {messageFd_, POLLIN, 0};
        const int ready = ::poll(&fd, 1, kStallCheckMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready == 0) {
            KeepWaitingForFfmpeg(false);
            continue;
        }
        ReadMessages();
    }
    CloseFd(messageFd_);
    if (givenUp_) {
        error = "stopped writing " + ShownPath(file_.string()) + ": ffmpeg was taking nothing";
        Discard();
        return false;
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    const bool encoded = !failed_ && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    error = "ffmpeg could not make " + ShownPath(file_.string());
    // An ffmpeg that says it succeeded has still to have written the file.
    if (const std::string bad = encoded ? CheckWritten() : ""; encoded && !bad.empty()) {
        error += ": " + bad;
        Discard();
        return false;
    }
    if (encoded) return out_.Finish(error);
    const std::string reason = FailureReason();
    if (!reason.empty())
        error += ": " + reason;
    else if (WIFSIGNALED(status))
        error += ": ffmpeg ended on signal " + std::to_string(WTERMSIG(status));
    else if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        error += ": ffmpeg ended before it had taken the whole run";
    else if (WIFEXITED(status))
        error += ": ffmpeg exited with " + std::to_string(WEXITSTATUS(status));
    Discard();
    return false;
}

std::string VideoWriter::FailureReason() const {
    // ffmpeg ends with a summary of what it could not do ("Error initializing output stream 0:1
    // --", "Conversion failed!"); the line that names the cause comes before it. The last line
    // that is no summary, with the temporary's name turned into the one the user gave and a
    // component's "[mp4 @ 0x55d0c0ffee00] " shown as "mp4: ".
    std::vector<std::string> lines;
    for (size_t start = 0; start < messages_.size();) {
        size_t end = std::min(messages_.find('\n', start), messages_.size());
        std::string line = messages_.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && std::isspace(uint8_t(line.back()))) line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    if (lines.empty()) return {};
    const auto summary = [](const std::string& line) {
        return line.ends_with("--") || line == "Conversion failed!" ||
               line.rfind("Error initializing output stream", 0) == 0 ||
               line.rfind("Could not write header", 0) == 0;
    };
    std::string line = lines.back();
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (summary(*it)) continue;
        line = *it;
        break;
    }
    if (line.size() > 1 && line[0] == '[') {
        const size_t at = line.find(" @ 0x");
        const size_t close = line.find("] ");
        if (at != std::string::npos && close != std::string::npos && at < close)
            line = line.substr(1, at - 1) + ": " + line.substr(close + 2);
    }
    for (const std::string& name : {"file:" + kOutputName, kOutputName}) {
        if (name.empty()) continue;
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name))
            line.replace(at, name.size(), ShownPath(file_.string()));
    }
    return ShownPath(line);
}

bool VideoWriter::FfmpegStopped() const {
    // The state letter follows the program's name in brackets: T stopped, t stopped by a tracer.
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid_) + "/stat").c_str(), "r");
    if (!stat) return false;
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    const char* end = std::strrchr(line, ')');
    return n > 0 && end && end[1] == ' ' && (end[2] == 'T' || end[2] == 't');
}

bool VideoWriter::KeepWaitingForFfmpeg(bool feeding) {
    if (givenUp_) return false;
    if (!keepWaiting_ || !*keepWaiting_ || (*keepWaiting_)()) {
        idleChecks_ = 0;
        return true;
    }
    // The run is being ended. An ffmpeg that is stopped holds it no longer: the video is given
    // up. One that runs may be busy with a frame (a large one takes a while on a slow machine)
    // and is given a second to take more; one that is finishing the file (its input closed) is
    // waited for while it runs.
    constexpr int kBusyChecks = 1000 / kStallCheckMs;
    if (!FfmpegStopped() && !(feeding && ++idleChecks_ >= kBusyChecks)) return true;
    givenUp_ = true;
    failed_ = true;
    StopFfmpeg();
    return false;
}

std::string VideoWriter::CheckWritten() const {
    struct stat st {};
    if (::fstat(out_.Descriptor(), &st) != 0 || st.st_size == 0) return "it wrote nothing";
    uint8_t head[12] = {};
    if (::pread(out_.Descriptor(), head, sizeof head, 0) != ssize_t(sizeof head))
        return "what it wrote is too short to be a video";
    const auto at = [&](size_t offset, std::string_view text) {
        return std::memcmp(head + offset, text.data(), text.size()) == 0;
    };
    const std::string_view muxer = format_->muxer;
    bool looks = false;
    if (muxer == "mp4" || muxer == "mov") {
        // The first box of an ISO file, its type at byte 4.
        looks = at(4, "ftyp") || at(4, "moov") || at(4, "mdat") || at(4, "free") || at(4, "wide");
    } else if (muxer == "matroska" || muxer == "webm") {
        looks = at(0, "\x1A\x45\xDF\xA3");
    } else if (muxer == "avi") {
        looks = at(0, "RIFF") && at(8, "AVI ");
    } else if (muxer == "gif") {
        looks = at(0, "GIF8");
    }
    if (!looks) return "what it wrote is not a " + std::string(format_->suffix) + " file";
    return {};
}

void VideoWriter::StopFfmpeg() {
    CloseFd(pictureFd_);
    CloseFd(soundFd_);
    CloseFd(messageFd_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = -1;
}

void VideoWriter::Discard() {
    StopFfmpeg();
    out_.Discard();
}

}  // namespace ts
