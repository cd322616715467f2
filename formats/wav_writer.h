// A WAV file of 16-bit PCM written as the audio comes, its sizes filled in when it is closed
// (or, on a pipe, marked as running to the end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/file_output.h"
#include "platform/pc.h"

namespace ts {

class WavWriter {
  public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Gets the file ready (see OutputFile::Open) and starts it with a header for `rate` frames
    // a second of `channels` channels. On failure returns false and sets `error` to one
    // sentence.
    bool Open(const std::filesystem::path& file, uint32_t rate, int channels, std::string& error);
    // The same with an output already made ready.
    void Start(OutputFile file, uint32_t rate, int channels);
    // Appends interleaved samples.
    void Write(const std::vector<int16_t>& samples);
    // Writes the sizes into the header (a stream's header said "to the end" from the start) and
    // closes the file; it is put in place by Commit.
    bool Finish(std::string& error);
    bool Commit(std::string& error);
    // Finish and Commit.
    bool Close(std::string& error);
    // Leaves no file behind (and the one it would have replaced as it was).
    void Discard();
    const OutputFile& Output() const { return file_; }
    uint64_t FramesWritten() const { return samples_ / uint64_t(channels_); }

  private:
    OutputFile file_;
    uint32_t rate_ = 0;
    int channels_ = 1;
    uint64_t samples_ = 0;
    std::vector<uint8_t> bytes_;
};

}  // namespace ts
