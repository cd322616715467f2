// Writing a capture file in one go, with every failure reported.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace ts {

// Writes `bytes` to `file`. A file that cannot be created, or a short or failed write or close,
// returns false with one sentence in `error`.
bool WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                    std::string& error);

}  // namespace ts
