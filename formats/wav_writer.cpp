// RIFF WAVE output: a 44-byte header (format 1, 16-bit samples) and the samples, little-endian.
#include "formats/wav_writer.h"

#include <cstring>
#include <utility>

namespace ts {
namespace {

void PutU16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
    PutU16(p, v & 0xFFFF);
    PutU16(p + 2, v >> 16);
}

void Header(uint8_t* h, uint32_t rate, int channels, uint32_t dataBytes) {
    std::memcpy(h, "RIFF", 4);
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, uint32_t(channels));
    PutU32(h + 24, rate);
    PutU32(h + 28, rate * uint32_t(channels) * 2);
    PutU16(h + 32, uint32_t(channels) * 2);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
}

}  // namespace

// A stream cannot be rewound for the sizes: its header carries the sizes that mean "unknown
// length, read to the end", as sox writes them to a pipe and as sox and ffmpeg read them.
constexpr uint32_t kStreamDataBytes = 0x7FFFF000;

bool WavWriter::Open(const std::filesystem::path& file, uint32_t rate, int channels,
                     std::string& error) {
    OutputFile out;
    if (!out.Open(file, error)) return false;
    Start(std::move(out), rate, channels);
    return true;
}

void WavWriter::Start(OutputFile file, uint32_t rate, int channels) {
    file_ = std::move(file);
    rate_ = rate;
    channels_ = channels;
    samples_ = 0;
    uint8_t h[44];
    Header(h, rate, channels, file_.IsStream() ? kStreamDataBytes : 0);
    file_.Write(h);
}

void WavWriter::Write(const std::vector<int16_t>& samples) {
    if (!file_.IsOpen() || samples.empty()) return;
    bytes_.resize(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) PutU16(&bytes_[2 * i], uint16_t(samples[i]));
    file_.Write(bytes_);
    samples_ += samples.size();
}

bool WavWriter::Finish(std::string& error) {
    if (file_.IsOpen() && !file_.IsStream()) {
        // RIFF sizes are 32-bit: a longer run keeps its samples but the header says 4 GB.
        const uint64_t data = samples_ * 2;
        const uint32_t dataBytes = data > 0xFFFFFFDBu ? 0xFFFFFFDBu : uint32_t(data);
        uint8_t h[44];
        Header(h, rate_, channels_, dataBytes);
        file_.WriteAt(0, h);
    }
    return file_.Finish(error);
}

bool WavWriter::Commit(std::string& error) {
    return file_.Commit(error);
}

bool WavWriter::Close(std::string& error) {
    return Finish(error) && Commit(error);
}

void WavWriter::Discard() {
    file_.Discard();
}

}  // namespace ts
