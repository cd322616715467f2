// PNG files of what the monitor shows.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace ts {

// An 8-bit RGB PNG of the picture; empty if libpng fails.
std::vector<uint8_t> EncodePng(const Pc::Picture& picture);

// Writes an 8-bit RGB PNG, whole or not at all. On failure returns false with one sentence in
// `error`.
bool WritePng(const std::filesystem::path& file, const Pc::Picture& picture, std::string& error);

// Reads an 8-bit RGB or RGBA PNG (alpha dropped), for tests and tools.
bool ReadPng(const std::filesystem::path& file, Pc::Picture& picture, std::string& error);

}  // namespace ts
