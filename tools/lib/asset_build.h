// Rebuilds each built-in asset from its source in the resource folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ts::assets {

// The files the program embeds, in the order make_assets writes them: the five of the show and
// the window's icon (256 x 256 RGBA).
inline constexpr const char* kAssetFiles[] = {"palette.bin",  "picture.bin", "animation.bin",
                                              "standard.bnk", "title.rol",   "icon.rgba"};
// The icons a desktop install puts in place, one PNG of each size in icons/.
inline constexpr const char* kIconFiles[] = {"icons/titleshow-16.png", "icons/titleshow-24.png",
                                             "icons/titleshow-32.png", "icons/titleshow-48.png",
                                             "icons/titleshow-64.png", "icons/titleshow-128.png",
                                             "icons/titleshow-256.png"};

// The bytes of one asset (a name from kAssetFiles), built from the sources in resourceDir:
// instruments.txt for the bank, title.score for the song; the art has its generators here.
std::vector<uint8_t> BuildAsset(const std::string& file, const std::filesystem::path& resourceDir);

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);
// Writes `bytes` to `path` whole or not at all; throws std::runtime_error when it cannot.
void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace ts::assets
