// Writes indexed pictures as RGB PNG files for looking at the assets.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace ts::assets {

// Writes width x height palette indices through a 768-byte 6-bit palette, each pixel scaled to
// a scale x scale block. Throws std::runtime_error when the file cannot be written.
void WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                     std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                     int scale = 1);

// A width x height RGB picture as the bytes of a PNG file.
std::vector<uint8_t> EncodeRgbPng(int width, int height, std::span<const uint8_t> rgb);

}  // namespace ts::assets
