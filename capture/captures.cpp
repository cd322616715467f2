// The captures shared by the window and the headless runner.
#include "capture/captures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "formats/png_writer.h"
#include "io/messages.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// The most names a screenshot tries before it gives up.
constexpr int kMostScreenshotTries = 10'000;

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsBankName(const std::string& name) {
    static constexpr std::string_view kBank = "standard.bnk";
    return name.size() == kBank.size() &&
           std::equal(name.begin(), name.end(), kBank.begin(),
                      [](char a, char b) { return std::tolower(uint8_t(a)) == b; });
}

// One output the request names, with the option that names it.
struct NamedOutput {
    std::string option;
    fs::path path;
};

// The most of a user-dirs.dirs that is read: far more than any desktop writes.
constexpr size_t kMostUserDirsBytes = 1 << 20;

// The file's text, when it is a regular file: opened without waiting, so that a FIFO or a
// device of that name holds nothing up. Read with plain calls, which the web page has already.
std::string UserDirsText(const fs::path& file) {
    std::string text;
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[4096];
        for (ssize_t n; text.size() < kMostUserDirsBytes &&
                        ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
            if (n > 0) text.append(buffer, size_t(n));
    }
    ::close(fd);
    return text;
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs file, read as the desktop reads it (it is
// never run as the shell script it resembles): a line XDG_PICTURES_DIR="PATH" or
// XDG_PICTURES_DIR=PATH, the last one counting, with its line end LF or CRLF, where PATH is
// absolute or starts with $HOME/, and backslashes escape the next character. A value with a NUL
// byte in it is no path. Empty when the file or the line is not there.
fs::path PicturesDirFrom(const fs::path& file, const std::string& home) {
    const std::string text = UserDirsText(file);
    std::string found;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto blank = [](char c) { return c == ' ' || c == '\t'; };
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        static constexpr std::string_view kKey = "XDG_PICTURES_DIR";
        if (line.substr(0, kKey.size()) != kKey) continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        if (line.empty() || line.front() != '=') continue;
        line.remove_prefix(1);
        while (!line.empty() && blank(line.front())) line.remove_prefix(1);
        while (!line.empty() && blank(line.back())) line.remove_suffix(1);
        const bool quoted = !line.empty() && line.front() == '"';
        if (quoted) {
            if (line.size() < 2 || line.back() != '"') continue;
            line = line.substr(1, line.size() - 2);
        }
        std::string plain;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            plain += line[i];
        }
        if (plain.find('\0') != std::string::npos) continue;
        if (plain == "$HOME" || plain.rfind("$HOME/", 0) == 0) {
            found = home + plain.substr(5);
        } else if (!plain.empty() && plain[0] == '/') {
            found = plain;
        }
    }
    return found;
}

}  // namespace

fs::path DefaultScreenshotFolder(const std::string& home, const std::string& configHome) {
    if (home.empty()) return {};
    const fs::path config = configHome.empty() || configHome[0] != '/' ? fs::path(home) / ".config"
                                                                       : fs::path(configHome);
    fs::path pictures = PicturesDirFrom(config / "user-dirs.dirs", home);
    if (pictures.empty()) pictures = fs::path(home) / "Pictures";
    return pictures / "titleshow";
}

bool NamesShowBank(const fs::path& output, const fs::path& dir) {
    struct stat folder {};
    if (::stat(dir.c_str(), &folder) != 0) return false;
    // The name in its directory, with a link at the end followed to the file it names.
    std::error_code ec;
    fs::path where = output;
    if (fs::is_symlink(output, ec)) {
        const fs::path resolved = fs::weakly_canonical(output, ec);
        if (!ec) where = resolved;
    }
    const fs::path parent = where.parent_path().empty() ? fs::path(".") : where.parent_path();
    struct stat above {};
    if (::stat(parent.c_str(), &above) == 0 && SameFile(above, folder) &&
        IsBankName(where.filename().string()))
        return true;
    // Another name (a hard or symbolic link) for a bank file of that directory.
    struct stat file {};
    if (::stat(output.c_str(), &file) != 0) return false;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        struct stat bank {};
        if (IsBankName(entry.path().filename().string()) &&
            ::stat(entry.path().c_str(), &bank) == 0 && SameFile(bank, file))
            return true;
    }
    return false;
}

Captures::Captures(Pc& pc, CaptureRequest request) : pc_(pc), request_(std::move(request)) {
    // The run as it happened, Esc and fade included: a player must not loop it
    // (`titleshow dump song` writes the song that loops).
    if (request_.vgm) {
        VgmTag tag;
        tag.notes = "A run of the show, as it happened.";
        vgm_.emplace(pc.CpuHz(), tag);
    }
    if (request_.dro) dro_.emplace(pc.CpuHz());
    if (request_.video) video_ = std::make_unique<VideoWriter>(pc, *request_.video);
}

Captures::~Captures() {
    if (vgm_) pc_.AdLib().RemoveSink(&*vgm_);
    if (dro_) pc_.AdLib().RemoveSink(&*dro_);
}

bool Captures::WantsSound() const {
    return request_.wav || (video_ && video_->WantsSound());
}

bool Captures::Open(std::string& error, const AudioMix* mix) {
    std::vector<NamedOutput> outputs;
    for (const auto& p : request_.pngAt) outputs.push_back({"--png-at", p.file});
    if (request_.wav) outputs.push_back({"--wav", *request_.wav});
    if (request_.vgm) outputs.push_back({"--vgm", *request_.vgm});
    if (request_.dro) outputs.push_back({"--dro", *request_.dro});
    if (request_.video) outputs.push_back({"--video", *request_.video});

    // Every name is looked at before any file is made ready, so a refused run leaves nothing.
    std::vector<std::optional<OutputPlace>> places;
    for (const auto& o : outputs) {
        if (o.path.empty()) {
            error = o.option + " needs a file name";
            return false;
        }
        if (NamesShowBank(o.path, request_.showDir)) {
            error = o.option + " names " + ShownPath(o.path.string()) +
                    ", the bank the show reads; give the output another name";
            return false;
        }
        OutputPlace place;
        places.push_back(PlaceOf(o.path, place) && !IsNullDevice(o.path)
                             ? std::optional<OutputPlace>(place)
                             : std::nullopt);
        for (size_t j = 0; j + 1 < places.size(); ++j) {
            if (!places.back() || places[j] != places.back()) continue;
            error = outputs[j].path == o.path
                        ? outputs[j].option + " and " + o.option + " both write " +
                              ShownPath(o.path.string())
                        : outputs[j].option + " " + ShownPath(outputs[j].path.string()) + " and " +
                              o.option + " " + ShownPath(o.path.string()) + " are one file";
            error += "; each output needs a file of its own";
            return false;
        }
    }

    pngFiles_.resize(request_.pngAt.size());
    for (size_t i = 0; i < request_.pngAt.size(); ++i)
        if (!pngFiles_[i].Open(request_.pngAt[i].file, error)) return Discard(), false;
    if (request_.wav && !wavFile_.Open(*request_.wav, error)) return Discard(), false;
    if (request_.vgm && !vgmFile_.Open(*request_.vgm, error)) return Discard(), false;
    if (request_.dro && !droFile_.Open(*request_.dro, error)) return Discard(), false;
    if (video_ &&
        !video_->Open(*request_.video, mix ? mix->Rate() : 0, mix ? mix->Channels() : 0, error))
        return Discard(), false;
    for (auto& f : pngFiles_) f.SetKeepWaiting(&keepWaiting_);
    for (OutputFile* f : {&wavFile_, &vgmFile_, &droFile_}) f->SetKeepWaiting(&keepWaiting_);
    if (video_) video_->SetKeepWaiting(&keepWaiting_);

    if (vgm_) pc_.AdLib().AddSink(&*vgm_);
    if (dro_) pc_.AdLib().AddSink(&*dro_);
    pngWritten_.assign(request_.pngAt.size(), false);
    for (size_t i = 0; i < request_.pngAt.size(); ++i) {
        pc_.At(pc_.CyclesFor(request_.pngAt[i].at), [this, i] {
            const std::vector<uint8_t> png =
                EncodeMonitorPng(pc_.Vga().MonitorPicture(), request_.pngAtFormat);
            if (png.empty())
                pngErrors_.push_back("cannot make the picture for " +
                                     ShownPath(request_.pngAt[i].file.string()));
            pngFiles_[i].Write(png);
            pngWritten_[i] = true;
        });
    }
    return true;
}

void Captures::StartWav(uint32_t rate, int channels, std::optional<uint64_t> mostFrames) {
    if (!wavFile_.IsOpen()) return;
    wav_.emplace();
    wav_->Start(std::move(wavFile_), rate, channels, mostFrames);
}

void Captures::Retrace(std::span<const int16_t> sound) {
    if (wav_) wav_->Write(sound);
    if (video_) video_->Retrace(sound);
}

void Captures::TakeLastSound(std::span<const int16_t> untilEnd, std::span<const int16_t> after) {
    if (wav_) {
        wav_->Write(untilEnd);
        wav_->Write(after);
    }
    if (video_) video_->AddSound(untilEnd);
}

bool Captures::Screenshot(std::filesystem::path& written, std::string& error) {
    // The desktop's folders are looked up when a screenshot is first asked for, and not by a run
    // that takes none.
    if (!screenshotFolderKnown_) {
        if (request_.screenshotDir) {
            screenshotFolder_ = *request_.screenshotDir;
        } else {
            const char* home = std::getenv("HOME");
            const char* config = std::getenv("XDG_CONFIG_HOME");
            screenshotFolder_ = DefaultScreenshotFolder(home ? home : "", config ? config : "");
        }
        screenshotFolderKnown_ = true;
    }
    const fs::path& folder = screenshotFolder_;
    if (folder.empty()) {
        error = "no folder for screenshots: HOME is not set; give one with --screenshot-dir";
        return false;
    }
    // The default folder is made the first time it is needed; one the user named must be there.
    std::error_code ec;
    if (!request_.screenshotDir && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) {
            error = "cannot make the screenshot folder " + ShownPath(folder.string()) + " (" +
                    ec.message() + ")";
            return false;
        }
    }
    const std::vector<uint8_t> png =
        EncodeMonitorPng(pc_.Vga().MonitorPicture(), request_.screenshotFormat);
    // The next free number, looked for among a bounded few: a folder where every name seems
    // taken (or none can be looked at) is an error, not a search for ever.
    for (int tries = 0;; ++tries) {
        if (tries == kMostScreenshotTries) {
            error = "cannot find a free name for a screenshot in " + ShownPath(folder.string());
            return false;
        }
        char name[32];
        std::snprintf(name, sizeof name, "titleshow-%04d.png", ++screenshots_);
        written = folder == "." ? fs::path(name) : folder / name;
        // Any entry of that name is taken, a link to nowhere too.
        if (fs::exists(fs::symlink_status(written, ec))) continue;
        OutputFile out;
        if (!out.Open(written, error)) return false;
        out.Write(png);
        if (!out.Finish(error)) return false;
        // A file of that name made meanwhile is kept: the picture takes the next number.
        if (out.Commit(error, false)) return true;
        if (fs::exists(fs::symlink_status(written, ec))) continue;
        return false;
    }
}

void Captures::Finish(std::vector<std::string>& errors) {
    // Pictures asked for after the run ended show the screen as the program left it.
    for (size_t i = 0; i < request_.pngAt.size(); ++i) {
        if (pngWritten_[i]) continue;
        std::fprintf(stderr,
                     "titleshow: the run ended at %s s, before %s s; %s shows the final "
                     "screen\n",
                     SecondsText(pc_.Seconds()).c_str(), SecondsText(request_.pngAt[i].at).c_str(),
                     ShownPath(request_.pngAt[i].file.string()).c_str());
        pngFiles_[i].Write(EncodeMonitorPng(pc_.Vga().MonitorPicture(), request_.pngAtFormat));
        pngWritten_[i] = true;
    }
    const size_t before = errors.size();
    errors.insert(errors.end(), pngErrors_.begin(), pngErrors_.end());
    pngErrors_.clear();
    if (vgm_) vgmFile_.Write(vgm_->Bytes(pc_.Now()));
    if (dro_) {
        const std::vector<uint8_t> bytes = dro_->Bytes(pc_.Now());
        if (bytes.empty())
            errors.push_back(ShownPath(request_.dro->string()) +
                             ": the run wrote more registers than a DRO file can name");
        droFile_.Write(bytes);
    }

    // Every file is finished before any is put in place: one that fails keeps all the others
    // from replacing what is there. A stream whose reader went away, or that was given up,
    // ended the run as a signal does: the others are finished as usual.
    bool filesFailed = errors.size() > before;
    std::string e;
    const auto finish = [&](auto& output, const auto& lost) {
        if (output.Finish(e)) return;
        errors.push_back(e);
        if (!lost.Lost()) filesFailed = true;
    };
    if (wav_) finish(*wav_, wav_->Output());
    for (auto& f : pngFiles_) finish(f, f);
    if (vgm_) finish(vgmFile_, vgmFile_);
    if (dro_) finish(droFile_, droFile_);
    if (video_) finish(*video_, *video_);
    if (filesFailed) {
        Discard();
        return;
    }
    // Each file takes its name with the one it replaces kept aside, until every one has: a
    // failure puts every one put in place so far back the way it was.
    std::vector<OutputFile*> files;
    if (wav_) files.push_back(&wav_->Output());
    for (auto& f : pngFiles_) files.push_back(&f);
    if (vgm_) files.push_back(&vgmFile_);
    if (dro_) files.push_back(&droFile_);
    if (video_) files.push_back(&video_->Output());
    committing_ = true;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!files[i]->IsReplacement() || files[i]->Replace(e)) continue;
        errors.push_back(e);
        while (i > 0) files[--i]->Restore();
        Discard();
        committing_ = false;
        return;
    }
    for (OutputFile* f : files) f->Settle();
    committing_ = false;
}

void Captures::Discard() {
    if (wav_) wav_->Discard();
    wavFile_.Discard();
    for (auto& f : pngFiles_) f.Discard();
    vgmFile_.Discard();
    droFile_.Discard();
    if (video_) video_->Discard();
}

std::vector<TemporaryFile> Captures::Temporaries() const {
    std::vector<TemporaryFile> files;
    const auto add = [&](const OutputFile& f) {
        if (const TemporaryFile t = f.Temporary(); !t.name.empty()) files.push_back(t);
    };
    if (wav_) add(wav_->Output());
    add(wavFile_);
    for (const auto& f : pngFiles_) add(f);
    add(vgmFile_);
    add(droFile_);
    if (video_) add(video_->Output());
    return files;
}

bool Captures::Failed() const {
    std::vector<const OutputFile*> files = {&wavFile_, &vgmFile_, &droFile_};
    if (wav_) files.push_back(&wav_->Output());
    for (const auto& f : pngFiles_) files.push_back(&f);
    for (const OutputFile* f : files)
        if (!f->Lost() && !f->Error().empty()) return true;
    return !pngErrors_.empty() || (video_ && video_->Failed());
}

std::string Captures::Lost() const {
    std::vector<const OutputFile*> files = {&wavFile_, &vgmFile_, &droFile_};
    if (wav_) files.push_back(&wav_->Output());
    for (const auto& f : pngFiles_) files.push_back(&f);
    for (const OutputFile* f : files)
        if (f->Lost()) return f->Error();
    return {};
}

}  // namespace ts
