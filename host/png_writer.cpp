// PNG output and input through libpng.
#include "host/png_writer.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace ts {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
}  // namespace

// Returns true only after the final close succeeds, since stdio may report a full disk as late as
// that.
bool WritePng(const std::filesystem::path& file, const Pc::Picture& picture, std::string& error) {
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.c_str(), "wb"));
    if (!out) {
        error = "cannot write " + file.string();
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        // Either pointer may still be null here, and libpng's destroy call accepts that.
        png_destroy_write_struct(&png, &info);
        error = "out of memory writing " + file.string();
        return false;
    }
    // libpng reports errors by longjmp, so a failure in the png_ calls below lands in this branch.
    // `out` was built before the jump point, so returning still closes the file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = "cannot write " + file.string();
        return false;
    }
    png_init_io(png, out.get());
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        // Rows are packed without padding: at width 320, row 2 starts at byte 2 * 320 * 3 = 1920.
        // The size_t casts keep the product out of int range limits.
        png_write_row(png, picture.rgb.data() + size_t(y) * size_t(picture.width) * 3);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(out.get()) != 0 || std::ferror(out.get())) {
        error = "cannot write " + file.string();
        return false;
    }
    // release() takes the file from the unique_ptr first, so it is not closed twice and the result
    // of fclose can be checked.
    if (std::fclose(out.release()) != 0) {
        error = "cannot write " + file.string();
        return false;
    }
    return true;
}

bool ReadPng(const std::filesystem::path& file, Pc::Picture& picture, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str())) {
        error = "cannot read " + file.string();
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    picture.width = int(image.width);
    picture.height = int(image.height);
    // PNG_IMAGE_SIZE depends on the format set above: 320 x 200 in RGB needs 192,000 bytes.
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        error = "cannot read " + file.string();
        return false;
    }
    return true;
}

}  // namespace ts
