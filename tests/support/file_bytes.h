// A whole file read into memory for a test: empty when it cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ts::testing_support {

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file) {
    const std::string bytes = ReadFile(file);
    return {bytes.begin(), bytes.end()};
}

}  // namespace ts::testing_support
