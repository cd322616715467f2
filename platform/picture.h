// What a monitor shows, as the front ends and the file formats take it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace ts {

// width x height pixels of 8-bit RGB, row after row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// width x height DAC indices, row after row, and the DAC with its components expanded to 8 bits.
struct IndexedPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> index;
    std::array<uint8_t, 768> palette{};
};

}  // namespace ts
