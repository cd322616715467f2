// Window geometry.
#include "frontend/picture_layout.h"

#include <algorithm>
#include <cstdint>

namespace ts {

// Integer geometry from a scale, aspect and desktop or window size down to the source pixels each
// output pixel blends. DefaultScale and FittingScale test the sizes of WindowSizeForScale against
// a desktop. PictureRect then places the picture, SharpPrescale finds the whole multiple that
// covers that rectangle, and ScaleTaps can take the multiple as its factor. The name lookups cast
// an array index to the enum, so both must keep the same order.
std::optional<Aspect> AspectByName(std::string_view name) {
    for (size_t i = 0; i < kAspectNames.size(); ++i)
        if (name == kAspectNames[i]) return Aspect(i);
    return std::nullopt;
}

std::optional<Filter> FilterByName(std::string_view name) {
    for (size_t i = 0; i < kFilterNames.size(); ++i)
        if (name == kFilterNames[i]) return Filter(i);
    return std::nullopt;
}

Size WindowSizeForScale(int scale, Aspect aspect) {
    const int height = 200 * scale;
    if (aspect == Aspect::kSquare) return {320 * scale, height};
    return {(height * 4 + 1) / 3, height};  // rounded to the nearest column
}

int DefaultScale(Size usable, Aspect aspect) {
    // Scale 1 is never tested, so it is the answer even where it does not fit. On 1920 x 1080 in
    // 4:3, scale 5 is 1000 high, over the limit of 918, which leaves 4.
    int scale = 1;
    for (int s = 2; s <= 16; ++s) {
        const Size w = WindowSizeForScale(s, aspect);
        if (int64_t(w.height) * 100 > int64_t(usable.height) * 85) break;
        if (int64_t(w.width) * 100 > int64_t(usable.width) * 95) break;
        scale = s;
    }
    return scale;
}

int FittingScale(int asked, Size usable, Aspect aspect) {
    const auto fits = [&](int s) {
        const Size w = WindowSizeForScale(s, aspect);
        return w.width <= usable.width && int64_t(w.height) * 100 <= int64_t(usable.height) * 95;
    };
    int scale = asked;
    while (scale > 1 && !fits(scale)) --scale;
    return scale;
}

Rect PictureRect(Size window, Size picture, Aspect aspect) {
    if (aspect == Aspect::kStretch || picture.width <= 0 || picture.height <= 0)
        return {0, 0, window.width, window.height};
    // The shape to keep, as width : height.
    const int64_t shapeW = aspect == Aspect::kFourThree ? 4 : picture.width;
    const int64_t shapeH = aspect == Aspect::kFourThree ? 3 : picture.height;
    int width = window.width;
    int height = int((int64_t(width) * shapeH + shapeW / 2) / shapeW);
    // At full width, 4:3 in 1920 x 1080 would need 1440 lines, so the height becomes 1080, the
    // width 1440, and each side bar 240.
    if (height > window.height) {
        height = window.height;
        width = int((int64_t(height) * shapeW + shapeH / 2) / shapeH);
    }
    width = std::min(width, window.width);
    return {(window.width - width) / 2, (window.height - height) / 2, width, height};
}

Size SharpPrescale(Size picture, Rect target) {
    const int kx = std::max(1, (target.width + picture.width - 1) / picture.width);
    const int ky = std::max(1, (target.height + picture.height - 1) / picture.height);
    return {picture.width * kx, picture.height * ky};
}

std::vector<Tap> ScaleTaps(int source, int factor, int dest, bool nearest) {
    std::vector<Tap> taps(size_t(std::max(dest, 0)));
    if (source <= 0 || factor <= 0 || dest <= 0) return taps;
    const int64_t repeated = int64_t(source) * factor;
    for (int d = 0; d < dest; ++d) {
        // The centre of output pixel d on the repeated line, in 65536ths of a pixel.
        const int64_t centre = (2 * int64_t(d) + 1) * repeated * 65536 / (2 * int64_t(dest));
        if (nearest) {
            const int i = int(std::min(centre >> 16, repeated - 1) / factor);
            taps[size_t(d)] = {i, i, 0};
            continue;
        }
        const int64_t at = std::max<int64_t>(centre - 32768, 0);  // from the first pixel's centre
        const int64_t i0 = std::min(at >> 16, repeated - 1);
        const int64_t i1 = std::min(i0 + 1, repeated - 1);
        Tap& t = taps[size_t(d)];
        t.first = int(i0 / factor);
        t.weight = int((at & 0xFFFF) >> 8);
        // From 2 pixels to 4 at factor 1, the taps are {0,0,0}, {0,1,64}, {0,1,192} and {1,1,0}.
        t.second = t.weight == 0 ? t.first : int(i1 / factor);
        // Both ends in one source pixel need no blend; a zero weight lets equal taps compare
        // equal, which SoftwareScaler::Draw uses to copy repeats.
        if (t.second == t.first) t.weight = 0;
    }
    return taps;
}

}  // namespace ts
