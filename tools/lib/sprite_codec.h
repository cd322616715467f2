// Run-length sprite (RleSprite) writer and reader for the asset tools and their tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ts::assets {

inline constexpr int kSkipPixel = -1;  // an image pixel that the sprite leaves untouched

// An image to encode: palette indices, or kSkipPixel where the sprite is transparent.
struct SpriteImage {
    int width = 0;
    int height = 0;
    std::vector<int> pixels;  // width * height, top row first
    int At(int x, int y) const {
        return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    }
};

// Counts that a sprite's encoding must meet exactly. The longest run is the length of the
// longest run in the sprite; every Fill covers at least minFill pixels; every row has between
// minRunsPerRow and maxRunsPerRow runs.
struct SpriteTarget {
    int bytes = 0;
    int skips = 0;
    int literals = 0;
    int fills = 0;
    int longestRun = 66;
    int minFill = 3;
    int minRunsPerRow = 2;
    int maxRunsPerRow = 18;
};

// What a sprite's bytes hold, as read back by DecodeSprite.
struct SpriteStats {
    int width = 0;
    int height = 0;
    int bytes = 0;  // bytes consumed by the sprite
    int skips = 0;
    int literals = 0;
    int fills = 0;
    int longestRun = 0;
    int shortestFill = 0;  // 0 when there is no Fill
    int minRunsPerRow = 0;
    int maxRunsPerRow = 0;
    bool skipAtRowEdge = false;  // a Skip run covers a row's first or last pixel
    bool literalZero = false;    // a run of length 0
    std::vector<int> pixels;     // decoded, kSkipPixel under Skip runs
};

// Encodes the image as an RleSprite whose counts meet the target exactly, choosing among the
// lossless ways of cutting each row into runs. Throws std::runtime_error with the reason when
// the image does not allow it.
std::vector<uint8_t> EncodeSprite(const SpriteImage& image, const SpriteTarget& target);

// Reads one RleSprite from the front of the bytes. Throws std::runtime_error when the bytes do
// not hold a well-formed sprite.
SpriteStats DecodeSprite(std::span<const uint8_t> bytes);

}  // namespace ts::assets
