// The frames of a run: the monitor's picture and its changed rows.
#include "capture/frame.h"

#include <algorithm>
#include <cstring>

namespace ts {

const Picture& FrameMaker::Now() {
    const Vga::Displayed shown = vga_.DisplayedMemory();
    const std::span<const uint8_t> bytes = shown.bytes;
    if (!seen_ || seenMode_ != vga_.Mode() || picture_.width != shown.width ||
        picture_.height != shown.height) {
        // A new mode: a picture of its own, after a black screen.
        picture_ = vga_.MonitorPicture();
        before_ =
            Picture{picture_.width, picture_.height, std::vector<uint8_t>(picture_.rgb.size(), 0)};
        top_ = 0;
        bottom_ = picture_.height;
        seenMemory_.assign(bytes.begin(), bytes.end());
    } else if (seenDac_ != vga_.Dac()) {
        // Every colour may have changed.
        Widen(0, shown.height);
        vga_.MonitorRows(picture_, 0, shown.height);
        seenMemory_.assign(bytes.begin(), bytes.end());
    } else if (std::memcmp(seenMemory_.data(), bytes.data(), bytes.size()) != 0) {
        // The stretches from the first that differs to the last.
        const size_t stretch = shown.bytesPerStretch;
        size_t first = 0, last = bytes.size() / stretch - 1;
        while (std::memcmp(&seenMemory_[first * stretch], &bytes[first * stretch], stretch) == 0)
            ++first;
        while (std::memcmp(&seenMemory_[last * stretch], &bytes[last * stretch], stretch) == 0)
            --last;
        std::memcpy(&seenMemory_[first * stretch], &bytes[first * stretch],
                    (last + 1 - first) * stretch);
        const int top = int(first) * shown.rowsPerStretch;
        const int bottom = int(last + 1) * shown.rowsPerStretch;
        Widen(top, bottom);
        vga_.MonitorRows(picture_, top, bottom);
    }
    seen_ = true;
    seenMode_ = vga_.Mode();
    seenDac_ = vga_.Dac();
    return picture_;
}

void FrameMaker::Widen(int top, int bottom) {
    const size_t line = size_t(picture_.width) * 3;
    const auto keep = [&](int from, int to) {
        if (from >= to) return;
        std::copy(picture_.rgb.begin() + std::ptrdiff_t(size_t(from) * line),
                  picture_.rgb.begin() + std::ptrdiff_t(size_t(to) * line),
                  before_.rgb.begin() + std::ptrdiff_t(size_t(from) * line));
    };
    if (top_ >= bottom_) {
        keep(top, bottom);
        top_ = top;
        bottom_ = bottom;
        return;
    }
    // The rows between the two ranges have not changed: the picture holds what the last frame
    // showed there.
    keep(std::min(top, top_), top_);
    keep(bottom_, std::max(bottom, bottom_));
    top_ = std::min(top, top_);
    bottom_ = std::max(bottom, bottom_);
}

Frame FrameMaker::Take() {
    Now();
    if (keepIndexed_) indexed_ = vga_.MonitorIndexed();
    const Frame frame{picture_, before_, top_, bottom_, keepIndexed_ ? &indexed_ : nullptr};
    top_ = bottom_ = 0;
    return frame;
}

}  // namespace ts
