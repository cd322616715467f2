// The virtual PC: time and interrupts, the 8259, the PIT, the keyboard controller, the VGA
// ports, and the BIOS and DOS services.
#include "platform/pc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace ts {

namespace {

// IRQ lines and the vectors the BIOS maps them to.
constexpr int kIrqTimer = 0;
constexpr int kIrqKeyboard = 1;
constexpr uint8_t kVectorTimer = 0x08;
constexpr uint8_t kVectorKeyboard = 0x09;
constexpr uint8_t kVectorUserTick = 0x1C;

// Far addresses of the BIOS's own routines in the ROM segment.
constexpr FarPtr kBiosTimer{0xFEA5, kBiosSegment};
constexpr FarPtr kBiosKeyboard{0xE987, kBiosSegment};
constexpr FarPtr kBiosIret{0xFF53, kBiosSegment};

// The BIOS data area's tick counter at 0040:006C.
constexpr FarPtr kBiosTickCount{0x006C, 0x0040};

// The BIOS keyboard buffer holds 16 words, one always free: 15 keystrokes.
constexpr size_t kKeyBufferCapacity = 15;

// The keyboard sends a byte in about a millisecond (11 bits at 10 to 16 kHz).
constexpr uint32_t kKeyboardBytesPerSecond = 1000;

// Set-1 make codes to the ASCII the BIOS stores, unshifted and shifted (0: no keystroke).
struct KeyAscii {
    uint8_t plain, shifted;
};
constexpr KeyAscii kAscii[0x59] = {
    {0, 0},     {27, 27},    {'1', '!'}, {'2', '@'}, {'3', '#'}, {'4', '$'},  {'5', '%'},
    {'6', '^'}, {'7', '&'},  {'8', '*'}, {'9', '('}, {'0', ')'}, {'-', '_'},  {'=', '+'},
    {8, 8},     {9, 0},      {'q', 'Q'}, {'w', 'W'}, {'e', 'E'}, {'r', 'R'},  {'t', 'T'},
    {'y', 'Y'}, {'u', 'U'},  {'i', 'I'}, {'o', 'O'}, {'p', 'P'}, {'[', '{'},  {']', '}'},
    {13, 13},   {0, 0},      {'a', 'A'}, {'s', 'S'}, {'d', 'D'}, {'f', 'F'},  {'g', 'G'},
    {'h', 'H'}, {'j', 'J'},  {'k', 'K'}, {'l', 'L'}, {';', ':'}, {'\'', '"'}, {'`', '~'},
    {0, 0},     {'\\', '|'}, {'z', 'Z'}, {'x', 'X'}, {'c', 'C'}, {'v', 'V'},  {'b', 'B'},
    {'n', 'N'}, {'m', 'M'},  {',', '<'}, {'.', '>'}, {'/', '?'}, {0, 0},      {'*', '*'},
    {0, 0},     {' ', ' '},  {0, 0},     {0, 0},     {0, 0},     {0, 0},      {0, 0},
    {0, 0},     {0, 0},      {0, 0},     {0, 0},     {0, 0},     {0, 0},      {0, 0},
    {0, 0},     {0, 0},      {0, 0},     {0, 0},     {'-', '-'}, {0, 0},      {0, 0},
    {0, 0},     {'+', '+'},  {0, 0},     {0, 0},     {0, 0},     {0, 0},      {0, 0},
    {0, 0},     {0, 0},      {0, 0},     {0, 0},     {0, 0},
};

// Make codes that the BIOS stores with ASCII 0 (function keys, the cursor and editing block).
bool IsExtendedKeystroke(uint8_t make) {
    return (make >= 0x3B && make <= 0x44) || (make >= 0x47 && make <= 0x53) || make == 0x57 ||
           make == 0x58;
}

// The 16 colours of the text modes, loaded into the DAC by every mode set.
constexpr uint8_t kTextColours[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},
    {42, 21, 0},  {42, 42, 42}, {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
    {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

__extension__ typedef unsigned __int128 Wide;

// a * b / c without overflow, rounded down.
Cycles MulDiv(uint64_t a, uint64_t b, uint64_t c) {
    return Cycles((Wide(a) * b) / c);
}

bool HasDosForbiddenCharacter(const std::string& name) {
    return name.empty() || name.find_first_of("/\\:") != std::string::npos;
}

}  // namespace

// ---- Construction -----------------------------------------------------------------------

Pc::Pc(Options options) : options_(std::move(options)), memory_(kMemorySize, 0) {
    if (options_.cpuHz == 0) options_.cpuHz = kDefaultCpuHz;
    if (options_.clock) {
        const auto& c = *options_.clock;
        clockStartHundredths_ = ((int64_t(c[0]) * 60 + c[1]) * 60 + c[2]) * 100 + c[3];
    }
    // The vector table: every vector at the BIOS's IRET stub, then the BIOS's own handlers.
    for (int n = 0; n < 256; ++n) SetVector(uint8_t(n), kBiosIret);
    PlaceRoutine(kBiosTimer, [this] { BiosTimerInt(); });
    PlaceRoutine(kBiosKeyboard, [this] { BiosKeyboardInt(); });
    SetVector(kVectorTimer, kBiosTimer);
    SetVector(kVectorKeyboard, kBiosKeyboard);
    nextTimerTick_ = MulDiv(1, uint64_t(kPitDivisor) * options_.cpuHz, kPitHz);
    nextRetrace_ = 0;
    // The machine boots in text mode with the text colours in the DAC and a blank screen.
    videoMode_ = kModeText;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) dac_[i * 3 + k] = kTextColours[i][k];
    auto text = TextMemory();
    for (size_t i = 0; i < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    ScheduleNext();
}

Pc::~Pc() {
    for (auto& [handle, file] : files_) std::fclose(file);
}

// ---- Time and events --------------------------------------------------------------------

void Pc::Spend(Cycles cycles) {
    const Cycles target = now_ + cycles;
    while (nextDue_ <= target) {
        if (nextDue_ > now_) now_ = nextDue_;
        RunDue();
        ScheduleNext();
        if (now_ >= target) return;
    }
    now_ = target;
}

void Pc::SetPowerOffAt(std::optional<Cycles> when) {
    powerOffAt_ = when;
    ScheduleNext();
}

void Pc::At(Cycles when, std::function<void()> action) {
    events_.push_back({when, eventOrder_++, std::move(action)});
    std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
        return a.when != b.when ? a.when < b.when : a.order < b.order;
    });
    ScheduleNext();
}

void Pc::RunDue() {
    // The PIT: IRQ 0 once per 65,536 input clocks. A tick raised while the last one is still
    // pending merges with it, as the 8259's request latch does.
    while (nextTimerTick_ <= now_) {
        RaiseIrq(kIrqTimer);
        ++timerTicksScheduled_;
        nextTimerTick_ =
            MulDiv(timerTicksScheduled_ + 1, uint64_t(kPitDivisor) * options_.cpuHz, kPitHz);
    }
    // The VGA: observers see the monitor at the start of each vertical retrace.
    while (nextRetrace_ <= now_) {
        const Cycles at = nextRetrace_;
        ++retraceCount_;
        nextRetrace_ = MulDiv(retraceCount_, options_.cpuHz, kRetraceHz);
        for (auto* observer : std::vector<RetraceObserver*>(retraceObservers_))
            observer->OnRetrace(at);
    }
    KeyboardControllerPump();
    if (voice_.playing && voice_.playing->end <= now_) VoiceFinish();
    // Front-end events run on the main flow only, never inside a handler.
    while (interruptDepth_ == 0 && !events_.empty() && events_.front().when <= now_) {
        auto action = std::move(events_.front().action);
        events_.erase(events_.begin());
        action();
    }
    if (powerOffAt_ && *powerOffAt_ <= now_ && interruptDepth_ == 0) {
        powerOffAt_.reset();
        throw PowerOff{};
    }
    DeliverInterrupts();
}

void Pc::ScheduleNext() {
    Cycles next = std::min(nextTimerTick_, nextRetrace_);
    if (!outputFull_ && !keyQueue_.empty()) next = std::min(next, keyQueue_.front().when);
    if (interruptDepth_ == 0) {
        if (!events_.empty()) next = std::min(next, events_.front().when);
        if (powerOffAt_) next = std::min(next, *powerOffAt_);
    }
    if (voice_.playing) next = std::min(next, voice_.playing->end);
    nextDue_ = next;
}

void Pc::DeliverInterrupts() {
    while (interruptFlag_) {
        const uint8_t pending = irr_ & uint8_t(~imr_);
        int line = -1;
        for (int l = 0; l < 8; ++l) {
            const uint8_t bit = uint8_t(1u << l);
            if (isr_ & bit) break;  // this line or a higher priority one is in service
            if (pending & bit) {
                line = l;
                break;
            }
        }
        if (line < 0) return;
        irr_ &= uint8_t(~(1u << line));
        isr_ |= uint8_t(1u << line);
        Spend(cost::kHardInt);
        CallInterruptRoutine(Vector(uint8_t(kVectorTimer + line)));
    }
}

// ---- Memory -----------------------------------------------------------------------------

uint16_t Pc::PeekWord(FarPtr p) const {
    FarPtr high{uint16_t(p.offset + 1), p.segment};
    return uint16_t(Peek(p) | (Peek(high) << 8));
}

void Pc::PokeWord(FarPtr p, uint16_t v) {
    Poke(p, uint8_t(v));
    Poke({uint16_t(p.offset + 1), p.segment}, uint8_t(v >> 8));
}

// ---- Processor --------------------------------------------------------------------------

void Pc::Sti() {
    interruptFlag_ = true;
    DeliverInterrupts();
}

void Pc::PlaceRoutine(FarPtr where, Routine routine) {
    routines_[where.Linear()] = std::move(routine);
}

void Pc::CallInterruptRoutine(FarPtr where) {
    const bool savedFlag = interruptFlag_;
    interruptFlag_ = false;
    ++interruptDepth_;
    struct Leave {
        Pc& pc;
        bool flag;
        ~Leave() {
            --pc.interruptDepth_;
            pc.interruptFlag_ = flag;
        }
    } leave{*this, savedFlag};
    auto it = routines_.find(where.Linear());
    if (it != routines_.end()) {
        auto routine = it->second;  // the routine may replace itself while it runs
        routine();
    }
}

void Pc::Int(uint8_t n) {
    Spend(cost::kSoftInt);
    CallInterruptRoutine(Vector(n));
}

FarPtr Pc::Vector(uint8_t n) const {
    const FarPtr slot{uint16_t(n * 4), 0};
    return {PeekWord(slot), PeekWord({uint16_t(n * 4 + 2), 0})};
}

void Pc::SetVector(uint8_t n, FarPtr target) {
    PokeWord({uint16_t(n * 4), 0}, target.offset);
    PokeWord({uint16_t(n * 4 + 2), 0}, target.segment);
}

// ---- Ports ------------------------------------------------------------------------------

uint8_t Pc::In8(uint16_t port) {
    Spend(cost::kPortIo);
    switch (port) {
        case 0x60:
            if (outputFull_) {
                outputFull_ = false;
                ScheduleNext();
            }
            return port60_;
        case 0x61:
            return port61_;
        case 0x21:
            return imr_;
        case 0x3DA: {
            const bool retrace = InRetrace(now_);
            return uint8_t((retrace ? 0x08 : 0) | (retrace ? 0x01 : 0));
        }
        case 0x388:
            return 0x06;  // OPL2 status: no timer has expired
        default:
            return 0xFF;
    }
}

void Pc::Out8(uint16_t port, uint8_t value) {
    Spend(cost::kPortIo);
    switch (port) {
        case 0x20:
            if (value == 0x20) {  // non-specific EOI: the highest-priority line in service
                ++eoiCount_;
                for (int l = 0; l < 8; ++l) {
                    if (isr_ & (1u << l)) {
                        isr_ &= uint8_t(~(1u << l));
                        break;
                    }
                }
                ScheduleNext();
            }
            break;
        case 0x21:
            imr_ = value;
            break;
        case 0x61:
            port61_ = value;
            break;
        case 0x3C8:
            dacWriteIndex_ = value;
            dacComponent_ = 0;
            break;
        case 0x3C9:
            dac_[dacWriteIndex_ * 3 + dacComponent_] = value & 0x3F;
            if (++dacComponent_ == 3) {
                dacComponent_ = 0;
                ++dacWriteIndex_;
            }
            break;
        case 0x388:
            oplIndex_ = value;
            break;
        case 0x389:
            for (auto* sink : oplSinks_) sink->OplWrite(now_, oplIndex_, value);
            break;
        default:
            break;
    }
}

// ---- Keyboard controller ----------------------------------------------------------------

void Pc::QueueScanCode(Cycles when, uint8_t scanCode) {
    auto pos = std::upper_bound(keyQueue_.begin(), keyQueue_.end(), when,
                                [](Cycles w, const QueuedByte& q) { return w < q.when; });
    keyQueue_.insert(pos, {when, scanCode});
    ScheduleNext();
}

bool Pc::KeyboardIdle() const {
    return keyQueue_.empty() && !outputFull_;
}

void Pc::KeyboardControllerPump() {
    if (outputFull_ || keyQueue_.empty() || keyQueue_.front().when > now_) return;
    port60_ = keyQueue_.front().byte;
    keyQueue_.pop_front();
    outputFull_ = true;
    RaiseIrq(kIrqKeyboard);
    // The next byte follows no sooner than the keyboard can send it.
    const Cycles gap = options_.cpuHz / kKeyboardBytesPerSecond;
    if (!keyQueue_.empty() && keyQueue_.front().when < now_ + gap) {
        for (auto& q : keyQueue_) q.when = std::max(q.when, now_ + gap);
    }
}

// ---- VGA --------------------------------------------------------------------------------

bool Pc::InRetrace(Cycles when) const {
    // Frame k's retrace starts at k * cpuHz / 70 and lasts 2 of the 449 lines of a frame.
    uint64_t k = MulDiv(when, kRetraceHz, options_.cpuHz);
    while (MulDiv(k + 1, options_.cpuHz, kRetraceHz) <= when) ++k;
    while (k > 0 && MulDiv(k, options_.cpuHz, kRetraceHz) > when) --k;
    const Cycles start = MulDiv(k, options_.cpuHz, kRetraceHz);
    const Cycles pulse = MulDiv(2, options_.cpuHz, uint64_t(449) * kRetraceHz);
    return when - start < pulse;
}

Cycles Pc::NextRetraceStart(Cycles after) const {
    uint64_t k = MulDiv(after, kRetraceHz, options_.cpuHz);
    while (MulDiv(k, options_.cpuHz, kRetraceHz) <= after) ++k;
    return MulDiv(k, options_.cpuHz, kRetraceHz);
}

void Pc::AddRetraceObserver(RetraceObserver* observer) {
    retraceObservers_.push_back(observer);
}

void Pc::RemoveRetraceObserver(RetraceObserver* observer) {
    std::erase(retraceObservers_, observer);
}

// ---- BIOS -------------------------------------------------------------------------------

void Pc::BiosTimerInt() {
    ++timerTicks_;
    PokeWord(kBiosTickCount, uint16_t(PeekWord(kBiosTickCount) + 1));
    Int(kVectorUserTick);
    Out8(0x20, 0x20);
}

void Pc::BiosKeyboardInt() {
    const uint8_t byte = In8(0x60);
    if (byte == 0xE0) {
        biosE0_ = true;
    } else {
        const bool extended = biosE0_;
        biosE0_ = false;
        const uint8_t make = byte & 0x7F;
        const bool release = byte & 0x80;
        uint8_t shiftBit = 0;
        if (make == 0x36) shiftBit = 0x01;
        if (make == 0x2A) shiftBit = 0x02;
        if (make == 0x1D) shiftBit = 0x04;
        if (make == 0x38) shiftBit = 0x08;
        if (shiftBit) {
            // A prefixed left shift is the fake shift of the cursor block: ignore it.
            if (!(extended && shiftBit <= 0x02)) {
                biosShift_ = release ? uint8_t(biosShift_ & ~shiftBit) : biosShift_ | shiftBit;
            }
        } else if (!release && make < 0x59) {
            uint16_t keystroke = 0;
            if (IsExtendedKeystroke(make) &&
                !(make >= 0x47 && make <= 0x53 && !extended && kAscii[make].plain != 0)) {
                keystroke = uint16_t(make << 8);
            } else if (extended && make == 0x35) {
                keystroke = uint16_t(0x35 << 8 | '/');
            } else {
                const auto& a = kAscii[make];
                const uint8_t ascii = (biosShift_ & 0x03) ? a.shifted : a.plain;
                if (ascii) keystroke = uint16_t(make << 8 | ascii);
            }
            if (keystroke && biosKeys_.size() < kKeyBufferCapacity) biosKeys_.push_back(keystroke);
        }
    }
    Out8(0x20, 0x20);
}

void Pc::BiosSetMode(uint8_t mode) {
    Spend(cost::kSoftInt);
    videoMode_ = mode;
    dac_.fill(0);
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k) dac_[i * 3 + k] = kTextColours[i][k];
    if (mode == kModeGraphics) {
        auto video = VideoMemory();
        std::fill(video.begin(), video.end(), uint8_t(0));
        Spend(video.size() * cost::kVideoByte);
    } else {
        auto text = TextMemory();
        for (size_t i = 0; i < text.size(); i += 2) {
            text[i] = ' ';
            text[i + 1] = 0x07;
        }
        Spend(text.size() * cost::kVideoByte);
    }
    cursorRow_ = 0;
    cursorColumn_ = 0;
}

void Pc::BiosSetDacBlock(uint16_t first, uint16_t count, FarPtr src) {
    Spend(cost::kSoftInt);
    uint32_t from = src.Linear();
    for (uint32_t i = 0; i < uint32_t(count) * 3; ++i) {
        const uint32_t entry = (first + i / 3) & 0xFF;
        dac_[entry * 3 + i % 3] = *Mem(from + i) & 0x3F;
    }
    Spend(Cycles(count) * 3 * cost::kPortIo);
}

void Pc::BiosSetCursor(uint8_t row, uint8_t column) {
    Spend(cost::kSoftInt);
    cursorRow_ = row;
    cursorColumn_ = column;
}

std::pair<uint8_t, uint8_t> Pc::BiosGetCursor() {
    Spend(cost::kSoftInt);
    return {cursorRow_, cursorColumn_};
}

void Pc::BiosWriteCharAttr(uint8_t ch, uint8_t attr, uint16_t count) {
    Spend(cost::kSoftInt);
    auto text = TextMemory();
    size_t cell = size_t(cursorRow_) * 80 + cursorColumn_;
    for (uint16_t i = 0; i < count && cell < 80 * 25; ++i, ++cell) {
        text[cell * 2] = ch;
        text[cell * 2 + 1] = attr;
    }
    Spend(Cycles(count) * 2 * cost::kVideoByte);
}

void Pc::SetScrollRecorder(std::function<void(std::span<const uint8_t>)> recorder) {
    scrollRecorder_ = std::move(recorder);
}

void Pc::ScrollTextUp() {
    auto text = TextMemory();
    if (scrollRecorder_) scrollRecorder_(text.subspan(0, 160));
    std::memmove(text.data(), text.data() + 160, 160 * 24);
    for (size_t i = 160 * 24; i < text.size(); i += 2) {
        text[i] = ' ';
        text[i + 1] = 0x07;
    }
    Spend(text.size() * cost::kVideoByte);
}

void Pc::BiosTeletype(uint8_t ch) {
    Spend(cost::kSoftInt);
    auto text = TextMemory();
    switch (ch) {
        case 7:  // bell
            return;
        case 8:
            if (cursorColumn_ > 0) --cursorColumn_;
            return;
        case 10:
            if (cursorRow_ < 24) {
                ++cursorRow_;
            } else {
                ScrollTextUp();
            }
            return;
        case 13:
            cursorColumn_ = 0;
            return;
        default:
            break;
    }
    text[(size_t(cursorRow_) * 80 + cursorColumn_) * 2] = ch;
    Spend(cost::kVideoByte);
    if (++cursorColumn_ >= 80) {
        cursorColumn_ = 0;
        if (cursorRow_ < 24) {
            ++cursorRow_;
        } else {
            ScrollTextUp();
        }
    }
}

std::optional<uint16_t> Pc::BiosKeyStatus() {
    Spend(cost::kSoftInt);
    if (biosKeys_.empty()) return std::nullopt;
    return biosKeys_.front();
}

uint16_t Pc::BiosReadKey() {
    Spend(cost::kSoftInt);
    // The BIOS enables interrupts and waits for a keystroke.
    const bool savedFlag = interruptFlag_;
    Sti();
    while (biosKeys_.empty()) Spend(cost::kPortIo);
    interruptFlag_ = savedFlag;
    const uint16_t key = biosKeys_.front();
    biosKeys_.pop_front();
    return key;
}

size_t Pc::BiosKeyCount() const {
    return biosKeys_.size();
}

// ---- DOS --------------------------------------------------------------------------------

FarPtr Pc::DosGetVector(uint8_t n) {
    Spend(cost::kSoftInt);
    return Vector(n);
}

void Pc::DosSetVector(uint8_t n, FarPtr target) {
    Spend(cost::kSoftInt);
    // DOS writes the two words with interrupts off.
    SetVector(n, target);
}

Pc::DosTime Pc::DosGetTime() {
    Spend(cost::kSoftInt);
    // DOS keeps time in timer ticks; its hundredths move in steps of about 5 or 6.
    const int64_t elapsed = int64_t(MulDiv(timerTicks_, uint64_t(kPitDivisor) * 100, kPitHz));
    const int64_t t = (clockStartHundredths_ + elapsed) % (24LL * 60 * 60 * 100);
    return {uint8_t(t / 360000), uint8_t(t / 6000 % 60), uint8_t(t / 100 % 60), uint8_t(t % 100)};
}

DosResult Pc::DosOpen(FarPtr asciizName, uint8_t accessMode) {
    Spend(cost::kSoftInt);
    std::string name;
    for (uint16_t i = 0; i < 128; ++i) {
        const uint8_t c = Peek({uint16_t(asciizName.offset + i), asciizName.segment});
        if (c == 0) break;
        name.push_back(char(c));
    }
    constexpr uint16_t kFileNotFound = 2, kTooManyFiles = 4, kAccessDenied = 5, kBadAccess = 12;
    if (HasDosForbiddenCharacter(name)) return {true, kFileNotFound, 0};
    if ((accessMode & 0x07) > 2) return {true, kBadAccess, 0};
    // DOS names are case-blind: take the exact name first, then any spelling of it.
    std::filesystem::path path = options_.directory / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator(options_.directory, ec)) {
            const std::string candidate = entry.path().filename().string();
            if (candidate.size() == name.size() &&
                std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                    return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
                })) {
                path = entry.path();
                found = true;
                break;
            }
        }
        if (!found) return {true, kFileNotFound, 0};
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {true, kFileNotFound, 0};
    if (!S_ISREG(st.st_mode)) return {true, kAccessDenied, 0};
    // A file without write permission carries DOS's read-only attribute: modes 1 and 2 fail.
    const bool readOnly = (st.st_mode & 0222) == 0;
    if ((accessMode & 0x07) != 0 && readOnly) return {true, kAccessDenied, 0};
    if (files_.size() >= 15) return {true, kTooManyFiles, 0};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {true, kAccessDenied, 0};
    const uint16_t handle = nextHandle_++;
    files_[handle] = file;
    return {false, handle, 0};
}

DosResult Pc::DosClose(uint16_t handle) {
    Spend(cost::kSoftInt);
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, 6, 0};  // invalid handle
    std::fclose(it->second);
    files_.erase(it);
    return {false, 0, 0};
}

DosResult Pc::DosRead(uint16_t handle, uint16_t count, FarPtr dest) {
    Spend(cost::kSoftInt);
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, 6, 0};
    // DOS transfers into DS:DX onward; the memory beyond 1 MB wraps as on the 8086.
    std::vector<uint8_t> buffer(count);
    const size_t got = std::fread(buffer.data(), 1, count, it->second);
    const uint32_t base = dest.Linear();
    for (size_t i = 0; i < got; ++i) *Mem(uint32_t(base + i)) = buffer[i];
    Spend(got * cost::kRamByteMove * 4);
    return {false, uint16_t(got), 0};
}

DosResult Pc::DosSeek(uint16_t handle, uint8_t whence, uint32_t distance) {
    Spend(cost::kSoftInt);
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, 6, 0};
    if (whence > 2) return {true, 1, 0};  // invalid function
    const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    if (std::fseek(it->second, long(int32_t(distance)), origin) != 0) return {true, 25, 0};
    const long pos = std::ftell(it->second);
    return {false, uint16_t(pos & 0xFFFF), uint16_t((pos >> 16) & 0xFFFF)};
}

void Pc::DosCharOut(uint8_t ch) {
    Spend(cost::kSoftInt);
    if (ch == 9) {  // DOS expands a tab to the next multiple of 8 columns
        do {
            BiosTeletype(' ');
        } while (cursorColumn_ % 8 != 0);
        return;
    }
    BiosTeletype(ch);
}

void Pc::DosTerminate(uint8_t code) {
    Spend(cost::kSoftInt);
    for (auto& [handle, file] : files_) std::fclose(file);
    files_.clear();
    throw ProgramExit{code};
}

size_t Pc::OpenFileCount() const {
    return files_.size();
}

// ---- AdLib ------------------------------------------------------------------------------

void Pc::AddOplSink(OplSink* sink) {
    oplSinks_.push_back(sink);
}

void Pc::RemoveOplSink(OplSink* sink) {
    std::erase(oplSinks_, sink);
}

// ---- Monitor ----------------------------------------------------------------------------

Pc::Picture Pc::MonitorPicture() const {
    Picture picture;
    auto expand = [](uint8_t v) { return uint8_t((v << 2) | (v >> 4)); };
    if (videoMode_ == kModeGraphics) {
        picture.width = 320;
        picture.height = 200;
        picture.rgb.resize(320 * 200 * 3);
        const uint8_t* video = &memory_[uint32_t(kVideoSegment) << 4];
        for (int i = 0; i < 320 * 200; ++i) {
            const uint8_t* c = &dac_[video[i] * 3];
            picture.rgb[i * 3] = expand(c[0]);
            picture.rgb[i * 3 + 1] = expand(c[1]);
            picture.rgb[i * 3 + 2] = expand(c[2]);
        }
        return picture;
    }
    picture.width = 720;
    picture.height = 400;
    picture.rgb.resize(720 * 400 * 3);
    const uint8_t* text = &memory_[uint32_t(kTextSegment) << 4];
    for (int row = 0; row < 25; ++row) {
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
                    out[0] = expand(c[0]);
                    out[1] = expand(c[1]);
                    out[2] = expand(c[2]);
                }
            }
        }
    }
    return picture;
}

// ---- Voice driver -----------------------------------------------------------------------

uint16_t Pc::VoiceDriverCall(uint16_t bx, uint16_t ax, FarPtr esdi) {
    Spend(cost::kFarCall);
    auto setStatus = [this](uint16_t v) {
        if (voice_.statusAddress) PokeWord(*voice_.statusAddress, v);
    };
    switch (bx) {
        case 3:  // initialise
            voice_.initialised = true;
            return 0;
        case 4:  // speaker
            voice_.speakerOn = ax != 0;
            return 0;
        case 5:  // status word address
            voice_.statusAddress = esdi;
            return 0;
        case 6: {  // start output
            if (!voice_.initialised) return 1;
            if (voice_.playing) VoiceFinish();
            VoiceDriver::Playback playback;
            playback.start = now_;
            uint32_t at = esdi.Linear();
            uint64_t totalCycles = 0;
            uint32_t blockRate = 0;
            // Sound data (1), continuation (2) and silence (3) blocks play; markers, text,
            // repeats and extended blocks are passed over; a terminator (0) ends the data.
            for (int guard = 0; guard < 4096 && at < kMemorySize; ++guard) {
                const uint8_t type = *Mem(at);
                if (type == 0) break;
                const uint32_t length =
                    *Mem(at + 1) | (uint32_t(*Mem(at + 2)) << 8) | (uint32_t(*Mem(at + 3)) << 16);
                const uint32_t body = at + 4;
                if (body + length > kMemorySize) break;
                VoiceBlock block;
                if (type == 1 && length >= 2) {
                    blockRate = 1'000'000 / (256 - *Mem(body));
                    if (*Mem(body + 1) == 0) {  // 8-bit unsigned PCM
                        block.rate = blockRate;
                        block.samples.assign(Mem(body + 2), Mem(body + 2) + (length - 2));
                    }
                } else if (type == 2 && blockRate) {
                    block.rate = blockRate;
                    block.samples.assign(Mem(body), Mem(body) + length);
                } else if (type == 3 && length >= 3) {
                    block.rate = 1'000'000 / (256 - *Mem(body + 2));
                    const uint32_t n = (*Mem(body) | (uint32_t(*Mem(body + 1)) << 8)) + 1u;
                    block.silence = n;  // kept as a length: a silence costs no memory
                }
                if (block.rate && block.Length() > 0) {
                    totalCycles += MulDiv(block.Length(), options_.cpuHz, block.rate);
                    playback.blocks.push_back(std::move(block));
                }
                at = body + length;
            }
            playback.end = now_ + std::max<uint64_t>(totalCycles, 1);
            voice_.playing = std::move(playback);
            setStatus(0xFFFF);
            ScheduleNext();
            return 0;
        }
        case 8:  // stop output
            if (voice_.playing) {
                voice_.playing->end = now_;
                VoiceFinish();
            }
            return 0;
        case 9:  // terminate
            if (voice_.playing) {
                voice_.playing->end = now_;
                VoiceFinish();
            }
            voice_.initialised = false;
            return 0;
        default:
            return 0;
    }
}

void Pc::VoiceFinish() {
    if (!voice_.playing) return;
    voice_.history.push_back(std::move(*voice_.playing));
    voice_.playing.reset();
    if (voice_.statusAddress) PokeWord(*voice_.statusAddress, 0);
    ScheduleNext();
}

}  // namespace ts
