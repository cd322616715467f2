// The keyboard: the set-1 table, the keys held and their repeat, the controller's port 60h.
#include "platform/keyboard.h"

#include <algorithm>
#include <cctype>

namespace ts {
namespace {

// The keyboard sends a byte in about a millisecond (11 bits at 10 to 16 kHz).
constexpr uint32_t kKeyboardBytesPerSecond = 1000;

constexpr NamedKey kKeys[] = {
    // The main block, row by row.
    {"esc", {0x01, false}},
    {"1", {0x02, false}},
    {"2", {0x03, false}},
    {"3", {0x04, false}},
    {"4", {0x05, false}},
    {"5", {0x06, false}},
    {"6", {0x07, false}},
    {"7", {0x08, false}},
    {"8", {0x09, false}},
    {"9", {0x0A, false}},
    {"0", {0x0B, false}},
    {"minus", {0x0C, false}},
    {"equals", {0x0D, false}},
    {"backspace", {0x0E, false}},
    {"tab", {0x0F, false}},
    {"q", {0x10, false}},
    {"w", {0x11, false}},
    {"e", {0x12, false}},
    {"r", {0x13, false}},
    {"t", {0x14, false}},
    {"y", {0x15, false}},
    {"u", {0x16, false}},
    {"i", {0x17, false}},
    {"o", {0x18, false}},
    {"p", {0x19, false}},
    {"lbracket", {0x1A, false}},
    {"rbracket", {0x1B, false}},
    {"enter", {0x1C, false}},
    {"lctrl", {0x1D, false}},
    {"a", {0x1E, false}},
    {"s", {0x1F, false}},
    {"d", {0x20, false}},
    {"f", {0x21, false}},
    {"g", {0x22, false}},
    {"h", {0x23, false}},
    {"j", {0x24, false}},
    {"k", {0x25, false}},
    {"l", {0x26, false}},
    {"semicolon", {0x27, false}},
    {"apostrophe", {0x28, false}},
    {"grave", {0x29, false}},
    {"lshift", {0x2A, false}},
    {"backslash", {0x2B, false}},
    {"z", {0x2C, false}},
    {"x", {0x2D, false}},
    {"c", {0x2E, false}},
    {"v", {0x2F, false}},
    {"b", {0x30, false}},
    {"n", {0x31, false}},
    {"m", {0x32, false}},
    {"comma", {0x33, false}},
    {"period", {0x34, false}},
    {"slash", {0x35, false}},
    {"rshift", {0x36, false}},
    {"kpmultiply", {0x37, false}},
    {"lalt", {0x38, false}},
    {"space", {0x39, false}},
    {"capslock", {0x3A, false}},
    {"f1", {0x3B, false}},
    {"f2", {0x3C, false}},
    {"f3", {0x3D, false}},
    {"f4", {0x3E, false}},
    {"f5", {0x3F, false}},
    {"f6", {0x40, false}},
    {"f7", {0x41, false}},
    {"f8", {0x42, false}},
    {"f9", {0x43, false}},
    {"f10", {0x44, false}},
    {"numlock", {0x45, false}},
    {"scrolllock", {0x46, false}},
    // The keypad: its arrows are the digits' keys and send no prefix.
    {"kp7", {0x47, false}},
    {"kp8", {0x48, false}},
    {"kp9", {0x49, false}},
    {"kpminus", {0x4A, false}},
    {"kp4", {0x4B, false}},
    {"kp5", {0x4C, false}},
    {"kp6", {0x4D, false}},
    {"kpplus", {0x4E, false}},
    {"kp1", {0x4F, false}},
    {"kp2", {0x50, false}},
    {"kp3", {0x51, false}},
    {"kp0", {0x52, false}},
    {"kpperiod", {0x53, false}},
    // The 102nd key, between the left Shift and Z on keyboards outside the US.
    {"intlbackslash", {0x56, false}},
    {"f11", {0x57, false}},
    {"f12", {0x58, false}},
    // The keys of the 101-key keyboard that share a code with an older key and tell themselves
    // apart by the E0h prefix.
    {"kpenter", {0x1C, true}},
    {"rctrl", {0x1D, true}},
    {"kpdivide", {0x35, true}},
    {"ralt", {0x38, true}},
    {"home", {0x47, true}},
    {"up", {0x48, true}},
    {"pgup", {0x49, true}},
    {"left", {0x4B, true}},
    {"right", {0x4D, true}},
    {"end", {0x4F, true}},
    {"down", {0x50, true}},
    {"pgdn", {0x51, true}},
    {"insert", {0x52, true}},
    {"delete", {0x53, true}},
    {"lwin", {0x5B, true}},
    {"rwin", {0x5C, true}},
    {"menu", {0x5D, true}},
};

}  // namespace

// ---- Scan code set 1 ----------------------------------------------------------------------

std::span<const NamedKey> Set1Keys() {
    return kKeys;
}

std::optional<Set1Key> Set1KeyByName(std::string_view name) {
    const auto same = [&](std::string_view k) {
        return std::equal(k.begin(), k.end(), name.begin(), name.end(), [](char a, char b) {
            return a == char(std::tolower(static_cast<unsigned char>(b)));
        });
    };
    for (const auto& k : kKeys)
        if (same(k.name)) return k.key;
    return std::nullopt;
}

std::vector<uint8_t> Set1Make(Set1Key key) {
    if (key.make == 0) return {};
    if (key.extended) return {0xE0, key.make};
    return {key.make};
}

std::vector<uint8_t> Set1Break(Set1Key key) {
    if (key.make == 0) return {};
    if (key.extended) return {0xE0, uint8_t(key.make | 0x80)};
    return {uint8_t(key.make | 0x80)};
}

std::vector<uint8_t> Set1PauseKey() {
    return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5};
}

std::vector<uint8_t> MakeCodesForKeyName(std::string_view name) {
    const auto key = Set1KeyByName(name);
    return key ? Set1Make(*key) : std::vector<uint8_t>{};
}

std::vector<uint8_t> BreakCodesForKeyName(std::string_view name) {
    const auto key = Set1KeyByName(name);
    return key ? Set1Break(*key) : std::vector<uint8_t>{};
}

// ---- The typematic repeat -----------------------------------------------------------------

// 0.5 + k / 10.9 seconds is (109 + 20 k) / 218.
static_assert(kTypematicDelay == 109.0 / 218 && kTypematicRate == 218.0 / 20);

Cycles TypematicRepeatAt(Cycles down, uint64_t k, uint32_t cpuHz) {
    return down + MulDiv(109 + 20 * k, cpuHz, 218);
}

struct Keyboard::Chain {
    Keyboard& keyboard;
    std::vector<uint8_t> make;
    Cycles down = 0;
    std::optional<Cycles> until;
    uint64_t next = 0;  // the repeat to send next
    bool stopped = false;

    Cycles NextAt() const { return TypematicRepeatAt(down, next, keyboard.scheduler_.CpuHz()); }
    void SendNext(Cycles at) {
        for (uint8_t b : make) keyboard.QueueScanCode(at, b);
        ++next;
        ++*keyboard.sent_;
    }
};

Keyboard::Keyboard(Scheduler& scheduler, Pic& pic)
    : scheduler_(scheduler), pic_(pic), sent_(std::make_shared<uint64_t>(0)) {}

Keyboard::~Keyboard() = default;

void Keyboard::SendAhead(const std::shared_ptr<Chain>& chain) {
    const Cycles at = chain->NextAt();
    if (at >= *chain->until) return;
    chain->SendNext(at);
    // The one after it is handed over when this one is due.
    chain->keyboard.scheduler_.At(at, [chain] { SendAhead(chain); });
}

void Keyboard::SendAtItsTime(const std::shared_ptr<Chain>& chain) {
    const Cycles at = chain->NextAt();
    chain->keyboard.scheduler_.At(at, [chain, at] {
        if (chain->stopped) return;
        chain->SendNext(at);
        SendAtItsTime(chain);
    });
}

void Keyboard::Repeat(const std::vector<uint8_t>& make, Cycles down, Cycles until) {
    if (make.empty()) return;
    SendAhead(std::make_shared<Chain>(Chain{*this, make, down, until}));
}

void Keyboard::StopRepeat() {
    if (open_) open_->stopped = true;
    open_.reset();
    repeating_.reset();
}

// ---- Keys pressed now -----------------------------------------------------------------------

void Keyboard::Send(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) QueueScanCode(scheduler_.Now(), b);
}

void Keyboard::Press(Set1Key key) {
    if (key.make == 0) return;
    const std::vector<uint8_t> make = Set1Make(key);
    Send(make);
    if (!Held(key)) held_.push_back(key);
    // The key pressed last repeats; the one before it stops.
    StopRepeat();
    open_ = std::make_shared<Chain>(Chain{*this, make, scheduler_.Now(), std::nullopt});
    SendAtItsTime(open_);
    repeating_ = key;
}

bool Keyboard::Release(Set1Key key) {
    const auto it = std::find(held_.begin(), held_.end(), key);
    if (it == held_.end()) return false;
    held_.erase(it);
    Send(Set1Break(key));
    if (repeating_ == key) StopRepeat();
    return true;
}

bool Keyboard::ReleaseAll() {
    const bool any = !held_.empty();
    while (!held_.empty()) Release(held_.back());
    return any;
}

void Keyboard::PressPause() {
    Send(Set1PauseKey());
}

bool Keyboard::Held(Set1Key key) const {
    return std::find(held_.begin(), held_.end(), key) != held_.end();
}

// ---- The controller -------------------------------------------------------------------------

void Keyboard::QueueScanCode(Cycles when, uint8_t scanCode) {
    auto pos = std::upper_bound(queue_.begin(), queue_.end(), when,
                                [](Cycles w, const QueuedByte& q) { return w < q.when; });
    queue_.insert(pos, {when, scanCode});
    scheduler_.Reschedule();
}

uint8_t Keyboard::In8(uint16_t port) {
    if (port == kDataPort) {
        if (outputFull_) {
            outputFull_ = false;
            scheduler_.Reschedule();
        }
        return port60_;
    }
    return port == kControlPort ? port61_ : 0xFF;
}

void Keyboard::Out8(uint16_t port, uint8_t value) {
    if (port == kControlPort) port61_ = value;
}

Cycles Keyboard::NextDue() const {
    return !outputFull_ && !queue_.empty() ? queue_.front().when : kNever;
}

void Keyboard::RunDue() {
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
