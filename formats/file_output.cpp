// The files a run writes, whole or absent.
#include "formats/file_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "formats/messages.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// The temporary file's name: hidden, beside the output, made unique by the process number and
// a count; the output's own name is shortened so that the temporary's fits where it does.
fs::path TemporaryName(const fs::path& target, int attempt) {
    // For song.wav, process 4321 and attempt 0 this gives .song.wav.4321-0.part. Staying in the
    // target's own directory also keeps the later rename within one file system, which rename
    // requires.
    std::string name = target.filename().string().substr(0, 160);
    return target.parent_path() / ("." + name + "." + std::to_string(::getpid()) + "-" +
                                   std::to_string(attempt) + ".part");
}

}  // namespace

OutputFile::~OutputFile() {
    Discard();
}

// The members already hold their defaults here, so the Discard inside the assignment finds no
// descriptor and no temporary file.
OutputFile::OutputFile(OutputFile&& other) noexcept {
    *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        // Whatever this object was still writing is dropped first; once its descriptor and
        // temporary name are overwritten, nothing could close or remove them.
        Discard();
        path_ = std::move(other.path_);
        target_ = std::move(other.target_);
        temporary_ = std::move(other.temporary_);
        // Leaving -1 behind keeps the source's destructor from closing a descriptor that now
        // belongs here.
        fd_ = std::exchange(other.fd_, -1);
        stream_ = other.stream_;
        finished_ = other.finished_;
        error_ = other.error_;
        // A moved-from path has no guaranteed value; cleared, it cannot lead the source's Discard
        // to unlink the file just handed over.
        other.temporary_.clear();
    }
    return *this;
}

std::string OutputFile::Problem(int error) const {
    return "cannot write " + ShownPath(path_.string()) + ": " + std::strerror(error);
}

bool OutputFile::Open(const fs::path& path, std::string& error) {
    Discard();
    path_ = path;
    stream_ = false;
    finished_ = false;
    error_ = 0;
    if (path.empty()) {
        error = "an output needs a file name";
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = Problem(EISDIR);
            return false;
        }
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            // Without O_NONBLOCK a FIFO nobody reads would hold the run here for ever.
            fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) {
                const int e = errno;
                error = e == ENXIO ? "cannot write " + ShownPath(path.string()) +
                                         ": nothing is reading from it"
                                   : Problem(e);
                return false;
            }
            // Non-blocking mode was wanted for the open alone. Left on, a write to a full pipe
            // would fail with EAGAIN instead of waiting for the reader.
            const int flags = ::fcntl(fd_, F_GETFL);
            if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
            stream_ = true;
            return true;
        }
        if (!S_ISREG(st.st_mode)) {
            error = "cannot write " + ShownPath(path.string()) +
                    ": it is not a regular file, a pipe or a character device";
            return false;
        }
        // A file the user may not write stays as it is, as it would for any other program.
        if (::access(path.c_str(), W_OK) != 0) {
            error = Problem(errno);
            return false;
        }
        std::error_code ec;
        // With links resolved, the rename replaces the file a link points to and leaves the link
        // itself in place.
        target_ = fs::canonical(path, ec);
        if (ec) {
            error = Problem(ec.value());
            return false;
        }
    } else if (errno == ENOENT) {
        // A missing directory also ends up here; creating the temporary file then fails with
        // ENOENT and reports it.
        target_ = path;
    } else {
        error = Problem(errno);
        return false;
    }
    // A path ending in a slash, such as new/, has no file name to rename onto.
    if (target_.filename().empty()) {
        error = Problem(EISDIR);
        return false;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path candidate = TemporaryName(target_, attempt);
        // O_EXCL refuses a name that is already taken, so another run's temporary file is never
        // opened. The umask trims 0666, and a new output keeps that mode.
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            temporary_ = candidate;
            break;
        }
        // Only a name clash is worth another number; a full disk or a forbidden directory would
        // fail the same way each time.
        if (errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error = Problem(errno);
        return false;
    }
    // The replacement keeps the permissions of the file it replaces.
    if (::stat(target_.c_str(), &st) == 0) ::fchmod(fd_, st.st_mode & 07777);
    return true;
}

void OutputFile::Fail(int error) {
    // The first failure is the cause worth reporting, so later ones do not replace it.
    if (!error_) error_ = error;
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
    if (fd_ < 0 || error_) return;
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            return;
        }
        // write may take fewer bytes than asked: if it takes 4096 of 10000, the loop goes on with
        // the remaining 5904.
        bytes = bytes.subspan(size_t(n));
    }
}

void OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (fd_ < 0 || error_) return;
    if (stream_) {
        Fail(ESPIPE);
        return;
    }
    while (!bytes.empty()) {
        // pwrite leaves the descriptor's own position alone, so a Write after this still appends
        // where the last one stopped.
        const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), off_t(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail(errno);
            return;
        }
        bytes = bytes.subspan(size_t(n));
        offset += uint64_t(n);
    }
}

bool OutputFile::Finish(std::string& error) {
    if (fd_ >= 0) {
        // An interrupted close is neither counted as a failure nor tried again: on Linux the
        // number is already released, and could by then belong to another file.
        if (::close(fd_) != 0 && errno != EINTR) Fail(errno);
        fd_ = -1;
    }
    finished_ = true;
    if (error_) {
        error = Problem(error_);
        return false;
    }
    return true;
}

bool OutputFile::Commit(std::string& error, bool replace) {
    // A caller may skip Finish; it runs here, and a write error kept until now stops the rename.
    if (!finished_ && !Finish(error)) return false;
    // A stream has no temporary file, so there is nothing to move and only its kept error decides.
    if (temporary_.empty()) return error_ == 0;
    int result = 0;
    if (replace) {
        result = std::rename(temporary_.c_str(), target_.c_str());
    } else {
#if defined(RENAME_NOREPLACE)
        result =
            ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
#else
        // Without renameat2 (the web page, whose files are in its own memory and written by
        // nothing else): the same refusal, looked for first.
        struct stat st {};
        // lstat does not follow links, so even a link that leads nowhere counts as a name in use.
        if (::lstat(target_.c_str(), &st) == 0) {
            errno = EEXIST;
            result = -1;
        } else {
            result = std::rename(temporary_.c_str(), target_.c_str());
        }
#endif
    }
    if (result != 0) {
        // The message is made before Discard, whose close and unlink may change errno.
        error = Problem(errno);
        Discard();
        return false;
    }
    // The name now belongs to no temporary file, and forgetting it keeps the destructor from
    // trying to unlink it.
    temporary_.clear();
    return true;
}

// Resetting both members makes a second call harmless, which Open, the move assignment and the
// destructor rely on.
void OutputFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool PlaceOf(const fs::path& path, OutputPlace& place) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // Device and inode identify an existing file by themselves; the empty name lets two hard
        // links compare equal.
        place = {st.st_dev, st.st_ino, ""};
        return true;
    }
    // A bare name such as out.wav has an empty parent, which stat would reject, so the current
    // directory stands in.
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    if (::stat(parent.c_str(), &st) != 0) return false;
    place = {st.st_dev, st.st_ino, path.filename().string()};
    return true;
}

bool IsNullDevice(const fs::path& path) {
    struct stat a {
    }, b{};
    // The device number is compared rather than the path, so a link to the null device, or another
    // node for it, counts too.
    return ::stat(path.c_str(), &a) == 0 && ::stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) &&
           a.st_rdev == b.st_rdev;
}

bool WriteWholeFile(const fs::path& file, std::span<const uint8_t> bytes, std::string& error) {
    OutputFile out;
    if (!out.Open(file, error)) return false;
    out.Write(bytes);
    return out.Finish(error) && out.Commit(error);
}

bool WriteStandardOutput(std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    // Buffered text may meet a full disk or a closed pipe only when flushed, so fwrite's count
    // alone does not prove success.
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed && !std::ferror(stdout)) return true;
    const int e = errno;
    std::fprintf(stderr, "titleshow: cannot write to standard output: %s\n", std::strerror(e));
    return false;
}

void OpenMissingStandardStreams() {
    // Going upwards matters: with 0 and 2 closed, 0 is filled first, and the next open then yields
    // 2.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one, the ones below being open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace ts
