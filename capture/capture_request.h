// What a run asks its captures for: the files, and where the screenshot keys write.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "formats/png_writer.h"

namespace ts {

// The picture the monitor shows at virtual time `at`, as a PNG.
struct PngAt {
    double at = 0;
    std::filesystem::path file;
};

struct CaptureRequest {
    std::vector<PngAt> pngAt;
    PictureFormat pngAtFormat = PictureFormat::kRaw;
    std::optional<std::filesystem::path> wav;
    std::optional<std::filesystem::path> vgm;
    std::optional<std::filesystem::path> dro;
    std::optional<std::filesystem::path> video;
    // Where the screenshot keys write; none: DefaultScreenshotFolder, made when first used.
    std::optional<std::filesystem::path> screenshotDir;
    PictureFormat screenshotFormat = PictureFormat::kFourThree;
};

}  // namespace ts
