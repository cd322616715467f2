// The keyboard controller.
#include "platform/keyboard_controller.h"

#include <algorithm>

namespace ts {

namespace {
// The keyboard sends a byte in about a millisecond (11 bits at 10 to 16 kHz).
constexpr uint32_t kKeyboardBytesPerSecond = 1000;
}  // namespace

void KeyboardController::QueueScanCode(Cycles when, uint8_t scanCode) {
    auto pos = std::upper_bound(queue_.begin(), queue_.end(), when,
                                [](Cycles w, const QueuedByte& q) { return w < q.when; });
    queue_.insert(pos, {when, scanCode});
    scheduler_.Reschedule();
}

uint8_t KeyboardController::In8(uint16_t port) {
    if (port == kDataPort) {
        if (outputFull_) {
            outputFull_ = false;
            scheduler_.Reschedule();
        }
        return port60_;
    }
    return port == kControlPort ? port61_ : 0xFF;
}

void KeyboardController::Out8(uint16_t port, uint8_t value) {
    if (port == kControlPort) port61_ = value;
}

Cycles KeyboardController::NextDue() const {
    return !outputFull_ && !queue_.empty() ? queue_.front().when : kNever;
}

void KeyboardController::RunDue() {
    const Cycles now = scheduler_.Now();
    if (outputFull_ || queue_.empty() || queue_.front().when > now) return;
    port60_ = queue_.front().byte;
    queue_.pop_front();
    outputFull_ = true;
    pic_.Raise(kIrqKeyboard);
    // The next byte follows no sooner than the keyboard can send it.
    const Cycles gap = scheduler_.CpuHz() / kKeyboardBytesPerSecond;
    if (!queue_.empty() && queue_.front().when < now + gap) {
        for (auto& q : queue_) q.when = std::max(q.when, now + gap);
    }
}

}  // namespace ts
