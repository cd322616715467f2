// PNG files of what the monitor shows.
#pragma once

#include <filesystem>
#include <string>

#include "platform/pc.h"

namespace ts {

// Writes an 8-bit RGB PNG. On failure returns false with one sentence in `error`.
bool WritePng(const std::filesystem::path& file, const Pc::Picture& picture, std::string& error);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped), for tests and tools.
bool ReadPng(const std::filesystem::path& file, Pc::Picture& picture, std::string& error);

}  // namespace ts
