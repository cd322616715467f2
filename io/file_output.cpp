// The files a run writes, whole or absent.
#include "io/file_output.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#if __has_include(<sys/random.h>)
#include <sys/random.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "io/messages.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// A stream given up on while its reader took nothing (see KeepWaiting).
constexpr int kGivenUp = ECANCELED;

// Letters no one can guess, for a temporary name in a folder others may write in: a name
// anyone could work out beforehand could be taken first, and the run refused.
std::string RandomTag() {
    uint8_t bytes[12] = {};
    bool drawn = false;
#if __has_include(<sys/random.h>)
    drawn = ::getentropy(bytes, sizeof bytes) == 0;
#endif
    if (!drawn) {
        // No source of chance: the time to the nanosecond and the process, which nobody else
        // knows to the nanosecond beforehand.
        std::timespec now{};
        std::timespec_get(&now, TIME_UTC);
        const uint64_t a = uint64_t(now.tv_nsec) ^ uint64_t(now.tv_sec) << 30;
        const uint64_t b = uint64_t(::getpid()) * 0x9E3779B97F4A7C15ull ^ a;
        std::memcpy(bytes, &a, 8);
        std::memcpy(bytes + 8, &b, 4);
    }
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string tag;
    for (const uint8_t b : bytes) {
        tag += kDigits[b & 31];
        tag += kDigits[b >> 5];
    }
    return tag;
}

// A hidden name beside the output's, made unguessable by a random tag. Only the name is ever
// used, relative to the held folder, so the folder's path may be as long as the system allows;
// the output's own name is shortened so that this one stays within a name's limit of 255 bytes.
std::string HiddenName(const std::string& name) {
    // Appended piece by piece: GCC 12 warns of an overlap that cannot happen (-Wrestrict, a
    // known false positive) in "." + a string.
    std::string hidden = ".";
    hidden += name.substr(0, 160);
    hidden += '.';
    hidden += RandomTag();
    hidden += ".part";
    return hidden;
}

bool AllDigits(std::string_view text) {
    return !text.empty() && text.size() <= 9 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The character device that discards everything.
bool Discards(const struct stat& st) {
    struct stat null {};
    return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && null.st_rdev == st.st_rdev;
}

// The side of a pseudo-terminal that a terminal program holds: opening its name again would
// make a new terminal, not reach this one.
bool IsTerminalMaster(const struct stat& st) {
    return S_ISCHR(st.st_mode) &&
           ((major(st.st_rdev) == 5 && minor(st.st_rdev) == 2) || major(st.st_rdev) == 2);
}

// The lines of a small file of /proc, read with plain calls (no C++ streams, which would bring
// their library into the web page). None when it cannot be read.
std::vector<std::string> ProcLines(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buffer[4096];
    for (ssize_t n; text.size() < (1 << 16) &&
                    ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR));)
        if (n > 0) text.append(buffer, size_t(n));
    ::close(fd);
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The thread group a process or thread number belongs to, from /proc; -1 when unknown.
pid_t ThreadGroupOf(const std::string& number) {
    for (const std::string& line : ProcLines("/proc/" + number + "/status"))
        if (line.rfind("Tgid:", 0) == 0) return pid_t(std::atol(line.c_str() + 5));
    return -1;
}

// "/proc/P/fd/N", "/proc/P/task/T/fd/N", with P "self", "thread-self" or a number, as words.
std::optional<NamedDescriptor> ProcDescriptor(const std::string& name) {
    std::vector<std::string_view> parts;
    for (size_t start = 1; start <= name.size();) {
        const size_t end = std::min(name.find('/', start), name.size());
        parts.push_back(std::string_view(name).substr(start, end - start));
        start = end + 1;
    }
    if (parts.size() < 4 || parts[0] != "proc" || !AllDigits(parts.back())) return std::nullopt;
    const std::string_view who = parts[1];
    const bool direct = parts.size() == 4 && parts[2] == "fd";
    const bool task =
        parts.size() == 6 && parts[2] == "task" && AllDigits(parts[3]) && parts[4] == "fd";
    if (!direct && !task) return std::nullopt;
    const int fd = std::stoi(std::string(parts.back()));
    if (who == "self" || who == "thread-self") return NamedDescriptor{0, fd};
    if (!AllDigits(who)) return std::nullopt;
    // A thread's number names the descriptors of its whole process, ours or another's.
    const std::string number(task ? parts[3] : who);
    const pid_t group = ThreadGroupOf(number);
    if (group == ::getpid()) return NamedDescriptor{0, fd};
    return NamedDescriptor{group > 0 ? group : pid_t(std::stol(std::string(who))), fd};
}

#if defined(RENAME_EXCHANGE)
int Rename2(int folder, const std::string& from, const std::string& to, unsigned flags) {
    return ::renameat2(folder, from.c_str(), folder, to.c_str(), flags);
}
#endif

}  // namespace

std::optional<NamedDescriptor> NamedDescriptorOf(const fs::path& path) {
    const std::string name = path.lexically_normal().string();
    if (name == "/dev/stdin") return NamedDescriptor{0, 0};
    if (name == "/dev/stdout") return NamedDescriptor{0, 1};
    if (name == "/dev/stderr") return NamedDescriptor{0, 2};
    if (name.rfind("/dev/fd/", 0) == 0) {
        const std::string_view number = std::string_view(name).substr(8);
        if (AllDigits(number)) return NamedDescriptor{0, std::stoi(std::string(number))};
        return std::nullopt;
    }
    if (auto named = ProcDescriptor(name)) return named;
    // Reached through another name for a descriptors' folder (a link to /proc/self/fd, say):
    // the folder as the system resolves it.
    const std::string last = path.filename().string();
    if (!AllDigits(last)) return std::nullopt;
    const fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    char resolved[PATH_MAX];
    if (!::realpath(parent.c_str(), resolved)) return std::nullopt;
    const std::string folder = resolved;
    if (folder.rfind("/proc/", 0) != 0) return std::nullopt;
    return ProcDescriptor(folder + "/" + last);
}

int DescriptorNamed(const fs::path& path) {
    const auto named = NamedDescriptorOf(path);
    return named && named->process == 0 ? named->fd : -1;
}

fs::path FollowLinks(const fs::path& path) {
    fs::path p = path;
    // As many links as the system itself follows; a longer chain fails where it is opened.
    for (int hops = 0; hops < 40; ++hops) {
        if (NamedDescriptorOf(p)) return p;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(p.c_str(), target, sizeof target);
        if (n <= 0 || size_t(n) >= sizeof target) return p;
        const fs::path next(std::string(target, size_t(n)));
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

OutputFile::~OutputFile() {
    Discard();
}

OutputFile::OutputFile(OutputFile&& other) noexcept {
    *this = std::move(other);
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        Discard();
        path_ = std::move(other.path_);
        kind_ = std::exchange(other.kind_, Kind::kNone);
        folder_ = std::exchange(other.folder_, -1);
        name_ = std::move(other.name_);
        temporary_ = std::exchange(other.temporary_, {});
        unnamed_ = std::exchange(other.unnamed_, false);
        aside_ = std::exchange(other.aside_, {});
        replaced_ = std::exchange(other.replaced_, Replaced::kNo);
        fd_ = std::exchange(other.fd_, -1);
        blocking_ = other.blocking_;
        terminal_ = other.terminal_;
        socket_ = other.socket_;
        size_ = other.size_;
        base_ = other.base_;
        finished_ = other.finished_;
        lost_ = other.lost_;
        error_ = other.error_;
        idleChecks_ = other.idleChecks_;
        keepWaiting_ = other.keepWaiting_;
        committing_ = other.committing_;
    }
    return *this;
}

std::string OutputFile::Problem(int error) const {
    const std::string shown = ShownPath(path_.string());
    if (error == kGivenUp)
        return "stopped writing " + shown + ": its reader took nothing for " +
               std::to_string(kGiveUpMs / 1000) + " s after the run was asked to end";
    if (error == EPIPE) return "cannot write " + shown + ": nothing reads from it any more";
    return "cannot write " + shown + ": " + std::strerror(error);
}

void OutputFile::CloseFolder() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
}

bool OutputFile::Open(const fs::path& path, std::string& error) {
    Discard();
    path_ = path;
    kind_ = Kind::kNone;
    name_.clear();
    blocking_ = false;
    terminal_ = false;
    socket_ = false;
    size_ = 0;
    base_ = 0;
    finished_ = false;
    lost_ = false;
    error_ = 0;
    idleChecks_ = 0;
    if (path.empty()) {
        error = "an output needs a file name";
        return false;
    }
    const fs::path target = FollowLinks(path);
    if (const auto named = NamedDescriptorOf(target)) {
        return named->process == 0 ? OpenDescriptor(named->fd, error)
                                   : OpenOthersDescriptor(*named, error);
    }

    name_ = target.filename().string();
    if (name_.empty() && !path.string().empty() && path.string().back() == '/') {
        error = "cannot write " + ShownPath(path.string()) +
                ": a name that ends in / names a folder, not a file";
        return false;
    }
    if (name_.empty() || name_ == "." || name_ == "..") {
        error = Problem(EISDIR);
        return false;
    }
    // The folder is held from here on: the output lands in it even if it is moved or its name
    // is made to lead elsewhere while the run goes on.
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    folder_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#if defined(O_PATH)
    // A folder one may write in but not list is still a folder to write in (but not to flush).
    if (folder_ < 0 && errno == EACCES)
        folder_ = ::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    if (folder_ < 0) {
        error = Problem(errno);
        return false;
    }
    struct stat st {};
    bool exists = false;
    if (::fstatat(folder_, name_.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode)) {
            error = Problem(EISDIR);
            return Discard(), false;
        }
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
            // Without O_NONBLOCK a FIFO nobody reads would hold the run here for ever; the
            // stream stays non-blocking, its own open of the FIFO or device.
            fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
            const int e = errno;
            CloseFolder();
            if (fd_ < 0) {
                if (e == ENXIO && S_ISFIFO(st.st_mode)) {
                    error =
                        "cannot write " + ShownPath(path.string()) + ": nothing is reading from it";
                } else if (e == ENXIO && S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 &&
                           minor(st.st_rdev) == 0) {
                    error = "cannot write " + ShownPath(path.string()) +
                            ": the program has no terminal";
                } else {
                    error = Problem(e);
                }
                return false;
            }
            kind_ = Kind::kStream;
            return true;
        }
        if (!S_ISREG(st.st_mode)) {
            error = "cannot write " + ShownPath(path.string()) +
                    ": it is not a regular file, a pipe or a character device";
            return Discard(), false;
        }
        // A file the user may not write stays as it is, as it would for any other program.
        if (::faccessat(folder_, name_.c_str(), W_OK, 0) != 0) {
            error = Problem(errno);
            return Discard(), false;
        }
        exists = true;
    } else if (errno != ENOENT) {
        error = Problem(errno);
        return Discard(), false;
    }
    // Open for reading too: a writer may move what it wrote, or check it.
#if defined(O_TMPFILE)
    // A file with no name until it is put in place: nothing is left behind whatever ends the
    // run, SIGKILL and a crash included. Where the file system has no such files, a hidden
    // name beside the output's.
    fd_ = ::openat(folder_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    unnamed_ = fd_ >= 0;
#endif
    for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
        const std::string candidate = HiddenName(name_);
        fd_ = ::openat(folder_, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC,
                       0666);
        if (fd_ >= 0) {
            temporary_ = candidate;
            break;
        }
        if (errno != EEXIST) break;
    }
    if (fd_ < 0) {
        error = Problem(errno);
        return Discard(), false;
    }
    kind_ = Kind::kFile;
    if (exists) {
        // The replacement belongs to whom the file it replaces belongs: its owner (where the
        // program may give a file away, as root may), its group (where the user is in it) and
        // its permissions. The owner first, as a change of owner clears the set-id bits.
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd_, uid_t(-1), st.st_gid);
        ::fchmod(fd_, st.st_mode & 07777);
    }
    return true;
}

bool OutputFile::OpenDescriptor(int number, std::string& error) {
    const std::string shown = ShownPath(path_.string());
    if (!DescriptorGiven(number)) {
        static constexpr const char* kStandard[] = {"standard input", "standard output",
                                                    "standard error"};
        error = "cannot write " + shown + ": " +
                (number <= 2 ? std::string(kStandard[number])
                             : "descriptor " + std::to_string(number)) +
                " is closed";
        return false;
    }
    const int flags = ::fcntl(number, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
        error = "cannot write " + shown + ": it is open for reading only";
        return false;
    }
    struct stat st {};
    if (::fstat(number, &st) != 0) {
        error = Problem(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = Problem(EISDIR);
        return false;
    }
    // The program's messages go to standard error: an output there would have them inside it.
    struct stat err {};
    if (number == STDERR_FILENO ||
        (!Discards(st) && ::fstat(STDERR_FILENO, &err) == 0 && DescriptorGiven(STDERR_FILENO) &&
         err.st_dev == st.st_dev && err.st_ino == st.st_ino)) {
        error = "cannot write " + shown +
                (number == STDERR_FILENO ? ": it is standard error"
                                         : ": it is the file standard error writes to") +
                ", where the program's messages go; give the output another place";
        return false;
    }
    // A file the shell opened to be written from where it stands (`>`) is written there, its
    // header filled in at the end; one opened to append (`>>`) only grows, so it is a stream,
    // as a pipe, a socket or a terminal is. Either way the file stays the one the shell opened.
    const bool regular = S_ISREG(st.st_mode);
    const bool terminal = S_ISCHR(st.st_mode) && ::isatty(number) == 1 && !IsTerminalMaster(st);
    if (S_ISFIFO(st.st_mode) || terminal) {
        // A pipe, FIFO or terminal opened again, as a description of the program's own, so that
        // it may be non-blocking (one shared with the shell is not the program's to change):
        // no write then waits where a signal cannot end the wait.
        const std::string again = "/proc/self/fd/" + std::to_string(number);
        fd_ = ::open(again.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd_ >= 0) {
            kind_ = Kind::kStream;
            return true;
        }
    }
    fd_ = ::fcntl(number, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) {
        error = Problem(errno);
        return Discard(), false;
    }
    const off_t at = regular && !(flags & O_APPEND) ? ::lseek(fd_, 0, SEEK_CUR) : -1;
    if (at >= 0) {
        kind_ = Kind::kInPlace;
        base_ = uint64_t(at);
    } else {
        kind_ = Kind::kStream;
        // Shared with the process that gave it: its mode is not this program's to change. A
        // socket takes writes that do not wait, one at a time; anything else is waited on
        // with poll and given no more than it has room for.
        socket_ = S_ISSOCK(st.st_mode);
        blocking_ = !socket_ && !regular && flags >= 0 && !(flags & O_NONBLOCK);
        terminal_ = terminal;
    }
    return true;
}

bool OutputFile::OpenOthersDescriptor(const NamedDescriptor& named, std::string& error) {
    // Another process's descriptor, by its name in /proc: the same file, pipe or terminal,
    // opened again; a file it appends to is appended to, one it writes from a place is
    // written from there. Never a file put in the place of the one it has open.
    const std::string proc =
        "/proc/" + std::to_string(named.process) + "/fd/" + std::to_string(named.fd);
    struct stat st {};
    if (::stat(proc.c_str(), &st) != 0) {
        error = "cannot write " + ShownPath(path_.string()) + ": descriptor " +
                std::to_string(named.fd) + " of process " + std::to_string(named.process) +
                (errno == ENOENT ? " is not open" : std::string(": ") + std::strerror(errno));
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = Problem(EISDIR);
        return false;
    }
    if (S_ISCHR(st.st_mode) && IsTerminalMaster(st)) {
        error = "cannot write " + ShownPath(path_.string()) +
                ": it is the controlling side of a terminal";
        return false;
    }
    // Its flags and place, as /proc tells them: "pos:\t123" and "flags:\t0102001" (octal).
    long long pos = 0;
    int flags = O_APPEND | O_WRONLY;
    for (const std::string& line : ProcLines("/proc/" + std::to_string(named.process) + "/fdinfo/" +
                                             std::to_string(named.fd))) {
        if (line.rfind("pos:", 0) == 0) pos = std::atoll(line.c_str() + 4);
        if (line.rfind("flags:", 0) == 0) flags = int(std::strtol(line.c_str() + 6, nullptr, 8));
    }
    if ((flags & O_ACCMODE) == O_RDONLY) {
        error = "cannot write " + ShownPath(path_.string()) + ": it is open for reading only";
        return false;
    }
    const bool regular = S_ISREG(st.st_mode);
    const bool append = regular && (flags & O_APPEND);
    fd_ = ::open(proc.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (append ? O_APPEND : 0) |
                                   (regular ? 0 : O_NONBLOCK));
    if (fd_ < 0) {
        error = errno == ENXIO && S_ISFIFO(st.st_mode)
                    ? "cannot write " + ShownPath(path_.string()) + ": nothing is reading from it"
                    : Problem(errno);
        return false;
    }
    if (regular && !append && ::lseek(fd_, off_t(pos), SEEK_SET) >= 0) {
        kind_ = Kind::kInPlace;
        base_ = uint64_t(pos);
    } else {
        kind_ = Kind::kStream;
    }
    return true;
}

void OutputFile::Fail(int error) {
    if (!error_) error_ = error;
}

bool OutputFile::WaitForRoom() {
    for (;;) {
        pollfd p = {fd_, POLLOUT, 0};
        const int ready = ::poll(&p, 1, kStallCheckMs);
        if (ready > 0) return true;  // room, or an error that the write then reports
        if (ready < 0 && errno != EINTR) {
            Fail(errno);
            return false;
        }
        // Once the run is being ended, a reader that has taken nothing at all for a while has
        // stopped; one that takes a little now and then is only slow, and is waited for.
        if (ready == 0 && keepWaiting_ && *keepWaiting_ && !(*keepWaiting_)() &&
            ++idleChecks_ >= kGiveUpMs / kStallCheckMs) {
            lost_ = true;
            Fail(kGivenUp);
            return false;
        }
    }
}

void OutputFile::Write(std::span<const uint8_t> bytes) {
    if (fd_ < 0 || error_) return;
    while (!bytes.empty()) {
        size_t chunk = bytes.size();
        if (kind_ == Kind::kStream && blocking_) {
            // A blocking stream takes, once poll says it has room, a write of up to PIPE_BUF
            // without waiting (a terminal, one byte): the run never sleeps in write() where no
            // signal can reach it.
            if (!WaitForRoom()) return;
            chunk = std::min<size_t>(chunk, terminal_ ? 1 : PIPE_BUF);
        }
        const ssize_t n = socket_ ? ::send(fd_, bytes.data(), chunk, MSG_DONTWAIT | MSG_NOSIGNAL)
                                  : ::write(fd_, bytes.data(), chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                if (!WaitForRoom()) return;
                continue;
            }
            if (errno == EPIPE) lost_ = true;
            Fail(errno);
            return;
        }
        if (n > 0) idleChecks_ = 0;
        bytes = bytes.subspan(size_t(n));
        size_ += uint64_t(n);
    }
}

void OutputFile::WriteAt(uint64_t offset, std::span<const uint8_t> bytes) {
    if (fd_ < 0 || error_) return;
    if (kind_ == Kind::kStream) {
        Fail(ESPIPE);
        return;
    }
    offset += base_;
    while (!bytes.empty()) {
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

void OutputFile::WriteZeros(uint64_t count) {
    if (fd_ < 0 || error_ || count == 0) return;
    if (kind_ == Kind::kFile) {
        const uint64_t end = size_ + count;
        if (::ftruncate(fd_, off_t(end)) != 0 || ::lseek(fd_, off_t(end), SEEK_SET) < 0) {
            Fail(errno);
            return;
        }
        size_ = end;
        return;
    }
    const std::vector<uint8_t> zeros(size_t(std::min<uint64_t>(count, 1 << 16)), 0);
    while (count > 0 && !error_) {
        const size_t n = size_t(std::min<uint64_t>(count, zeros.size()));
        Write(std::span(zeros).first(n));
        count -= n;
    }
}

void OutputFile::MoveUp(uint64_t offset, uint64_t by) {
    if (fd_ < 0 || error_) return;
    if (kind_ == Kind::kStream) {
        Fail(ESPIPE);
        return;
    }
    // From the end backwards, so that no byte is overwritten before it is moved.
    std::vector<uint8_t> block(size_t(1) << 22);
    uint64_t end = size_;
    while (end > offset) {
        const uint64_t start =
            std::max<uint64_t>(offset, end - std::min<uint64_t>(end, block.size()));
        const size_t n = size_t(end - start);
        if (::pread(fd_, block.data(), n, off_t(base_ + start)) != ssize_t(n)) {
            Fail(errno ? errno : EIO);
            return;
        }
        WriteAt(start + by, std::span(block).first(n));
        if (error_) return;
        end = start;
    }
    size_ += by;
    if (::lseek(fd_, off_t(base_ + size_), SEEK_SET) < 0) Fail(errno);
}

bool OutputFile::Finish(std::string& error) {
    if (fd_ >= 0) {
        // On the disk before it takes the name: a crash then leaves the old file or the new
        // one whole, never a name on a file still in the cache.
        if (kind_ == Kind::kFile && !error_ && ::fsync(fd_) != 0) Fail(errno);
        // A file with no name stays open until it is given one.
        if (!unnamed_ || error_) {
            if (::close(fd_) != 0 && errno != EINTR) Fail(errno);
            fd_ = -1;
            unnamed_ = false;
        }
    }
    finished_ = true;
    if (error_) {
        error = Problem(error_);
        return false;
    }
    return true;
}

bool OutputFile::GiveName(std::string& error) {
    if (!unnamed_) return true;
    int e = EEXIST;
    for (int attempt = 0; attempt < 100 && e == EEXIST; ++attempt) {
        const std::string candidate = HiddenName(name_);
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        int linked =
            ::linkat(AT_FDCWD, self.c_str(), folder_, candidate.c_str(), AT_SYMLINK_FOLLOW);
#if defined(AT_EMPTY_PATH)
        // Without /proc, by the descriptor itself, which needs a privilege.
        if (linked != 0 && errno == ENOENT)
            linked = ::linkat(fd_, "", folder_, candidate.c_str(), AT_EMPTY_PATH);
#endif
        e = linked == 0 ? 0 : errno;
        if (linked == 0) temporary_ = candidate;
    }
    if (::close(fd_) != 0 && errno != EINTR && e == 0) e = errno;
    fd_ = -1;
    unnamed_ = false;
    if (e == 0) return true;
    error = Problem(e);
    Discard();
    return false;
}

bool OutputFile::Replace(std::string& error) {
    if (!finished_ && !Finish(error)) return false;
    if (kind_ != Kind::kFile) return error_ == 0;
    if (!GiveName(error)) return false;
    if (temporary_.empty()) return true;
    struct stat st {};
    // A folder made where the file was, during the run, is not the file's to replace.
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        error = Problem(EISDIR);
        Discard();
        return false;
    }
#if defined(RENAME_EXCHANGE)
    // The two names trade files in one step: readers see the old file or the new, and the old
    // one waits under the temporary's name.
    if (Rename2(folder_, temporary_, name_, RENAME_EXCHANGE) == 0) {
        if (::fstatat(folder_, temporary_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
            Rename2(folder_, temporary_, name_, RENAME_EXCHANGE);
            error = Problem(EISDIR);
            Discard();
            return false;
        }
        aside_ = std::exchange(temporary_, {});
        replaced_ = Replaced::kSwapped;
        return true;
    }
    if (errno == ENOENT) {
        if (Rename2(folder_, temporary_, name_, RENAME_NOREPLACE) == 0) {
            temporary_.clear();
            replaced_ = Replaced::kNew;
            return true;
        }
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        error = Problem(errno);
        Discard();
        return false;
    }
#endif
    // Without an exchange (an older system, a file system without one): the old file is moved
    // aside first, then the new one takes its name.
    const std::string aside = HiddenName(name_);
    bool moved = ::renameat(folder_, name_.c_str(), folder_, aside.c_str()) == 0;
    if (!moved && errno != ENOENT) {
        error = Problem(errno);
        Discard();
        return false;
    }
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        const int e = errno;
        if (moved) ::renameat(folder_, aside.c_str(), folder_, name_.c_str());
        error = Problem(e);
        Discard();
        return false;
    }
    temporary_.clear();
    if (moved) aside_ = aside;
    replaced_ = moved ? Replaced::kMovedAside : Replaced::kNew;
    return true;
}

void OutputFile::Restore() {
    switch (replaced_) {
        case Replaced::kNo:
            return;
#if defined(RENAME_EXCHANGE)
        case Replaced::kSwapped:
            if (Rename2(folder_, aside_, name_, RENAME_EXCHANGE) == 0)
                ::unlinkat(folder_, aside_.c_str(), 0);
            break;
#else
        case Replaced::kSwapped:
#endif
        case Replaced::kMovedAside:
            ::renameat(folder_, aside_.c_str(), folder_, name_.c_str());
            break;
        case Replaced::kNew:
            ::unlinkat(folder_, name_.c_str(), 0);
            break;
    }
    replaced_ = Replaced::kNo;
    aside_.clear();
    if (folder_ >= 0) ::fsync(folder_);
}

void OutputFile::Settle() {
    if (replaced_ == Replaced::kNo) return;
    if (!aside_.empty()) ::unlinkat(folder_, aside_.c_str(), 0);
    aside_.clear();
    replaced_ = Replaced::kNo;
    // The new name on the disk too. A folder held for writing only cannot be flushed.
    ::fsync(folder_);
    CloseFolder();
}

bool OutputFile::Commit(std::string& error, bool replace) {
    if (!committing_) return CommitNow(error, replace);
    *committing_ = true;
    const bool done = CommitNow(error, replace);
    *committing_ = false;
    return done;
}

bool OutputFile::CommitNow(std::string& error, bool replace) {
    if (!finished_ && !Finish(error)) return false;
    if (kind_ != Kind::kFile) return error_ == 0;
    if (!GiveName(error)) return false;
    if (replace) {
        if (!Replace(error)) return false;
        Settle();
        return true;
    }
    int result = 0;
#if defined(RENAME_NOREPLACE)
    result = ::renameat2(folder_, temporary_.c_str(), folder_, name_.c_str(), RENAME_NOREPLACE);
#else
    // Without renameat2 (the web page, whose files are in its own memory and written by
    // nothing else): the same refusal, looked for first.
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        result = -1;
    } else {
        result = ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str());
    }
#endif
    if (result != 0) {
        error = Problem(errno);
        Discard();
        return false;
    }
    temporary_.clear();
    ::fsync(folder_);
    CloseFolder();
    return true;
}

void OutputFile::Discard() {
    if (replaced_ != Replaced::kNo) Restore();
    // A file with no name is gone with its last descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    unnamed_ = false;
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    CloseFolder();
}

TemporaryFile OutputFile::Temporary() const {
    if (temporary_.empty()) return {};
    return {folder_, temporary_};
}

bool PlaceOf(const fs::path& path, OutputPlace& place) {
    const fs::path target = FollowLinks(path);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        place = {st.st_dev, st.st_ino, ""};
        return true;
    }
    const fs::path parent = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    if (::stat(parent.c_str(), &st) != 0) return false;
    place = {st.st_dev, st.st_ino, target.filename().string()};
    return true;
}

bool IsNullDevice(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && Discards(st);
}

bool WriteAndCommit(OutputFile& out, std::span<const uint8_t> bytes, std::string& error) {
    out.Write(bytes);
    return out.Finish(error) && out.Commit(error);
}

bool WriteWholeFile(const fs::path& file, std::span<const uint8_t> bytes, std::string& error) {
    OutputFile out;
    return out.Open(file, error) && WriteAndCommit(out, bytes, error);
}

bool WriteStandardOutput(std::string_view text, std::string& error) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    const bool flushed = std::fflush(stdout) == 0;
    if (written && flushed && !std::ferror(stdout)) return true;
    const int e = errno;
    error = std::string("cannot write to standard output: ") + std::strerror(e);
    return false;
}

bool CheckStandardOutput(std::string& error) {
    if (DescriptorGiven(STDOUT_FILENO)) return true;
    error = "standard output is closed; there is nowhere to write what was asked for";
    return false;
}

void OpenMissingStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lowest free number is this one, the ones below being open.
        const int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
        if (opened >= 0 && opened != fd) {
            ::dup3(opened, fd, O_CLOEXEC);
            ::close(opened);
        }
    }
}

bool DescriptorGiven(int fd) {
    // Every descriptor that came through exec is open on exec: close-on-exec ones are closed.
    const int flags = ::fcntl(fd, F_GETFD);
    return flags >= 0 && !(flags & FD_CLOEXEC);
}

}  // namespace ts
