// Writes 16-bit PCM audio as a WAV file for listening to the assets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace ts::assets {

// Writes interleaved samples of `channels` channels at `rate` frames a second. The file appears
// whole or not at all. Throws std::runtime_error when it cannot be written.
void WriteWavFile(const std::filesystem::path& path, uint32_t rate, int channels,
                  std::span<const int16_t> samples);

}  // namespace ts::assets
