// Writes indexed pictures as RGB PNG files for looking at the assets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace ts::assets {

// Writes width x height palette indices through a 768-byte 6-bit palette, each pixel scaled to
// a scale x scale block. Throws std::runtime_error when the file cannot be written.
void WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                     std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                     int scale = 1);

}  // namespace ts::assets
