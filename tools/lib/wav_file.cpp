// RIFF WAVE: a 44-byte header (format 1, 16-bit samples), then the samples, little-endian.
#include "tools/lib/wav_file.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace ts::assets {
namespace {

// Builds the whole file in memory with three append helpers, whose call order is the byte layout.
// The result goes to a .part file beside the target and is then renamed onto it, so a failed write
// leaves the target as it was.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

}  // namespace

void WriteWavFile(const std::filesystem::path& path, uint32_t rate, int channels,
                  std::span<const int16_t> samples) {
    // The 32-bit RIFF size must hold 36 plus the data bytes, which allows at most 2,147,483,629
    // samples; none at all gives a bare header.
    if (channels < 1 || samples.size() * 2 > 0xFFFFFFFFu - 36) {
        throw std::runtime_error("wav: " + std::to_string(samples.size()) +
                                 " samples do not fit a WAV file");
    }
    const uint32_t dataBytes = uint32_t(samples.size() * 2);
    std::vector<uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    PutTag(bytes, "RIFF");
    // Counts what follows this field: 100 samples give 236.
    PutU32(bytes, 36 + dataBytes);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    PutU32(bytes, 16);
    PutU16(bytes, 1);
    PutU16(bytes, uint32_t(channels));
    PutU32(bytes, rate);
    // Bytes a second, then bytes a frame: 48,000 Hz stereo gives 192,000 and 4.
    PutU32(bytes, rate * uint32_t(channels) * 2);
    PutU16(bytes, uint32_t(channels) * 2);
    PutU16(bytes, 16);
    PutTag(bytes, "data");
    PutU32(bytes, dataBytes);
    for (int16_t s : samples) PutU16(bytes, uint16_t(s));

    const std::filesystem::path partial = path.string() + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Closing flushes the buffer, so the test below also catches late write errors, besides a
        // failed open.
        out.close();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(partial, ec);
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    std::error_code ec;
    // With an error code rename does not throw, leaving the chance to remove the partial file.
    std::filesystem::rename(partial, path, ec);
    if (ec) {
        std::filesystem::remove(partial, ec);
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace ts::assets
