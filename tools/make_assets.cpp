// make_assets: rebuilds the built-in assets from their sources.
//
//   make_assets RESOURCE_DIR [OUTPUT_DIR] [FILE...]
//
// Reads instruments.txt and title.score from RESOURCE_DIR, runs the generators of the palette,
// the picture, the animation and the icon, and writes palette.bin, picture.bin, animation.bin,
// standard.bnk, title.rol, icon.rgba and icons/titleshow-N.png (or only the FILEs named) to
// OUTPUT_DIR, which defaults to RESOURCE_DIR.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "tools/lib/asset_build.h"

int main(int argc, char** argv) {
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: make_assets RESOURCE_DIR [OUTPUT_DIR] [FILE...]\n");
        return argc < 2 ? 2 : 0;
    }
    try {
        std::filesystem::path res = argv[1];
        std::filesystem::path out = argc > 2 ? argv[2] : argv[1];
        std::filesystem::create_directories(out);
        std::vector<std::string> files;
        for (int i = 3; i < argc; ++i) files.push_back(argv[i]);
        if (files.empty()) {
            files.assign(std::begin(ts::assets::kAssetFiles), std::end(ts::assets::kAssetFiles));
            files.insert(files.end(), std::begin(ts::assets::kIconFiles),
                         std::end(ts::assets::kIconFiles));
        }
        for (const std::string& f : files) {
            std::vector<uint8_t> bytes = ts::assets::BuildAsset(f, res);
            std::filesystem::create_directories((out / f).parent_path());
            ts::assets::WriteFileBytes(out / f, bytes);
            std::printf("%s: %zu bytes\n", f.c_str(), bytes.size());
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_assets: %s\n", e.what());
        return 1;
    }
}
