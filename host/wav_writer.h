// A WAV file of 16-bit PCM written as the audio comes, its sizes filled in when it is closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio_mix.h"
#include "platform/pc.h"

namespace ts {

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    // Creates the file with a header for `rate` frames a second of `channels` channels. On
    // failure returns false and sets `error` to one sentence.
    bool Open(const std::filesystem::path& file, uint32_t rate, int channels, std::string& error);
    // Appends interleaved samples.
    void Write(const std::vector<int16_t>& samples);
    // Writes the sizes into the header and closes the file.
    bool Close(std::string& error);
    uint64_t FramesWritten() const { return samples_ / uint64_t(channels_); }

  private:
    std::FILE* file_ = nullptr;
    std::filesystem::path path_;
    uint32_t rate_ = 0;
    int channels_ = 1;
    uint64_t samples_ = 0;
    std::vector<uint8_t> bytes_;
    bool failed_ = false;
};

// The whole run's audio into a WAV file: the mix is pulled at every vertical retrace, and the
// chip's release tail follows the end of the program.
class WavCapture final : public RetraceObserver {
  public:
    WavCapture(Pc& pc, AudioMix& mix, WavWriter& wav);
    ~WavCapture() override;
    WavCapture(const WavCapture&) = delete;
    WavCapture& operator=(const WavCapture&) = delete;
    void OnRetrace(Cycles when) override;
    // Takes the audio up to the present; with `tail`, the release tail after it.
    void Finish(bool tail);

  private:
    Pc& pc_;
    AudioMix& mix_;
    WavWriter& wav_;
    std::vector<int16_t> buffer_;
};

}  // namespace ts
