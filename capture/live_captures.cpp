// The captures started and stopped while watching.
#include "capture/live_captures.h"

#include <cstdio>

#include "io/messages.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// The chip's writes handed on with their time from the capture's start.
class ShiftedSink final : public OplSink {
  public:
    ShiftedSink(OplSink& to, Cycles start) : to_(to), start_(start) {}
    void OplWrite(Cycles when, uint8_t reg, uint8_t value) override {
        to_.OplWrite(when - start_, reg, value);
    }

  private:
    OplSink& to_;
    Cycles start_;
};

const char* SuffixOf(LiveKind kind) {
    switch (kind) {
        case LiveKind::kSound:
            return "wav";
        case LiveKind::kVideo:
            return "mp4";
        case LiveKind::kChipWrites:
            return "dro";
        case LiveKind::kVgm:
            return "vgm";
    }
    return "";
}

const char* WhatOf(LiveKind kind) {
    switch (kind) {
        case LiveKind::kSound:
            return "sound";
        case LiveKind::kVideo:
            return "video";
        case LiveKind::kChipWrites:
            return "the chip's writes";
        case LiveKind::kVgm:
            return "a VGM";
    }
    return "";
}

}  // namespace

void RegisterShadow::OplWrite(Cycles, uint8_t reg, uint8_t value) {
    value_[reg] = value;
    written_[reg] = true;
}

std::vector<std::pair<uint8_t, uint8_t>> RegisterShadow::State() const {
    std::vector<std::pair<uint8_t, uint8_t>> state;
    const auto add = [&](int from, int to) {
        for (int reg = from; reg <= to; ++reg)
            if (written_[size_t(reg)])
                state.emplace_back(uint8_t(reg), uint8_t(value_[size_t(reg)]));
    };
    add(0x01, 0x01);  // wave select on
    add(0x08, 0x08);
    add(0x20, 0x35);
    add(0x40, 0x55);
    add(0x60, 0x75);
    add(0x80, 0x95);
    add(0xE0, 0xF5);
    add(0xA0, 0xA8);
    add(0xC0, 0xC8);
    add(0xB0, 0xB8);
    add(0xBD, 0xBD);
    return state;
}

fs::path NextFreeName(const fs::path& folder, const std::string& suffix, int from) {
    // Looked for among a bounded few: a folder where every name seems taken is an error, not a
    // search for ever.
    for (int n = from; n < from + 10'000; ++n) {
        char name[48];
        std::snprintf(name, sizeof name, "titleshow-%04d.%s", n, suffix.c_str());
        const fs::path path = folder == "." ? fs::path(name) : folder / name;
        std::error_code ec;
        if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return path;
    }
    return {};
}

LiveCaptures::LiveCaptures(Pc& pc, const AudioMix& mix, FrameMaker& frames)
    : pc_(pc), mix_(mix), frames_(frames) {
    pc_.AdLib().AddSink(&shadow_);
}

LiveCaptures::~LiveCaptures() {
    for (auto& c : running_) {
        if (!c) continue;
        if (c->shifted) pc_.AdLib().RemoveSink(c->shifted.get());
        if (c->output) c->output->Discard();
        c->logFile.Discard();
    }
    pc_.AdLib().RemoveSink(&shadow_);
}

bool LiveCaptures::Recording(LiveKind kind) const {
    return running_[size_t(kind)].has_value();
}

std::string LiveCaptures::State() const {
    std::vector<std::string> what;
    for (const LiveKind kind :
         {LiveKind::kSound, LiveKind::kVideo, LiveKind::kChipWrites, LiveKind::kVgm})
        if (Recording(kind)) what.push_back(WhatOf(kind));
    if (what.empty()) return {};
    std::string state = "recording ";
    for (size_t i = 0; i < what.size(); ++i) {
        if (i > 0) state += i + 1 == what.size() ? " and " : ", ";
        state += what[i];
    }
    return state;
}

std::string LiveCaptures::Toggle(LiveKind kind, const fs::path& folder, bool make) {
    return Recording(kind) ? Stop(kind) : Start(kind, folder, make);
}

std::string LiveCaptures::Start(LiveKind kind, const fs::path& folder, bool make) {
    if (folder.empty()) return "no capture folder: HOME is not set; give one with --screenshot-dir";
    std::error_code ec;
    if (make && !fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec)
            return "cannot make the capture folder " + ShownPath(folder.string()) + " (" +
                   ec.message() + ")";
    }
    Capture c;
    c.file = NextFreeName(folder, SuffixOf(kind));
    if (c.file.empty())
        return "no free name titleshow-NNNN." + std::string(SuffixOf(kind)) + " in " +
               ShownPath(folder.string());
    c.start = pc_.Now();
    std::string error;
    switch (kind) {
        case LiveKind::kSound:
        case LiveKind::kVideo: {
            CaptureRequest request;
            (kind == LiveKind::kSound ? request.wav : request.video) = c.file;
            auto outputs = CaptureOutputsFor(pc_, request, frames_);
            c.output = std::move(outputs.front());
            if (!c.output->Open(error, &mix_)) return error;
            c.output->Start();
            c.output->StartSound(mix_.Rate(), mix_.Channels(), std::nullopt);
            break;
        }
        case LiveKind::kChipWrites:
        case LiveKind::kVgm: {
            if (!c.logFile.Open(c.file, error)) return error;
            OplSink* log = nullptr;
            if (kind == LiveKind::kChipWrites) {
                c.dro = std::make_unique<DroWriter>(pc_.CpuHz());
                log = c.dro.get();
            } else {
                VgmTag tag;
                tag.notes = "A stretch of a run of the show, as it happened.";
                c.vgm = std::make_unique<VgmWriter>(pc_.CpuHz(), tag);
                log = c.vgm.get();
            }
            // The chip as it stands, at the capture's first moment: notes set up before the key
            // sound in it as they did.
            for (const auto& [reg, value] : shadow_.State()) log->OplWrite(0, reg, value);
            c.shifted = std::make_unique<ShiftedSink>(*log, c.start);
            pc_.AdLib().AddSink(c.shifted.get());
            break;
        }
    }
    std::error_code abs;
    const fs::path shown = fs::absolute(c.file, abs);
    const std::string where = ShownPath((abs ? c.file : shown).string());
    running_[size_t(kind)] = std::move(c);
    return std::string("recording ") + WhatOf(kind) + " to " + where;
}

std::string LiveCaptures::Stop(LiveKind kind) {
    Capture& c = *running_[size_t(kind)];
    std::string error;
    bool done = false;
    if (c.output) {
        std::vector<std::string> errors;
        std::vector<std::string> notices;  // a sound or a video ends with none
        c.output->End(errors, notices);
        if (!errors.empty()) error = errors.front();
        done = errors.empty() && c.output->Finish(error) && c.output->File().Commit(error, false);
        if (!done) c.output->Discard();
    } else {
        pc_.AdLib().RemoveSink(c.shifted.get());
        const Cycles length = pc_.Now() - c.start;
        const std::vector<uint8_t> bytes = c.dro ? c.dro->Bytes(length) : c.vgm->Bytes(length);
        if (bytes.empty())
            error = ShownPath(c.file.string()) + ": more registers than a DRO can name";
        c.logFile.Write(bytes);
        done = !bytes.empty() && c.logFile.Finish(error) && c.logFile.Commit(error, false);
        if (!done) c.logFile.Discard();
    }
    std::error_code ec;
    const fs::path shown = fs::absolute(c.file, ec);
    const std::string where = ShownPath((ec ? c.file : shown).string());
    running_[size_t(kind)].reset();
    return done ? "wrote " + where : error;
}

void LiveCaptures::Retrace(const Frame* frame, std::span<const int16_t> sound) {
    for (const LiveKind kind : {LiveKind::kSound, LiveKind::kVideo})
        if (auto& c = running_[size_t(kind)]) c->output->Retrace(frame, sound);
}

std::vector<std::string> LiveCaptures::FinishAll() {
    std::vector<std::string> said;
    for (const LiveKind kind :
         {LiveKind::kSound, LiveKind::kVideo, LiveKind::kChipWrites, LiveKind::kVgm})
        if (Recording(kind)) said.push_back(Stop(kind));
    return said;
}

}  // namespace ts
