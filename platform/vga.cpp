// The VGA card: DAC, retrace and the monitor's picture.
#include "platform/vga.h"

#include <algorithm>

namespace ts {

Cycles Vga::FrameStart(uint64_t frame) const {
    return MulDiv(frame, scheduler_.CpuHz(), kRetraceHz);
}

bool Vga::InRetrace(Cycles when) const {
    // Frame k's retrace starts at k * cpuHz / 70 and lasts the pulse's lines of the frame's.
    const uint32_t cpuHz = scheduler_.CpuHz();
    uint64_t k = MulDiv(when, kRetraceHz, cpuHz);
    while (FrameStart(k + 1) <= when) ++k;
    while (k > 0 && FrameStart(k) > when) --k;
    const Cycles start = FrameStart(k);
    const Cycles pulse = MulDiv(kRetracePulseLines, cpuHz, uint64_t(kLinesPerFrame) * kRetraceHz);
    return when - start < pulse;
}

Cycles Vga::NextRetraceStart(Cycles after) const {
    uint64_t k = MulDiv(after, kRetraceHz, scheduler_.CpuHz());
    while (FrameStart(k) <= after) ++k;
    return FrameStart(k);
}

void Vga::AddRetraceObserver(RetraceObserver* observer) {
    retraceObservers_.push_back(observer);
}

void Vga::RemoveRetraceObserver(RetraceObserver* observer) {
    std::erase(retraceObservers_, observer);
}

void Vga::RunDue() {
    // Observers see the monitor at the start of each vertical retrace.
    while (nextRetrace_ <= scheduler_.Now()) {
        const Cycles at = nextRetrace_;
        ++retraceCount_;
        nextRetrace_ = FrameStart(retraceCount_);
        for (auto* observer : std::vector<RetraceObserver*>(retraceObservers_))
            observer->OnRetrace(at);
    }
}

uint8_t Vga::In8(uint16_t port) {
    if (port == kInputStatus1Port) {
        const bool retrace = InRetrace(scheduler_.Now());
        return uint8_t((retrace ? 0x08 : 0) | (retrace ? 0x01 : 0));
    }
    return 0xFF;
}

void Vga::Out8(uint16_t port, uint8_t value) {
    switch (port) {
        case kDacWriteIndexPort:
            dacWriteIndex_ = value;
            dacComponent_ = 0;
            break;
        case kDacDataPort:
            dac_[dacWriteIndex_ * 3 + dacComponent_] = value & 0x3F;
            if (++dacComponent_ == 3) {
                dacComponent_ = 0;
                ++dacWriteIndex_;
            }
            break;
        default:
            break;
    }
}

Vga::Displayed Vga::DisplayedMemory() const {
    if (mode_ == kModeGraphics) return {memory_.Video().first(320 * 200), 320, 1, 320, 200};
    return {memory_.Text(), 160, 16, 720, 400};
}

Vga::Picture Vga::MonitorPicture() const {
    Picture picture;
    picture.width = mode_ == kModeGraphics ? 320 : 720;
    picture.height = mode_ == kModeGraphics ? 200 : 400;
    picture.rgb.resize(size_t(picture.width) * size_t(picture.height) * 3);
    DrawRows(picture, 0, picture.height);
    return picture;
}

Vga::IndexedPicture Vga::MonitorIndexed() const {
    IndexedPicture picture;
    for (size_t i = 0; i < dac_.size(); ++i)
        picture.palette[i] = uint8_t((dac_[i] << 2) | (dac_[i] >> 4));
    if (mode_ == kModeGraphics) {
        picture.width = 320;
        picture.height = 200;
        const uint8_t* video = memory_.Video().data();
        picture.index.assign(video, video + 320 * 200);
        return picture;
    }
    picture.width = 720;
    picture.height = 400;
    picture.index.resize(720 * 400);
    const uint8_t* text = memory_.Text().data();
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const uint8_t ch = text[(row * 80 + col) * 2];
            const uint8_t attr = text[(row * 80 + col) * 2 + 1];
            const uint8_t* glyph = TextGlyph(ch);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 9; ++x) {
                    const int bitX = x < 8 ? x : ((ch >= 0xC0 && ch <= 0xDF) ? 7 : -1);
                    const bool on = bitX >= 0 && (glyph[y] & (0x80 >> bitX));
                    picture.index[size_t((row * 16 + y) * 720 + col * 9 + x)] =
                        on ? uint8_t(attr & 0x0F) : uint8_t((attr >> 4) & 0x07);
                }
            }
        }
    }
    return picture;
}

void Vga::MonitorRows(Picture& picture, int top, int bottom) const {
    const int width = mode_ == kModeGraphics ? 320 : 720;
    const int height = mode_ == kModeGraphics ? 200 : 400;
    if (picture.width != width || picture.height != height ||
        picture.rgb.size() != size_t(width) * size_t(height) * 3) {
        picture = MonitorPicture();
        return;
    }
    DrawRows(picture, std::clamp(top, 0, height), std::clamp(bottom, 0, height));
}

void Vga::DrawRows(Picture& picture, int top, int bottom) const {
    if (mode_ == kModeGraphics) {
        // The DAC's 6-bit components expanded to 8 once, then one lookup a pixel.
        std::array<uint8_t, 768> colours;
        for (size_t i = 0; i < colours.size(); ++i) colours[i] = DacTo8Bits(dac_[i]);
        const uint8_t* video = memory_.Video().data();
        uint8_t* out = picture.rgb.data();
        for (int i = top * 320; i < bottom * 320; ++i) {
            const uint8_t* c = &colours[video[i] * 3];
            out[i * 3] = c[0];
            out[i * 3 + 1] = c[1];
            out[i * 3 + 2] = c[2];
        }
        return;
    }
    const uint8_t* text = memory_.Text().data();
    for (int row = top / 16; row < (bottom + 15) / 16 && row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const uint8_t ch = text[(row * 80 + col) * 2];
            const uint8_t attr = text[(row * 80 + col) * 2 + 1];
            const uint8_t* fg = &dac_[(attr & 0x0F) * 3];
            const uint8_t* bg = &dac_[((attr >> 4) & 0x07) * 3];
            const uint8_t* glyph = TextGlyph(ch);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 9; ++x) {
                    // The ninth column repeats the eighth for the line-drawing characters.
                    const int bitX = x < 8 ? x : ((ch >= 0xC0 && ch <= 0xDF) ? 7 : -1);
                    const bool on = bitX >= 0 && (glyph[y] & (0x80 >> bitX));
                    const uint8_t* c = on ? fg : bg;
                    uint8_t* out = &picture.rgb[((row * 16 + y) * 720 + col * 9 + x) * 3];
                    out[0] = DacTo8Bits(c[0]);
                    out[1] = DacTo8Bits(c[1]);
                    out[2] = DacTo8Bits(c[2]);
                }
            }
        }
    }
}

}  // namespace ts
