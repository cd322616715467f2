// WAVE output: a 44-byte RIFF header (format 1, 16-bit samples) and the samples, little-endian;
// RF64 past RIFF's 4 GB.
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

void PutU64(uint8_t* p, uint64_t v) {
    PutU32(p, uint32_t(v));
    PutU32(p + 4, uint32_t(v >> 32));
}

// A stream cannot be rewound for the sizes: its header carries the sizes that mean "unknown
// length, read to the end", as sox writes them to a pipe and as sox and ffmpeg read them.
constexpr uint32_t kStreamDataBytes = 0x7FFFF000;

}  // namespace

std::vector<uint8_t> WavHeader(WavLayout layout, uint32_t rate, int channels, uint64_t dataBytes) {
    const bool wide = layout != WavLayout::kRiff;
    std::vector<uint8_t> h(wide ? 80 : 44, 0);
    uint8_t* p = h.data();
    const uint64_t riffBytes = h.size() - 8 + dataBytes;
    std::memcpy(p, layout == WavLayout::kRf64 ? "RF64" : "RIFF", 4);
    PutU32(p + 4, layout == WavLayout::kRf64 ? 0xFFFFFFFF : uint32_t(riffBytes));
    std::memcpy(p + 8, "WAVE", 4);
    p += 12;
    if (wide) {
        // ds64: the RIFF size, the data size, the sample count (frames), no table.
        std::memcpy(p, layout == WavLayout::kRf64 ? "ds64" : "JUNK", 4);
        PutU32(p + 4, 28);
        if (layout == WavLayout::kRf64) {
            PutU64(p + 8, riffBytes);
            PutU64(p + 16, dataBytes);
            PutU64(p + 24, dataBytes / (uint64_t(channels) * 2));
        }
        p += 36;
    }
    std::memcpy(p, "fmt ", 4);
    PutU32(p + 4, 16);
    PutU16(p + 8, 1);
    PutU16(p + 10, uint32_t(channels));
    PutU32(p + 12, rate);
    PutU32(p + 16, rate * uint32_t(channels) * 2);
    PutU16(p + 20, uint32_t(channels) * 2);
    PutU16(p + 22, 16);
    std::memcpy(p + 24, "data", 4);
    PutU32(p + 28, layout == WavLayout::kRf64 ? 0xFFFFFFFF : uint32_t(dataBytes));
    return h;
}

bool WavWriter::Open(const std::filesystem::path& file, uint32_t rate, int channels,
                     std::string& error) {
    OutputFile out;
    if (!out.Open(file, error)) return false;
    Start(std::move(out), rate, channels);
    return true;
}

void WavWriter::Start(OutputFile file, uint32_t rate, int channels,
                      std::optional<uint64_t> mostFrames) {
    file_ = std::move(file);
    bytes_.clear();
    rate_ = rate;
    channels_ = channels;
    samples_ = 0;
    // Only a run that may pass the limit has the larger header: every other WAV is the plain
    // 44-byte RIFF file.
    const bool mayPass = mostFrames && *mostFrames * uint64_t(channels) * 2 > riffLimit_;
    layout_ = !file_.IsStream() && mayPass ? WavLayout::kReserved : WavLayout::kRiff;
    file_.Write(WavHeader(layout_, rate, channels, file_.IsStream() ? kStreamDataBytes : 0));
}

void WavWriter::Write(std::span<const int16_t> samples) {
    if (!file_.IsOpen() || samples.empty()) return;
    const size_t at = bytes_.size();
    bytes_.resize(at + samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) PutU16(&bytes_[at + 2 * i], uint16_t(samples[i]));
    samples_ += samples.size();
    // A stream's reader (a player, an encoder) has each piece as it comes; a file takes the
    // samples in larger writes.
    if (file_.IsStream() || bytes_.size() >= kFileWriteBytes) Flush();
}

void WavWriter::Flush() {
    if (bytes_.empty()) return;
    file_.Write(bytes_);
    bytes_.clear();
}

void WavWriter::WriteSilence(uint64_t frames) {
    if (!file_.IsOpen()) return;
    Flush();
    file_.WriteZeros(frames * uint64_t(channels_) * 2);
    samples_ += frames * uint64_t(channels_);
}

bool WavWriter::Finish(std::string& error) {
    Flush();
    if (file_.IsOpen() && !file_.IsStream()) {
        const uint64_t data = samples_ * 2;
        WavLayout layout = layout_;
        if (layout_ == WavLayout::kReserved && data > riffLimit_ - 36) layout = WavLayout::kRf64;
        if (layout_ == WavLayout::kRiff && data > riffLimit_) {
            // A run with no end known at the start went past the limit: the samples move up
            // to make room for the ds64 chunk.
            file_.MoveUp(44, 36);
            layout = WavLayout::kRf64;
        }
        file_.WriteAt(0, WavHeader(layout, rate_, channels_, data));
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
    bytes_.clear();
    file_.Discard();
}

}  // namespace ts
