// The files a run writes, each whole or absent: a regular file is written to a temporary file
// beside it (with no name at all where the file system allows) and put in place only when
// complete; a pipe, FIFO or character device is opened once, without waiting for a reader, and
// written once; an open descriptor named as /dev/stdout, /dev/fd/N, /proc/self/fd/N or by any
// other path into a /proc/.../fd folder is written as it is.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

// Asked while a stream's reader takes nothing (every kStallCheckMs): true waits on; false, once
// the reader has taken nothing at all for kGiveUpMs since, gives the stream up.
using KeepWaiting = std::function<bool()>;
inline constexpr int kStallCheckMs = 25;
// Once waiting on is refused, how long a stream's reader may take nothing at all before the
// stream is given up: a slow reader takes something within it.
inline constexpr int kGiveUpMs = 1000;

// A descriptor named by a path: the program's own (`process` 0) or another process's.
struct NamedDescriptor {
    pid_t process = 0;
    int fd = -1;
};

// A temporary file by its folder's descriptor and its name there, for removal from a thread
// that cannot look up paths again.
struct TemporaryFile {
    int folder = -1;
    std::string name;
};

class OutputFile {
  public:
    OutputFile() = default;
    // Removes the temporary file of an output that was never committed, and puts back a file
    // that was set aside and not settled.
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Gets `path` ready to be written without creating, truncating or changing it. A symbolic
    // link is followed to the name it gives, whether or not a file is there. For a regular file,
    // or a name not there yet, the folder is opened and held, and a fresh temporary file made in
    // it (with the owner, group and mode of the file it will replace, as far as the user may
    // give them); for a FIFO or a character device, the stream, which a FIFO must already have
    // a reader for; for a descriptor's name, that descriptor, which must be open (a pipe or a
    // terminal opened again as the program's own, so that no write blocks). Standard error is
    // refused: the program's messages go there. On failure returns false with one sentence
    // naming the path and the reason.
    bool Open(const std::filesystem::path& path, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // A stream is written once, front to back: no header can be filled in afterwards.
    bool IsStream() const { return kind_ == Kind::kStream; }
    // Whether Commit has anything to put in place (a regular file through its temporary).
    bool IsReplacement() const { return kind_ == Kind::kFile; }
    // While a stream's reader takes nothing, `keep` is asked whether to wait on.
    void SetKeepWaiting(const KeepWaiting* keep) { keepWaiting_ = keep; }
    // Set while Commit puts the file in place, for a signal's watcher that must let it end.
    void SetCommitting(std::atomic<bool>* committing) { committing_ = committing; }

    // Appends bytes. A failure is kept for Finish to report; later writes are dropped.
    void Write(std::span<const uint8_t> bytes);
    // Overwrites bytes already written (a header's sizes). Not on a stream.
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);
    // Appends `count` zero bytes: a hole in a regular file, written out on a stream.
    void WriteZeros(uint64_t count);
    // Moves the bytes from `offset` to the end `by` bytes further on (the bytes in between are
    // left as they were, to be overwritten). Not on a stream.
    void MoveUp(uint64_t offset, uint64_t by);
    // Bytes written so far.
    uint64_t Size() const { return size_; }
    // True once the stream's reader has gone, or the stream was given up: the run has no more
    // use for going on.
    bool Lost() const { return lost_; }
    // The sentence for the first failure so far; empty when there is none.
    std::string Error() const { return error_ ? Problem(error_) : std::string(); }

    // Flushes the file to the disk and closes it. False with one sentence when any write, the
    // flush or the close failed; the temporary file stays until Commit or Discard.
    bool Finish(std::string& error);
    // Puts the finished file in place of the one it replaces (or, with `replace` false, only
    // where no file of that name is), and flushes the folder. A stream needs nothing more.
    bool Commit(std::string& error, bool replace = true);
    // The first half of Commit, for committing several files together: the finished file
    // takes the name, and the file it replaces stays aside (under the temporary's name) until
    // Settle removes it or Restore puts it back.
    bool Replace(std::string& error);
    // Puts back the file that Replace set aside, and removes the new one.
    void Restore();
    // Removes the file that Replace set aside, and flushes the folder.
    void Settle();
    // Closes and removes the temporary file: the file it would have replaced is untouched.
    void Discard();

    const std::filesystem::path& Path() const { return path_; }
    // The temporary file of a regular file's output; empty when there is none.
    TemporaryFile Temporary() const;
    // The descriptor written to (for a program that writes the temporary file itself).
    int Descriptor() const { return fd_; }

  private:
    enum class Kind { kNone, kFile, kStream, kInPlace };
    enum class Replaced { kNo, kSwapped, kNew, kMovedAside };

    bool OpenDescriptor(int number, std::string& error);
    bool OpenOthersDescriptor(const NamedDescriptor& named, std::string& error);
    // Links a temporary file that has no name yet into the folder under a hidden name.
    bool GiveName(std::string& error);
    bool CommitNow(std::string& error, bool replace);
    // Waits until a stream has room, asking keepWaiting_ meanwhile; false once it was given up
    // on or failed.
    bool WaitForRoom();
    void Fail(int error);
    std::string Problem(int error) const;
    void CloseFolder();

    std::filesystem::path path_;  // as the user named it, for messages
    Kind kind_ = Kind::kNone;
    int folder_ = -1;        // the held folder of a regular file's output
    std::string name_;       // the output's name in it, links followed
    std::string temporary_;  // the temporary's name in it, until committed
    bool unnamed_ = false;   // the temporary has no name yet (O_TMPFILE)
    std::string aside_;      // a replaced file set aside, until settled or restored
    Replaced replaced_ = Replaced::kNo;
    int fd_ = -1;
    bool blocking_ = false;  // a stream shared with another process, not made non-blocking
    bool terminal_ = false;  // such a stream on a terminal, which may take less than poll says
    bool socket_ = false;    // a socket, written without waiting by send()
    uint64_t size_ = 0;
    uint64_t base_ = 0;  // where an output written in place starts in its file
    bool finished_ = false;
    bool lost_ = false;
    int error_ = 0;
    int idleChecks_ = 0;  // checks in a row, since waiting on was refused, with nothing taken
    const KeepWaiting* keepWaiting_ = nullptr;
    std::atomic<bool>* committing_ = nullptr;
};

// The descriptor a name stands for: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, and
// /proc/P/fd/N or /proc/P/task/T/fd/N (P self, thread-self or a number) however the path gets
// there (a link to /proc/self/fd, say). None for any other name.
std::optional<NamedDescriptor> NamedDescriptorOf(const std::filesystem::path& path);
// The program's own descriptor a name stands for, or -1.
int DescriptorNamed(const std::filesystem::path& path);

// `path` with symbolic links at its end followed, whether or not the last one names a file; a
// descriptor's name is kept as it is.
std::filesystem::path FollowLinks(const std::filesystem::path& path);

// Where an output would land: the same file reached by two names is the same place.
struct OutputPlace {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty for a file that is there; else its name in the directory above
    bool operator==(const OutputPlace&) const = default;
};
// The place of `path` (links followed), or false when neither it nor its directory can be
// looked at (Open then reports why).
bool PlaceOf(const std::filesystem::path& path, OutputPlace& place);
// True for the character device that discards everything (/dev/null), which any number of
// outputs may share.
bool IsNullDevice(const std::filesystem::path& path);

// Writes `bytes` to an output already opened (see OutputFile::Open), then finishes and commits
// it. On failure returns false with one sentence.
bool WriteAndCommit(OutputFile& out, std::span<const uint8_t> bytes, std::string& error);
// Writes `bytes` to `file` whole or not at all. On failure returns false with one sentence.
bool WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                    std::string& error);

// Writes text to stdout and flushes it. On failure returns false with one sentence.
bool WriteStandardOutput(std::string_view text, std::string& error);
// False with one sentence when standard output was closed when the program started: what it
// would print has nowhere to go, a usage error as an output file that cannot be written is.
bool CheckStandardOutput(std::string& error);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens takes a standard stream's number. It is opened close-on-exec, which no descriptor the
// program was started with is: DescriptorGiven knows it by that.
void OpenMissingStandardStreams();
// True when descriptor `fd` is one the program was started with, open: not closed, not the
// stand-in for a closed standard stream, not one the program opened itself.
bool DescriptorGiven(int fd);

}  // namespace ts
