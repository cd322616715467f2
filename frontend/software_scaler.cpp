// The software scaler: the same taps as the sharp, nearest and linear filters of a renderer.
#include "frontend/software_scaler.h"

#include <algorithm>
#include <utility>

namespace ts {

// Redraws only the output pixels that a change in the source picture can reach. ChangedRect
// narrows the given rows to the rectangle that differs, and Draw maps it through the column and
// row taps to a span of output pixels, blends those and reports the rectangle to send on. The
// taps, the picture's rectangle and its size are kept from the last whole draw, so a partial draw
// relies on the buffer still holding the earlier output.
Rect ChangedRect(const Picture& picture, const Picture& before, PictureRows rows) {
    const size_t line = size_t(picture.width) * 3;
    const auto row = [&](int y) { return size_t(y) * line; };
    const auto same = [&](int y) {
        return std::equal(&picture.rgb[row(y)], &picture.rgb[row(y)] + line, &before.rgb[row(y)]);
    };
    int y0 = std::clamp(rows.top, 0, picture.height);
    // The lower bound y0 turns reversed rows into an empty range, and the default bottom of 1 <<
    // 30 is cut to the picture's height.
    int y1 = std::clamp(rows.bottom, y0, picture.height);
    while (y0 < y1 && same(y0)) ++y0;
    while (y1 > y0 && same(y1 - 1)) --y1;
    if (y0 == y1) return {};
    // Each row's first and last differing byte, found from either end.
    int x0 = picture.width;
    int x1 = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* now = &picture.rgb[row(y)];
        const uint8_t* was = &before.rgb[row(y)];
        const size_t first = size_t(std::mismatch(now, now + line, was).first - now);
        // Only the outermost rows are known to differ; one between them may be unchanged.
        if (first == line) continue;
        size_t last = line;
        while (last > first && now[last - 1] == was[last - 1]) --last;
        x0 = std::min(x0, int(first / 3));
        // Bytes become whole pixels: if bytes 7 to 9 differ, last is 10, and the pixels are 2 and
        // 3, so x0 is 2 and x1 is 4.
        x1 = std::max(x1, int((last - 1) / 3) + 1);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

SoftwareScaler::Update SoftwareScaler::Draw(const Picture& picture, const Picture& before,
                                            bool whole, const PixelBuffer& out, PictureRows rows) {
    const Size size{picture.width, picture.height};
    const Rect r = PictureRect({out.width, out.height}, size, aspect_);
    const auto outLine = [&](int oy) {
        return reinterpret_cast<uint32_t*>(out.pixels + size_t(r.y + oy) * size_t(out.pitch)) + r.x;
    };
    // The size check comes before ChangedRect, which indexes both pictures with the same offsets.
    // It also catches an empty `before`.
    if (whole || r != drawnRect_ || size != drawnSize_ || before.rgb.size() != picture.rgb.size()) {
        whole = true;
        drawnRect_ = r;
        drawnSize_ = size;
        const bool nearest = filter_ == Filter::kNearest;
        const Size pre = filter_ == Filter::kSharp ? SharpPrescale(size, r) : size;
        // The factor is 1 except for the sharp filter: 320 columns shown on 1067 are prescaled to
        // 1280, a factor of 4.
        columns_ = ScaleTaps(size.width, pre.width / size.width, r.width, nearest);
        rows_ = ScaleTaps(size.height, pre.height / size.height, r.height, nearest);
        for (int y = 0; y < out.height; ++y) {
            auto* line = reinterpret_cast<uint32_t*>(out.pixels + size_t(y) * size_t(out.pitch));
            std::fill(line, line + out.width, out.alphaMask);  // black
        }
    }
    // The changed source rectangle [x0, x1) x [y0, y1).
    int x0 = 0, x1 = size.width, y0 = 0, y1 = size.height;
    if (!whole) {
        const Rect changed = ChangedRect(picture, before, rows);
        if (changed.width == 0) return {};
        x0 = changed.x;
        x1 = changed.x + changed.width;
        y0 = changed.y;
        y1 = changed.y + changed.height;
    }
    // The output pixels whose taps reach into it.
    const auto span = [](const std::vector<Tap>& taps, int from, int to) {
        // Both scans need `first` and `second` never to fall along the taps, as ScaleTaps makes
        // them. With taps {0,0,0}, {0,1,64}, {0,1,192}, {1,1,0}, a change in pixel 1 alone gives
        // outputs 1 to 3.
        int a = 0;
        while (a < int(taps.size()) && taps[size_t(a)].second < from) ++a;
        int b = a;
        while (b < int(taps.size()) && taps[size_t(b)].first < to) ++b;
        return std::pair{a, b};
    };
    const auto [c0, c1] = span(columns_, x0, x1);
    const auto [r0, r1] = span(rows_, y0, y1);
    const uint32_t rs = out.redShift, gs = out.greenShift, bs = out.blueShift;
    const size_t line = size_t(size.width) * 3;
    for (int oy = r0; oy < r1; ++oy) {
        const Tap& ty = rows_[size_t(oy)];
        uint32_t* o = outLine(oy);
        // The test against r0 keeps the line copied from among those this call has already drawn.
        if (oy > r0 && ty == rows_[size_t(oy - 1)]) {  // a line repeated by the scale
            std::copy(outLine(oy - 1) + c0, outLine(oy - 1) + c1, o + c0);
            continue;
        }
        const uint8_t* top = &picture.rgb[size_t(ty.first) * line];
        const uint8_t* bottom = &picture.rgb[size_t(ty.second) * line];
        for (int ox = c0; ox < c1; ++ox) {
            const Tap& tx = columns_[size_t(ox)];
            // A column the scale repeats is the same pixel again.
            if (ox > c0 && tx == columns_[size_t(ox - 1)]) {
                o[ox] = o[ox - 1];
                continue;
            }
            const uint8_t* a = top + size_t(tx.first) * 3;
            const uint8_t* c = bottom + size_t(tx.first) * 3;
            uint32_t rgb[3];
            if (tx.weight == 0) {  // the column's own pixel, blended with the one below only
                for (int k = 0; k < 3; ++k) {
                    // The extra factor of 256 stands in for the column weights, so the same
                    // rounding and shift serve both branches.
                    rgb[k] = uint32_t(
                        (a[k] * (256 - ty.weight) * 256 + c[k] * ty.weight * 256 + 32768) >> 16);
                }
            } else {
                const uint8_t* b = top + size_t(tx.second) * 3;
                const uint8_t* d = bottom + size_t(tx.second) * 3;
                for (int k = 0; k < 3; ++k) {
                    // Each weight pair sums to 256, so the products carry a scale of 65536 and the
                    // result stays within 255. With 100 and 200 above, 200 twice below, and
                    // weights 64 and 128, upper is 32000, lower 51200 and the result 163.
                    const int upper = a[k] * (256 - tx.weight) + b[k] * tx.weight;
                    const int lower = c[k] * (256 - tx.weight) + d[k] * tx.weight;
                    rgb[k] =
                        uint32_t((upper * (256 - ty.weight) + lower * ty.weight + 32768) >> 16);
                }
            }
            o[ox] = rgb[0] << rs | rgb[1] << gs | rgb[2] << bs | out.alphaMask;
        }
    }
    if (whole) return {true, {0, 0, out.width, out.height}};
    // The spans count from the picture's corner, so r.x and r.y move them to buffer coordinates.
    return {false, {r.x + c0, r.y + r0, c1 - c0, r1 - r0}};
}

}  // namespace ts
