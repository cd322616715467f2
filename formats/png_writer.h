// PNG files of what the monitor shows.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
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

// How a monitor's picture is written: its own pixels (320 x 200, or 720 x 400 for the text
// screen) with their shape in the pHYs chunk, which most viewers ignore; or as a 4:3 monitor
// shows it, in square pixels (FourThreePicture).
enum class PictureFormat { kFourThree, kRaw };
inline constexpr std::array<std::string_view, 2> kPictureFormatNames = {"4:3", "raw"};

// The smallest 4:3 picture in square pixels in which every pixel of the show is a whole block:
// 1600 x 1200.
inline constexpr int kFourThreeWidth = 1600;
inline constexpr int kFourThreeHeight = 1200;

// The picture as a 4:3 monitor shows it, at kFourThreeWidth x kFourThreeHeight in square
// pixels: each pixel of 320 x 200 a 5 x 6 block; each cell of the 720 x 400 text screen 20 x 48,
// its ninth column left out, as in the videos. A picture of any other size comes back as it is.
Picture FourThreePicture(const Picture& monitor);

// A PNG of what the monitor shows, in `format`; empty if libpng fails.
std::vector<uint8_t> EncodeMonitorPng(const Picture& monitor, PictureFormat format);

// Writes EncodeMonitorPng's PNG, whole or not at all. On failure returns false with one
// sentence in `error`.
bool WriteMonitorPng(const std::filesystem::path& file, const Picture& monitor,
                     PictureFormat format, std::string& error);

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
