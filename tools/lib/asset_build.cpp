// Rebuilding the built-in assets from their sources.
#include "tools/lib/asset_build.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "formats/png_writer.h"
#include "io/file_output.h"
#include "platform/vga.h"
#include "tools/lib/bank_format.h"
#include "tools/lib/song_format.h"
#include "tools/lib/title_art.h"

namespace ts::assets {

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string ReadFileText(const std::filesystem::path& path) {
    std::vector<uint8_t> b = ReadFileBytes(path);
    return {b.begin(), b.end()};
}

void WriteFileBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::string error;
    if (!WriteWholeFile(path, bytes, error)) throw std::runtime_error(error);
}

std::vector<uint8_t> BuildAsset(const std::string& file, const std::filesystem::path& dir) {
    if (file == "palette.bin") return MakePalette();
    if (file == "picture.bin") return MakePicture();
    if (file == "animation.bin") return MakeAnimation();
    if (file == "standard.bnk")
        return CompileBank(ParseInstrumentList(ReadFileText(dir / "instruments.txt")));
    if (file == "title.rol") return CompileSong(ParseScore(ReadFileText(dir / "title.score")));
    if (file == "icon.rgba") return MakeIcon(256);
    for (const int size : kIconSizes) {
        if (file == "icons/titleshow-" + std::to_string(size) + ".png")
            return EncodeRgbaPng(size, size, MakeIcon(size));
    }
    throw std::runtime_error("no asset called " + file);
}

}  // namespace ts::assets
