// Writing a capture file in one go.
#include "host/file_output.h"

#include <cstdio>

namespace ts {

// Creates or empties the file, writes the bytes in binary mode and reports success only after the
// close.
bool WriteWholeFile(const std::filesystem::path& file, std::span<const uint8_t> bytes,
                    std::string& error) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        error = "cannot write " + file.string();
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The close comes first in the test, so it happens even after a short write.
    if (std::fclose(f) != 0 || !ok) {
        error = "could not finish writing " + file.string();
        return false;
    }
    return true;
}

}  // namespace ts
