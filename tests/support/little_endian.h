// Little-endian numbers read from a file's bytes, as the WAV, VGM, DRO and asset formats store
// them: from a std::string or a vector of bytes, at a byte offset.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ts::testing_support {

template <class Bytes>
uint16_t U16(const Bytes& b, size_t at) {
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

template <class Bytes>
uint32_t U32(const Bytes& b, size_t at) {
    return uint32_t(U16(b, at)) | uint32_t(U16(b, at + 2)) << 16;
}

template <class Bytes>
uint64_t U64(const Bytes& b, size_t at) {
    return uint64_t(U32(b, at)) | uint64_t(U32(b, at + 4)) << 32;
}

}  // namespace ts::testing_support
