// PNG files of what the monitor shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/picture.h"

namespace ts {

// Whether a PNG says the shape of its pixels (its pHYs chunk).
enum class PixelShape {
    kSquare,   // none said: viewers show square pixels
    kMonitor,  // the monitor's: the whole picture fills a 4:3 screen (5:6 for 320 x 200)
};

// The pHYs chunk's pixels per unit across and down that make a width x height picture 4:3, in
// lowest terms (6 and 5 for 320 x 200: a pixel 5 wide and 6 high); the unit is left unknown, so
// only the ratio counts.
struct PixelsPerUnit {
    uint32_t across = 1;
    uint32_t down = 1;
    bool operator==(const PixelsPerUnit&) const = default;
};
PixelsPerUnit FourToThreePixels(int width, int height);

// An 8-bit RGB PNG of the picture; empty if libpng fails.
std::vector<uint8_t> EncodePng(const Picture& picture, PixelShape shape = PixelShape::kSquare);

// An 8-bit RGBA PNG of `width` x `height` pixels of four bytes; empty if libpng fails.
std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba);

// Writes an 8-bit RGB PNG, whole or not at all. On failure returns false with one sentence in
// `error`.
bool WritePng(const std::filesystem::path& file, const Picture& picture, std::string& error,
              PixelShape shape = PixelShape::kSquare);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped), for tests and tools.
bool ReadPng(const std::filesystem::path& file, Picture& picture, std::string& error);

}  // namespace ts
