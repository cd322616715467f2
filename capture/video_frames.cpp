// The video's frames: the monitor's picture doubled or its text cells cut to eight columns.
#include "capture/video_frames.h"

#include <array>
#include <cstring>

namespace ts {

// One frame of ffmpeg's "pal8": the indices, then the palette as 256 native-endian 32-bit
// words 0xAARRGGBB.
void FillIndexedFrame(const IndexedPicture& picture, std::vector<uint8_t>& frame) {
    const size_t pixels = size_t(kIndexedWidth) * kIndexedHeight;
    frame.assign(pixels + 1024, 0);
    // Each index as the first entry of its colour: ffmpeg's GIF encoder shows a pixel of a
    // colour the palette holds twice in the wrong colour.
    std::array<uint8_t, 256> first{};
    for (size_t i = 0; i < 256; ++i) {
        first[i] = uint8_t(i);
        for (size_t j = 0; j < i; ++j)
            if (std::memcmp(&picture.palette[i * 3], &picture.palette[j * 3], 3) == 0) {
                first[i] = uint8_t(j);
                break;
            }
    }
    const bool graphics = picture.width == 320 && picture.height == 200;
    const bool text = picture.width == 720 && picture.height == 400;
    if (graphics || text) {
        for (int y = 0; y < kIndexedHeight; ++y) {
            // The row whose middle is nearest, as a nearest-neighbour scaler takes it: each of
            // the 200 lines 2 or 3 rows high, each of the 400 text lines 1 or 2.
            const int from = (2 * y + 1) * picture.height / (2 * kIndexedHeight);
            const uint8_t* in = &picture.index[size_t(from) * size_t(picture.width)];
            uint8_t* out = &frame[size_t(y) * kIndexedWidth];
            if (graphics) {
                for (int x = 0; x < 320; ++x) out[2 * x] = out[2 * x + 1] = first[in[x]];
            } else {
                // The ninth column of each cell left out, as in the other containers.
                for (int cell = 0; cell < 80; ++cell)
                    for (int x = 0; x < 8; ++x) out[cell * 8 + x] = first[in[cell * 9 + x]];
            }
        }
    }
    for (size_t i = 0; i < 256; ++i) {
        const uint32_t argb = 0xFF000000u | uint32_t(picture.palette[i * 3]) << 16 |
                              uint32_t(picture.palette[i * 3 + 1]) << 8 |
                              picture.palette[i * 3 + 2];
        std::memcpy(&frame[pixels + i * 4], &argb, 4);
    }
}

void FillVideoFrame(const Picture& picture, std::vector<uint8_t>& frame) {
    frame.assign(size_t(kVideoWidth) * kVideoHeight * 3, 0);
    if (picture.width == 320 && picture.height == 200) {
        for (int y = 0; y < kVideoHeight; y += 2) {
            const uint8_t* in = &picture.rgb[size_t(y / 2) * 320 * 3];
            uint8_t* out = &frame[size_t(y) * kVideoWidth * 3];
            for (int x = 0; x < 320; ++x) {
                std::memcpy(out + x * 6, in + x * 3, 3);
                std::memcpy(out + x * 6 + 3, in + x * 3, 3);
            }
            std::memcpy(out + kVideoWidth * 3, out, kVideoWidth * 3);
        }
    } else if (picture.width == 720 && picture.height == 400) {
        for (int y = 0; y < kVideoHeight; ++y) {
            const uint8_t* in = &picture.rgb[size_t(y) * 720 * 3];
            uint8_t* out = &frame[size_t(y) * kVideoWidth * 3];
            for (int cell = 0; cell < 80; ++cell)
                std::memcpy(out + cell * 8 * 3, in + cell * 9 * 3, 8 * 3);
        }
    }
}

}  // namespace ts
