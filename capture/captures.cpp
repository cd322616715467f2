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

Captures::Captures(Pc& pc, CaptureRequest request, FrameMaker& frames)
    : request_(std::move(request)),
      showDir_(pc.Dos().Directory()),
      outputs_(CaptureOutputsFor(pc, request_, frames)) {
    if (std::any_of(outputs_.begin(), outputs_.end(),
                    [](const auto& o) { return o->WantsIndexed(); }))
        frames.KeepIndexed();
}

Captures::~Captures() = default;

bool Captures::WantsSound() const {
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [](const auto& o) { return o->WantsSound(); });
}

bool Captures::Open(std::string& error, const AudioMix* mix) {
    // Every name is looked at before any file is made ready, so a refused run leaves nothing.
    std::vector<std::optional<OutputPlace>> places;
    for (size_t i = 0; i < outputs_.size(); ++i) {
        const CaptureOutput& o = *outputs_[i];
        const std::string option(o.Option());
        if (o.Path().empty()) {
            error = option + " needs a file name";
            return false;
        }
        if (NamesShowBank(o.Path(), showDir_)) {
            error = option + " names " + ShownPath(o.Path().string()) +
                    ", the bank the show reads; give the output another name";
            return false;
        }
        OutputPlace place;
        places.push_back(PlaceOf(o.Path(), place) && !IsNullDevice(o.Path())
                             ? std::optional<OutputPlace>(place)
                             : std::nullopt);
        for (size_t j = 0; j < i; ++j) {
            if (!places.back() || places[j] != places.back()) continue;
            const CaptureOutput& other = *outputs_[j];
            error = other.Path() == o.Path()
                        ? std::string(other.Option()) + " and " + option + " both write " +
                              ShownPath(o.Path().string())
                        : std::string(other.Option()) + " " + ShownPath(other.Path().string()) +
                              " and " + option + " " + ShownPath(o.Path().string()) +
                              " are one file";
            error += "; each output needs a file of its own";
            return false;
        }
    }

    for (const auto& o : outputs_)
        if (!o->Open(error, mix)) return Discard(), false;
    for (const auto& o : outputs_) o->SetKeepWaiting(&keepWaiting_);
    for (const auto& o : outputs_) o->Start();
    return true;
}

void Captures::StartWav(uint32_t rate, int channels, std::optional<uint64_t> mostFrames) {
    for (const auto& o : outputs_) o->StartSound(rate, channels, mostFrames);
}

bool Captures::WantsFrames() const {
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [](const auto& o) { return o->WantsFrames(); });
}

void Captures::Retrace(const Frame* frame, std::span<const int16_t> sound) {
    for (const auto& o : outputs_) o->Retrace(frame, sound);
}

void Captures::TakeLastSound(std::span<const int16_t> untilEnd, std::span<const int16_t> after) {
    for (const auto& o : outputs_) o->TakeLastSound(untilEnd, after);
}

const fs::path& Captures::CaptureFolder() {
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
    return screenshotFolder_;
}

bool Captures::Screenshot(const Picture& picture, std::filesystem::path& written,
                          std::string& error) {
    const fs::path& folder = CaptureFolder();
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
    const std::vector<uint8_t> png = EncodeMonitorPng(picture, request_.screenshotFormat);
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

void Captures::Finish(std::vector<std::string>& errors, std::vector<std::string>& notices) {
    // What waited for the end is written first: the pictures whose time never came, the chip
    // logs. Anything that keeps a file from being whole fails the files.
    const size_t before = errors.size();
    for (const auto& o : outputs_) o->End(errors, notices);

    // Every file is finished before any is put in place: one that fails keeps all the others
    // from replacing what is there. A stream whose reader went away, or that was given up,
    // ended the run as a signal does: the others are finished as usual.
    bool filesFailed = errors.size() > before;
    std::vector<OutputFile*> files;
    for (const auto& o : outputs_) {
        if (!o->Written()) continue;
        files.push_back(&o->File());
        if (std::string e; !o->Finish(e)) {
            errors.push_back(e);
            if (!o->Lost()) filesFailed = true;
        }
    }
    if (filesFailed) {
        Discard();
        return;
    }
    // Each file takes its name with the one it replaces kept aside, until every one has: a
    // failure puts every one put in place so far back the way it was.
    committing_ = true;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string e;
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
    for (const auto& o : outputs_) o->Discard();
}

std::vector<TemporaryFile> Captures::Temporaries() const {
    std::vector<TemporaryFile> files;
    for (const auto& o : outputs_)
        for (const TemporaryFile& t : o->Temporaries()) files.push_back(t);
    return files;
}

bool Captures::Failed() const {
    return std::any_of(outputs_.begin(), outputs_.end(), [](const auto& o) { return o->Failed(); });
}

std::string Captures::Lost() const {
    for (const auto& o : outputs_)
        if (std::string reason = o->LostReason(); !reason.empty()) return reason;
    return {};
}

}  // namespace ts
