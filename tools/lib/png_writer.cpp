// Indexed pictures through the DAC's colours into the program's PNG writer.
#include "tools/lib/png_writer.h"

#include <stdexcept>
#include <string>

#include "formats/png_writer.h"
#include "platform/vga.h"

namespace ts::assets {

void WriteIndexedPng(const std::filesystem::path& path, int width, int height,
                     std::span<const uint8_t> pixels, std::span<const uint8_t> palette, int scale) {
    if (pixels.size() < std::size_t(width) * std::size_t(height) || palette.size() < 768) {
        throw std::runtime_error("png: picture or palette too short");
    }
    Vga::Picture picture;
    picture.width = width * scale;
    picture.height = height * scale;
    picture.rgb.resize(std::size_t(picture.width) * std::size_t(picture.height) * 3);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t index =
                pixels[std::size_t(y / scale) * std::size_t(width) + std::size_t(x / scale)];
            for (int c = 0; c < 3; ++c) {
                picture.rgb[(std::size_t(y) * std::size_t(picture.width) + std::size_t(x)) * 3 +
                            std::size_t(c)] =
                    DacTo8Bits(palette[std::size_t(index) * 3 + std::size_t(c)] & 63);
            }
        }
    }
    std::string error;
    if (!WritePng(path, picture, error)) throw std::runtime_error(error);
}

}  // namespace ts::assets
