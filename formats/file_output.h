// The files a run writes, each whole or absent: a regular file is written to a temporary file
// beside it and renamed into place only when complete; a pipe, FIFO or character device is
// opened once, without waiting for a reader, and written once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

class OutputFile {
  public:
    OutputFile() = default;
    // Removes the temporary file of an output that was never committed.
    ~OutputFile();
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Gets `path` ready to be written without creating, truncating or changing it: for a
    // regular file, or a name not there yet, a fresh temporary file in the same directory (with
    // the mode of the file it will replace); for a FIFO or a character device, the stream, which
    // a FIFO must already have a reader for. On failure returns false with one sentence naming
    // the path and the reason.
    bool Open(const std::filesystem::path& path, std::string& error);
    bool IsOpen() const { return fd_ >= 0; }
    // A stream is written once, front to back: no header can be filled in afterwards.
    bool IsStream() const { return stream_; }

    // Appends bytes. A failure is kept for Finish to report; later writes are dropped.
    void Write(std::span<const uint8_t> bytes);
    // Overwrites bytes already written (a header's sizes). Regular files only.
    void WriteAt(uint64_t offset, std::span<const uint8_t> bytes);

    // Closes the output. False with one sentence when any write or the close failed; the
    // temporary file stays until Commit or Discard.
    bool Finish(std::string& error);
    // Puts the finished file in place of the one it replaces (or, with `replace` false, only
    // where no file of that name is). A stream needs nothing more.
    bool Commit(std::string& error, bool replace = true);
    // Closes and removes the temporary file: the file it would have replaced is untouched.
    void Discard();

    const std::filesystem::path& Path() const { return path_; }
    // The temporary file of a regular file's output, for a program that writes it by name.
    const std::filesystem::path& Temporary() const { return temporary_; }

  private:
    void Fail(int error);
    std::string Problem(int error) const;

    std::filesystem::path path_;    // as the user named it, for messages
    std::filesystem::path target_;  // the file to be replaced, with links followed
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool stream_ = false;
    bool finished_ = false;
    int error_ = 0;
};

// Where an output would land: the same file reached by two names is the same place.
struct OutputPlace {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty for a file that is there; else its name in the directory above
    bool operator==(const OutputPlace&) const = default;
};
// The place of `path`, or false when neither it nor its directory can be looked at (Open then
// reports why).
bool PlaceOf(const std::filesystem::path& path, OutputPlace& place);
// True for the character device that discards everything (/dev/null), which any number of
// outputs may share.
bool IsNullDevice(const std::filesystem::path& path);

// Writes `bytes` to `file` whole or not at all. On failure returns false with one sentence.
bool WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                    std::string& error);

// Writes text to stdout and flushes it; a failure is reported on stderr, and false returned.
bool WriteStandardOutput(std::string_view text);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no file the program
// opens takes a standard stream's number.
void OpenMissingStandardStreams();

}  // namespace ts
