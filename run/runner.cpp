// The runner shared by every front end.
#include "run/runner.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>

#include "io/messages.h"
#include "resources/builtin.h"
#include "run/scripted_keys.h"
#include "shell/probe.h"
#include "shell/shell.h"

namespace ts {
namespace {

// The most the release tail adds after the end (AudioMix::RenderTail's bound).
constexpr double kMaxTailSeconds = 10;

}  // namespace

Pc::Options MachineOptions(const Options& options) {
    Pc::Options machine;
    machine.cpuHz = uint32_t(options.cpuMhz * 1e6 + 0.5);
    machine.cpu = options.cpu;
    machine.directory = options.dir;
    if (options.clock) {
        machine.clock = options.clock;
    } else {
        std::timespec now{};
        std::timespec_get(&now, TIME_UTC);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        machine.clock =
            std::array<uint8_t, 4>{uint8_t(local.tm_hour), uint8_t(local.tm_min),
                                   uint8_t(local.tm_sec), uint8_t(now.tv_nsec / 10'000'000)};
    }
    return machine;
}

std::string BankFileNotice(const std::filesystem::path& file) {
    // Its start, and whether it is the built-in bank byte for byte (read no further than that).
    std::vector<uint8_t> head(standard_bnk_size + 1);
    size_t size = 0;
    if (std::FILE* in = std::fopen(file.c_str(), "rb")) {
        head.resize(std::fread(head.data(), 1, head.size(), in));
        size = head.size();
        if (std::fseek(in, 0, SEEK_END) == 0)
            if (const long end = std::ftell(in); end >= 0) size = size_t(end);
        std::fclose(in);
    }
    const bool builtIn =
        size == standard_bnk_size && std::equal(head.begin(), head.end(), standard_bnk_data);
    head.resize(std::max<size_t>(head.size(), 28));
    // The show takes the name list at offset 28 and the instrument data right after it: a
    // bank laid out otherwise (or no bank at all) gives other instruments, or none.
    const auto u16 = [&](size_t at) { return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8; };
    const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    const uint32_t entries = u16(10);
    const bool bank = size >= 28 && std::equal(head.begin() + 2, head.begin() + 8, "ADLIB-") &&
                      u32(12) == 28 && u32(16) == 28 + 12 * entries &&
                      size >= 28 + 42 * uint64_t(entries);
    // The size with its thousands apart: 8,096.
    const std::string digits = std::to_string(size);
    std::string sizeText;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) sizeText += ',';
        sizeText += digits[i];
    }
    // Appended piece by piece: GCC 12 warns of an overlap that cannot happen (-Wrestrict, a
    // known false positive) in a literal + a string.
    std::string notice = "the instrument bank is ";
    notice += ShownPath(file.string());
    notice += " (";
    notice += sizeText;
    notice += size == 1 ? " byte" : " bytes";
    notice += ") in place of the built-in one";
    if (builtIn) notice += ", of which it is a copy";
    if (!bank) notice += "; it is not laid out as a bank the show reads, and is used as it is";
    return notice + "; --dir chooses the folder the show reads it from";
}

RunEnd RunUntilExit(Show& show) {
    try {
        RunShow(show);
    } catch (const ProgramExit& exit) {
        return {true, exit.code};
    } catch (const PowerOff&) {
    }
    return {};
}

Runner::Runner(const Options& options, FrontEnd& frontEnd)
    : options_(options), frontEnd_(frontEnd) {}

Runner::~Runner() {
    if (pc_) pc_->Vga().RemoveRetraceObserver(this);
}

int Runner::Run() {
    Pc& pc = pc_.emplace(MachineOptions(options_));
    pc.Dos().SetOpenObserver([this](const std::filesystem::path& file) { NoteOpened(file); });
    FrameMaker& frames = frames_.emplace(pc.Vga());
    Captures& captures = captures_.emplace(pc, options_.capture, frames);
    // The one mix of the run, for every capture and the front end alike: the chip is emulated
    // once, and attached before the show runs, so that it hears every write.
    if (captures.WantsSound() || frontEnd_.WantsSound()) {
        mix_.emplace(pc, AudioMix::Settings{options_.opl, options_.audioRate});
    }
    // Every output must be writable before the show starts.
    if (std::string error; !captures.Open(error, Mix())) {
        Say(error);
        return 2;
    }
    const auto limit = options_.seconds ? options_.seconds : frontEnd_.DefaultSeconds();
    if (options_.capture.wav) {
        // The run's length at most: its limit, and the release tail after it.
        std::optional<uint64_t> mostFrames;
        if (limit) mostFrames = uint64_t((*limit + kMaxTailSeconds + 1) * mix_->Rate());
        captures.StartWav(mix_->Rate(), mix_->Channels(), mostFrames);
    }
    if (std::string error; !frontEnd_.Open(*this, error)) {
        Say(error);
        return 2;
    }
    if (options_.pauseAt) pc.At(pc.CyclesFor(*options_.pauseAt), [this] { Hold(); });

    Show show(pc);
    show_ = &show;
    frontEnd_.Watch(show);
    ScheduleKeys(pc, options_.keys);
    if (limit) pc.SetPowerOffAt(pc.CyclesFor(*limit));

    pc.Vga().AddRetraceObserver(this);
    const auto [ended, code] = RunUntilExit(show);
    pc.Vga().RemoveRetraceObserver(this);
    show_ = nullptr;

    // The sound goes on after the program ends until the chip's release tail has died away;
    // a run stopped from outside ends where it stopped, with every frame of its length.
    const std::vector<std::string> errors = FinishCaptures(ended && !stopNow_, true);
    frontEnd_.Report();

    if (stopNow_ && signal_) return 128 + signal_;
    if (!errors.empty()) return 1;
    if (stopNow_) return 0;
    if (!ended && options_.seconds) {
        // The length the user asked for: a recording of a fixed length, not a failure.
        SayFormatted("stopped at %s s, as --seconds asked", options_.secondsText.c_str());
        return 0;
    }
    if (!ended) {
        SayFormatted("stopped after %s virtual seconds; nothing ended the show",
                     SecondsText(pc.Seconds()).c_str());
        return 1;
    }
    return code;
}

void Runner::ReportClamping() const {
    if (!mix_) return;
    SayFormatted(
        "%llu sound frames held at full scale; %llu chip samples at the "
        "core's own limit",
        (unsigned long long)mix_->Clamped(), (unsigned long long)mix_->ChipAtLimit());
}

void Runner::OnRetrace(Cycles when) {
    SendWaitingEsc();
    // A stream whose reader has gone, or an output that failed (and so keeps every file from
    // its place): the rest of the run would be for nothing.
    if (!stopNow_ && (!captures_->Lost().empty() || captures_->Failed())) StopNow();
    // The sound made since the last retrace, to every capture and to the front end.
    samples_.clear();
    if (mix_) mix_->RenderUntil(when, samples_);
    // The frame, when anything takes it (a front end that shows it, a video): comparing the
    // screen at every retrace is a good part of a headless run's time.
    std::optional<Frame> frame;
    if (frontEnd_.WantsFrames() || captures_->WantsFrames()) frame.emplace(frames_->Take());
    captures_->Retrace(frame ? &*frame : nullptr, samples_);
    if (mix_) {
        // Where the sound stood against the virtual clock at 5 s, to compare with the end's.
        if (!behindAt5s_ && pc_->Now() >= pc_->CyclesFor(5.0)) behindAt5s_ = Sync().behind;
        frontEnd_.FeedAudio(samples_);
    }
    if (frame) frontEnd_.Present(when, *frame);
    frontEnd_.PollInput(when);
    frontEnd_.Pace(when);
}

bool Runner::Key(const KeyEvent& event) {
    Keyboard& keyboard = pc_->Keyboard();
    bool sent = false;
    switch (event.kind) {
        case KeyEvent::Kind::kDown:
            keyboard.Press(event.key);
            sent = event.key.make != 0;
            break;
        case KeyEvent::Kind::kUp:
            sent = keyboard.Release(event.key);
            break;
        case KeyEvent::Kind::kPause:
            keyboard.PressPause();
            sent = true;
            break;
        case KeyEvent::Kind::kFocusLost:
            sent = keyboard.ReleaseAll();
            break;
    }
    // Any key the show hears ends a hold, but Ctrl alone: it may start a front end's own key
    // (Ctrl+F5, a screenshot of the held picture).
    static constexpr Set1Key kLeftCtrl{0x1D, false}, kRightCtrl{0x1D, true};
    const bool ctrl = event.key == kLeftCtrl || event.key == kRightCtrl;
    if (sent && !(ctrl && event.kind != KeyEvent::Kind::kFocusLost)) held_ = false;
    return sent;
}

void Runner::Hold() {
    if (!frontEnd_.Holds()) return;
    held_ = true;
    frontEnd_.HoldStarts(*options_.pauseAt, frames_->Take());
    while (held_) frontEnd_.WhileHeld();
    held_ = false;
    frontEnd_.HoldEnds();
}

void Runner::AskToQuit(int signal) {
    held_ = false;
    if (signal) signal_ = signal;
    if (quitAsked_) {
        StopNow(signal);
        return;
    }
    quitAsked_ = true;
    // An Esc before the show's own keyboard handler is in place would go to the BIOS's buffer
    // and never reach the quit flag: it waits until the show can hear it.
    escWaiting_ = true;
    SendWaitingEsc();
}

void Runner::SendWaitingEsc() {
    if (!escWaiting_ || !show_ || !KeyboardHookInstalled(*show_)) return;
    escWaiting_ = false;
    pc_->Keyboard().QueueScanCode(pc_->Now(), 0x01);
    pc_->Keyboard().QueueScanCode(pc_->Now() + pc_->CyclesFor(0.1), 0x81);
}

// The show reads one file, its bank: a bank file in the folder is said once, since a folder of
// old DOS files often holds one, and the instruments heard then are not the built-in ones.
void Runner::NoteOpened(const std::filesystem::path& file) {
    std::string name = file.filename().string();
    for (char& c : name) c = char(std::tolower(uint8_t(c)));
    if (bankNoticed_ || name != "standard.bnk") return;
    bankNoticed_ = true;
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::absolute(file, ec);
    const std::string notice = BankFileNotice(ec ? file : shown);
    Say(notice);
    frontEnd_.Notice(notice);
}

std::vector<std::string> Runner::FinishCaptures(bool tail, bool frontEnd) {
    finished_ = true;
    Pc& pc = *pc_;
    samples_.clear();
    size_t untilEnd = 0;
    if (mix_) {
        mix_->RenderUntil(pc.Now(), samples_);
        untilEnd = samples_.size();
        framesAtEnd_ = mix_->Frames();
        if (frontEnd) frontEnd_.EndingSound(samples_, false);
        const size_t from = samples_.size();
        if (tail) {
            // A piece at a time: a front end that plays the sound as it is made has it before
            // the rest is made.
            AudioMix::Tail rest = mix_->StartTail();
            for (size_t piece = from; mix_->TailStep(rest, samples_); piece = samples_.size())
                if (frontEnd)
                    frontEnd_.EndingSound(std::span<const int16_t>(samples_).subspan(piece), true);
        } else {
            mix_->Finish(pc.Now(), samples_);
            if (frontEnd)
                frontEnd_.EndingSound(std::span<const int16_t>(samples_).subspan(from), true);
        }
    }
    const std::span<const int16_t> sound(samples_);
    captures_->TakeLastSound(sound.first(untilEnd), sound.subspan(untilEnd));
    if (frontEnd) frontEnd_.Finish(frames_->Take());
    std::vector<std::string> errors;
    std::vector<std::string> notices;
    captures_->Finish(errors, notices);
    for (const auto& n : notices) Say(n);
    for (const auto& e : errors) Say(e);
    return errors;
}

void Runner::FinishHere(const std::string& why) {
    if (finished_ || !pc_ || !captures_) return;
    FinishCaptures(false, false);
    SayFormatted("%s; interrupted at %.3f s", why.c_str(), pc_->Seconds());
}

Runner::SoundSync Runner::Sync() const {
    SoundSync sync;
    if (!mix_) return sync;
    sync.behindAt5s = behindAt5s_;
    sync.frames = framesAtEnd_ ? *framesAtEnd_ : mix_->Frames();
    sync.behind = MulDiv(pc_->Now(), mix_->Rate(), pc_->CpuHz()) - sync.frames;
    return sync;
}

void Runner::StopNow(int signal) {
    if (signal) signal_ = signal;
    held_ = false;
    stopNow_ = true;
    pc_->SetPowerOffAt(pc_->Now());
}

}  // namespace ts
