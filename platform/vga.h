// The VGA card: the display mode, the DAC (256 colours of three 6-bit components), input status 1
// with the vertical retrace of a 70 Hz display, and the picture a monitor shows.
//
// Ports: 3C8h DAC write index, 3C9h DAC data (three components an entry, then the index moves on),
// 3DAh input status 1 (bit 3 vertical retrace, bit 0 display disabled).
// Video memory (A000h, and the text buffer at B800h) is part of the machine's memory; the VGA
// reads it to make the monitor's picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/memory.h"
#include "platform/picture.h"
#include "platform/private/device.h"
#include "platform/scheduler.h"

namespace ts {

// Display modes the virtual VGA knows.
inline constexpr uint8_t kModeText = 0x03;
inline constexpr uint8_t kModeGraphics = 0x13;

// The frame rate in the show's modes (both 70 Hz) and the retrace pulse: 2 of a frame's 449 lines.
inline constexpr uint32_t kRetraceHz = 70;
inline constexpr uint32_t kLinesPerFrame = 449;
inline constexpr uint32_t kRetracePulseLines = 2;

// Something that wants to see the monitor's picture, once per vertical retrace.
class RetraceObserver {
  public:
    virtual ~RetraceObserver() = default;
    virtual void OnRetrace(Cycles when) = 0;
};

// The DAC's output stage: a 6-bit component spread over 8 bits (0 stays 0, 63 becomes 255).
inline constexpr uint8_t DacTo8Bits(uint8_t v) {
    return uint8_t((v << 2) | (v >> 4));
}

class Vga : public PortDevice, public TimedDevice {
  public:
    // The DAC's write index and data, and input status 1 (the retrace bits).
    static constexpr uint16_t kDacWriteIndexPort = 0x3C8;
    static constexpr uint16_t kDacDataPort = 0x3C9;
    static constexpr uint16_t kInputStatus1Port = 0x3DA;
    static constexpr std::array<uint16_t, 3> kPorts{kDacWriteIndexPort, kDacDataPort,
                                                    kInputStatus1Port};

    Vga(Scheduler& scheduler, const Memory& memory) : scheduler_(scheduler), memory_(memory) {}

    uint8_t Mode() const { return mode_; }
    void SetMode(uint8_t mode) { mode_ = mode; }

    const std::array<uint8_t, 768>& Dac() const { return dac_; }
    // One component of the DAC, `index` = entry * 3 + component; six bits are kept.
    void SetDacComponent(uint32_t index, uint8_t value) { dac_[index % 768] = value & 0x3F; }

    bool InRetrace(Cycles when) const;
    Cycles NextRetraceStart(Cycles after) const;
    void AddRetraceObserver(RetraceObserver* observer);
    void RemoveRetraceObserver(RetraceObserver* observer);

    // What the monitor shows now: 320 x 200 RGB bytes (6-bit DAC values expanded to 8 bits) in
    // mode 13h; the text screen rendered with the built-in 8 x 16 font (720 x 400 cells of
    // 9 x 16) in mode 03h. Width and height are returned with the pixels.
    using Picture = ts::Picture;
    Picture MonitorPicture() const;
    // The same picture before the DAC's lookup: one DAC index a pixel, and the DAC with its
    // components expanded to 8 bits, as MonitorPicture expands them.
    using IndexedPicture = ts::IndexedPicture;
    IndexedPicture MonitorIndexed() const;
    // Brings rows [top, bottom) of `picture`, an earlier MonitorPicture(), up to what the monitor
    // shows now (in text mode, the character rows they fall in); a picture of another size is
    // made afresh.
    void MonitorRows(Picture& picture, int top, int bottom) const;

    // The memory the monitor shows in the present mode (video memory in mode 13h, the text
    // buffer in mode 03h) and how it maps onto the rows of MonitorPicture(): each stretch of
    // `bytesPerStretch` bytes makes `rowsPerStretch` rows (one line of pixels; a text row of
    // 80 cells, 16 lines high), `height` rows in all.
    struct Displayed {
        std::span<const uint8_t> bytes;
        size_t bytesPerStretch;
        int rowsPerStretch;
        int width;
        int height;
    };
    Displayed DisplayedMemory() const;

    std::span<const uint16_t> Ports() const override { return kPorts; }
    uint8_t In8(uint16_t port) override;
    void Out8(uint16_t port, uint8_t value) override;
    Cycles NextDue() const override { return nextRetrace_; }
    void RunDue() override;

  private:
    Cycles FrameStart(uint64_t frame) const;
    void DrawRows(Picture& picture, int top, int bottom) const;

    Scheduler& scheduler_;
    const Memory& memory_;
    uint8_t mode_ = kModeText;
    std::array<uint8_t, 768> dac_{};
    uint8_t dacWriteIndex_ = 0;
    uint8_t dacComponent_ = 0;
    std::vector<RetraceObserver*> retraceObservers_;
    Cycles nextRetrace_ = 0;
    uint64_t retraceCount_ = 0;
};

// The 16 rows of the 8 x 16 text-mode glyph of a code page 437 character, top row first, bit 7
// the leftmost pixel (the VGA's character generator; see vga_font.cpp).
const uint8_t* TextGlyph(uint8_t ch);

}  // namespace ts
