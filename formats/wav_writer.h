// A WAV file of 16-bit PCM written as the audio comes, its sizes filled in when it is closed
// (or, on a pipe, marked as running to the end).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/file_output.h"

namespace ts {

// The sizes in a WAV header are 32-bit: a RIFF file holds at most this many bytes of samples
// after a 44-byte header. Past it the file is written as RF64 (EBU Tech 3306), whose ds64
// chunk holds the sizes in 64 bits, as sox and ffmpeg read it.
inline constexpr uint64_t kRiffDataLimit = 0xFFFFFFFFull - 36;

// How the header of a WAV file is laid out.
enum class WavLayout {
    kRiff,      // 44 bytes: RIFF, fmt, data
    kReserved,  // 80 bytes: RIFF, a JUNK chunk that a ds64 chunk can take the place of, fmt, data
    kRf64,      // 80 bytes: RF64, ds64, fmt, data
};
// The header for `dataBytes` bytes of 16-bit samples.
std::vector<uint8_t> WavHeader(WavLayout layout, uint32_t rate, int channels, uint64_t dataBytes);

class WavWriter {
  public:
    // `riffLimit`: the most bytes of samples a RIFF header may count (tests give less).
    explicit WavWriter(uint64_t riffLimit = kRiffDataLimit) : riffLimit_(riffLimit) {}
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Gets the file ready (see OutputFile::Open) and starts it with a header for `rate` frames
    // a second of `channels` channels. On failure returns false and sets `error` to one
    // sentence.
    bool Open(const std::filesystem::path& file, uint32_t rate, int channels, std::string& error);
    // The same with an output already made ready. With `mostFrames`, the most frames the run
    // can make: a run that may pass the RIFF limit starts with room for the 64-bit sizes.
    void Start(OutputFile file, uint32_t rate, int channels,
               std::optional<uint64_t> mostFrames = std::nullopt);
    // Appends interleaved samples (to a file, in writes of kFileWriteBytes; Finish writes the
    // rest).
    void Write(std::span<const int16_t> samples);
    // Appends `frames` frames of silence, as a hole in the file where it is one.
    void WriteSilence(uint64_t frames);
    // Writes the sizes into the header (a stream's header said "to the end" from the start) and
    // closes the file; it is put in place by Commit. Past the RIFF limit the header becomes
    // RF64's, the samples moved up to make room for it when the start left none.
    bool Finish(std::string& error);
    bool Commit(std::string& error);
    // Finish and Commit.
    bool Close(std::string& error);
    // Leaves no file behind (and the one it would have replaced as it was).
    void Discard();
    const OutputFile& Output() const { return file_; }
    OutputFile& Output() { return file_; }

  private:
    // Samples for a file are gathered into writes of about this many bytes (a third of a second
    // at 48 kHz), rather than one small write a retrace.
    static constexpr size_t kFileWriteBytes = 64 * 1024;
    void Flush();

    uint64_t riffLimit_;
    OutputFile file_;
    WavLayout layout_ = WavLayout::kRiff;
    uint32_t rate_ = 0;
    int channels_ = 1;
    uint64_t samples_ = 0;
    std::vector<uint8_t> bytes_;  // samples not yet written
};

}  // namespace ts
