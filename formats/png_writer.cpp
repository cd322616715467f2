// PNG output and input through libpng: a picture is encoded in memory and written whole.
#include "formats/png_writer.h"

#include <png.h>

#include <numeric>
#include <vector>

#include "formats/file_output.h"
#include "formats/messages.h"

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
std::vector<uint8_t> Encode(int width, int height, const uint8_t* pixels, int channels,
                            PixelShape shape) {
    std::vector<uint8_t> bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // With no error handler of ours set, a libpng error in the calls below jumps back here; the
    // partial bytes are dropped.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // libpng keeps this pointer to `bytes`, so the vector must outlive the write struct.
    png_set_write_fn(png, &bytes, AppendBytes, NoFlush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (shape == PixelShape::kMonitor) {
        // Must be set before png_write_info, which writes the chunk out.
        const PixelsPerUnit ppu = FourToThreePixels(width, height);
        png_set_pHYs(png, info, ppu.across, ppu.down, PNG_RESOLUTION_UNKNOWN);
    }
    png_write_info(png, info);
    // Rows are packed top to bottom with no padding; the size_t casts keep the offset from
    // overflowing int.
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
        error = "cannot read " + file.string();
        return false;
    }
    // The format must be chosen before PNG_IMAGE_SIZE, which works out the buffer's size from it.
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        error = "cannot read " + file.string();
        return false;
    }
    return true;
}

}  // namespace ts
