// PNG output and input through libpng: a picture is encoded in memory and written whole.
#include "formats/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "io/file_output.h"
#include "io/messages.h"

namespace ts {

namespace {

// Turns pixel buffers into PNG bytes in memory, and hands them on to be written only once
// complete, so a failed encode leaves the target file untouched. Both public encoders check the
// buffer's size and then share Encode, whose libpng callback appends to a vector. An empty vector
// is the failure signal, which WritePng turns into a sentence. Reading takes a separate path
// through libpng's simplified API, which opens the file itself.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Needed although it does nothing: given a null flush function, libpng would use its own, which
// treats the I/O pointer as a FILE.
void NoFlush(png_structp) {}

// An 8-bit PNG of `channels` (3: RGB, 4: RGBA) bytes a pixel; empty if libpng fails.
// `blocks`: the picture is made of blocks of repeated pixels (FourThreePicture's), five of
// every six rows the one above: the "up" filter alone and deflate's fastest level make it in a
// sixth of the default's time (6 against 39 ms for 1600 x 1200 here), at twice its size (65
// against 32 KB), short enough for the window's or the page's turn.
std::vector<uint8_t> Encode(int width, int height, const uint8_t* pixels, int channels,
                            PixelShape shape, bool blocks = false) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (shape == PixelShape::kMonitor) {
        const PixelsPerUnit ppu = FourToThreePixels(width, height);
        png_set_pHYs(png, info, ppu.across, ppu.down, PNG_RESOLUTION_UNKNOWN);
    }
    if (blocks) {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
        png_set_compression_level(png, 1);
    }
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + size_t(y) * size_t(width) * size_t(channels));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace

PixelsPerUnit FourToThreePixels(int width, int height) {
    // A pixel is (4 / width) wide and (3 / height) high: per unit, 3 x width across and
    // 4 x height down.
    const uint64_t across = 3 * uint64_t(width > 0 ? width : 1);
    const uint64_t down = 4 * uint64_t(height > 0 ? height : 1);
    // For 320 x 200, 960 and 800 share 160, which leaves 6 and 5. Sizes below 1 were counted as 1,
    // so the divisor is never zero.
    const uint64_t common = std::gcd(across, down);
    return {uint32_t(across / common), uint32_t(down / common)};
}

std::vector<uint8_t> EncodePng(const Picture& picture, PixelShape shape) {
    // Encode trusts the dimensions, so a shorter buffer would be read past its end.
    if (picture.rgb.size() != size_t(picture.width) * size_t(picture.height) * 3) return {};
    return Encode(picture.width, picture.height, picture.rgb.data(), 3, shape);
}

Picture FourThreePicture(const Picture& monitor) {
    const bool graphics = monitor.width == 320 && monitor.height == 200;
    const bool text = monitor.width == 720 && monitor.height == 400;
    if ((!graphics && !text) || monitor.rgb.size() != size_t(monitor.width) * monitor.height * 3)
        return monitor;
    // The source column of each column out, as a nearest-neighbour scaler takes it: 5 of each
    // of 320; 2 or 3 of each of a text cell's 8 columns (its ninth left out).
    std::array<int, kFourThreeWidth> from{};
    for (int x = 0; x < kFourThreeWidth; ++x) {
        if (graphics) {
            from[size_t(x)] = x / 5;
        } else {
            const int column = (2 * x + 1) * 640 / (2 * kFourThreeWidth);
            from[size_t(x)] = column / 8 * 9 + column % 8;
        }
    }
    const int rowsEach = kFourThreeHeight / monitor.height;
    Picture out;
    out.width = kFourThreeWidth;
    out.height = kFourThreeHeight;
    out.rgb.resize(size_t(kFourThreeWidth) * kFourThreeHeight * 3);
    const size_t stride = size_t(kFourThreeWidth) * 3;
    for (int y = 0; y < monitor.height; ++y) {
        const uint8_t* in = &monitor.rgb[size_t(y) * size_t(monitor.width) * 3];
        uint8_t* row = &out.rgb[size_t(y) * size_t(rowsEach) * stride];
        for (int x = 0; x < kFourThreeWidth; ++x)
            std::memcpy(row + size_t(x) * 3, in + size_t(from[size_t(x)]) * 3, 3);
        for (int copy = 1; copy < rowsEach; ++copy)
            std::memcpy(row + size_t(copy) * stride, row, stride);
    }
    return out;
}

std::vector<uint8_t> EncodeMonitorPng(const Picture& monitor, PictureFormat format) {
    if (format == PictureFormat::kRaw) return EncodePng(monitor, PixelShape::kMonitor);
    const Picture square = FourThreePicture(monitor);
    if (square.rgb.size() != size_t(square.width) * size_t(square.height) * 3) return {};
    return Encode(square.width, square.height, square.rgb.data(), 3, PixelShape::kSquare, true);
}

bool WriteMonitorPng(const std::filesystem::path& file, const Picture& monitor,
                     PictureFormat format, std::string& error) {
    const std::vector<uint8_t> bytes = EncodeMonitorPng(monitor, format);
    if (bytes.empty()) {
        error = "cannot make the picture for " + ShownPath(file.string());
        return false;
    }
    return WriteWholeFile(file, bytes, error);
}

std::vector<uint8_t> EncodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba) {
    // The signs are checked first because two negative sizes can multiply to a plausible count: -1
    // x -1 x 4 gives 4.
    if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return {};
    return Encode(width, height, rgba.data(), 4, PixelShape::kSquare);
}

bool WritePng(const std::filesystem::path& file, const Picture& picture, std::string& error,
              PixelShape shape) {
    const std::vector<uint8_t> bytes = EncodePng(picture, shape);
    if (bytes.empty()) {
        error = "cannot make the picture for " + ShownPath(file.string());
        return false;
    }
    return WriteWholeFile(file, bytes, error);
}

bool ReadPng(const std::filesystem::path& file, Picture& picture, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = "cannot read " + ShownPath(file.string());
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        error = "cannot read " + ShownPath(file.string());
        return false;
    }
    return true;
}

}  // namespace ts
