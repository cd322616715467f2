// Palette-indexed pictures of the assets as PNG files, to look at.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace ts::assets {

// Writes width x height palette indices through a 768-byte 6-bit palette, each pixel scaled to
// a scale x scale block, as an RGB PNG, whole or not at all. Throws std::runtime_error when the
// file cannot be written.
void WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                     std::span<const uint8_t> pixels, std::span<const uint8_t> palette,
                     int scale = 1);

}  // namespace ts::assets
