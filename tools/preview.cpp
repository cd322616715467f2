// preview: writes PNG pictures of the built-in assets to look at: the title picture, each
// animation frame drawn over it as the show draws it, a strip of all four, and the palette.
//
//   preview [RESOURCE_DIR] [OUTPUT_DIR]
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/lib/png_writer.h"
#include "tools/lib/sprite_codec.h"
#include "tools/lib/title_art.h"

namespace fs = std::filesystem;
using namespace ts::assets;

static std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

int main(int argc, char** argv) {
    try {
        fs::path res = argc > 1 ? argv[1] : "resources";
        fs::path out = argc > 2 ? argv[2] : "out/preview";
        fs::create_directories(out);
        std::vector<uint8_t> pal = ReadAll(res / "palette.bin");
        std::vector<uint8_t> pic = ReadAll(res / "picture.bin");
        std::vector<uint8_t> anim = ReadAll(res / "animation.bin");
        WriteIndexedPng(out / "picture.png", kScreenWidth, kScreenHeight, pic, pal, 2);

        // The show's composition loop: the picture with 255 transparent over the back buffer,
        // then the frame, and the back buffer is never cleared between frames.
        std::vector<uint8_t> back(pic.size(), 0);
        std::vector<uint8_t> strip(std::size_t(kFrameWidth) * 4 * kFrameHeight, 0);
        std::size_t offset = 0;
        for (int pass = 0; pass < 2; ++pass) {
            offset = 0;
            for (int f = 0; f < kFrameCount; ++f) {
                for (std::size_t i = 0; i < pic.size(); ++i)
                    if (pic[i] != kTransparent) back[i] = pic[i];
                SpriteStats s = DecodeSprite(std::span(anim).subspan(offset));
                offset += std::size_t(s.bytes);
                for (int y = 0; y < s.height; ++y) {
                    for (int x = 0; x < s.width; ++x) {
                        int p = s.pixels[std::size_t(y * s.width + x)];
                        std::size_t at =
                            std::size_t(kFrameY + y) * kScreenWidth + std::size_t(kFrameX + x);
                        if (p != kSkipPixel) back[at] = uint8_t(p);
                        strip[std::size_t(y) * kFrameWidth * 4 + std::size_t(f * kFrameWidth + x)] =
                            back[at];
                    }
                }
                if (pass == 1) {
                    WriteIndexedPng(out / ("frame" + std::to_string(f + 1) + ".png"), kScreenWidth,
                                    kScreenHeight, back, pal, 2);
                }
            }
        }
        WriteIndexedPng(out / "frames.png", kFrameWidth * 4, kFrameHeight, strip, pal, 3);
        std::vector<uint8_t> swatch(256);
        for (int i = 0; i < 256; ++i) swatch[std::size_t(i)] = uint8_t(i);
        std::vector<uint8_t> grid(16 * 16);
        for (int i = 0; i < 256; ++i) grid[std::size_t(i)] = uint8_t(i);
        WriteIndexedPng(out / "palette.png", 16, 16, grid, pal, 16);
        std::printf("previews written to %s\n", out.c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "preview: %s\n", e.what());
        return 1;
    }
}
