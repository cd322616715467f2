// RIFF WAVE output: a 44-byte header (format 1, 16-bit samples) and the samples, little-endian.
#include "host/wav_writer.h"

#include <cerrno>
#include <cstring>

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
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the data.
    PutU32(h + 4, 36 + dataBytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutU32(h + 16, 16);
    PutU16(h + 20, 1);
    PutU16(h + 22, uint32_t(channels));
    PutU32(h + 24, rate);
    // Bytes a second: 44,100 Hz in stereo gives 44,100 * 2 * 2 = 176,400, with 4 bytes a frame in
    // the next field.
    PutU32(h + 28, rate * uint32_t(channels) * 2);
    PutU16(h + 32, uint32_t(channels) * 2);
    PutU16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutU32(h + 40, dataBytes);
}

}  // namespace

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

bool WavWriter::Open(const std::filesystem::path& file, uint32_t rate, int channels,
                     std::string& error) {
    path_ = file;
    rate_ = rate;
    channels_ = channels;
    file_ = std::fopen(file.c_str(), "wb");
    if (!file_) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    uint8_t h[44];
    Header(h, rate, channels, 0);
    // A failed write does not fail Open; it is remembered in failed_ and reported by Close.
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    return true;
}

void WavWriter::Write(const std::vector<int16_t>& samples) {
    if (!file_ || samples.empty()) return;
    bytes_.resize(samples.size() * 2);
    // The cast keeps the two's complement bits: -2 becomes 0xFFFE, stored as FE FF.
    for (size_t i = 0; i < samples.size(); ++i) PutU16(&bytes_[2 * i], uint16_t(samples[i]));
    if (std::fwrite(bytes_.data(), 1, bytes_.size(), file_) != bytes_.size()) failed_ = true;
    // Counts single samples, not frames, so stereo adds two a frame.
    samples_ += samples.size();
}

bool WavWriter::Close(std::string& error) {
    if (!file_) return !failed_;
    // RIFF sizes are 32-bit: a longer run keeps its samples but the header says 4 GB.
    const uint64_t data = samples_ * 2;
    // The cap is the largest size that still fits after Header adds 36: 0xFFFFFFDB + 36 =
    // 0xFFFFFFFF, where one more would wrap to 0.
    const uint32_t dataBytes = data > 0xFFFFFFDBu ? 0xFFFFFFDBu : uint32_t(data);
    uint8_t h[44];
    Header(h, rate_, channels_, dataBytes);
    // The header has the same 44 bytes as the one Open wrote, so rewriting it leaves the samples
    // untouched.
    std::fseek(file_, 0, SEEK_SET);
    if (std::fwrite(h, 1, sizeof h, file_) != sizeof h) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    if (failed_) error = "cannot write " + path_.string() + ": the disk write failed";
    return !failed_;
}

WavCapture::WavCapture(Pc& pc, AudioMix& mix, WavWriter& wav) : pc_(pc), mix_(mix), wav_(wav) {
    pc_.AddRetraceObserver(this);
}

WavCapture::~WavCapture() {
    pc_.RemoveRetraceObserver(this);
}

void WavCapture::OnRetrace(Cycles when) {
    buffer_.clear();
    mix_.RenderUntil(when, buffer_);
    wav_.Write(buffer_);
}

void WavCapture::Finish(bool tail) {
    buffer_.clear();
    // The run can end between two retraces, so the sound since the last one is rendered first and
    // the tail follows it in the same buffer.
    mix_.RenderUntil(pc_.Now(), buffer_);
    if (tail) mix_.RenderTail(buffer_);
    wav_.Write(buffer_);
}

}  // namespace ts
