// The captures shared by the window and the headless runner.
#include "host/captures.h"

#include <cstdio>

#include "host/png_writer.h"
#include "shell/shell.h"

namespace ts {
namespace {

// Manages the output files of a run. The constructor creates writers only for the outputs asked
// for; Open probes the files, which empties existing ones, then registers the chip writers and
// schedules the pictures; Finish saves what was collected. Watch slips a PassWatcher in front of
// the VGM writer so that the loop point can be marked. Open has to succeed before Finish, which
// reads the pngWritten_ flags sized there.
bool Writable(const std::filesystem::path& file, std::string& error) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) {
        error = "cannot write " + file.string();
        return false;
    }
    std::fclose(f);
    return true;
}

}  // namespace

void PassWatcher::OplWrite(Cycles when, uint8_t, uint8_t) {
    if (!TimerHookInstalled(show_)) return;
    if (SongUnderway(show_)) {
        advanced_ = true;
        return;
    }
    // advanced_ stays set once the song has been under way, so a rewind state met before the first
    // advance marks no loop.
    if (advanced_ && SongAtPassRewind(show_)) vgm_.MarkLoop(when);
}

Captures::Captures(Pc& pc, const Options& options) : pc_(pc), options_(options) {
    if (options.vgm) vgm_.emplace(pc.CpuHz());
    if (options.dro) dro_.emplace(pc.CpuHz());
    if (options.video) video_ = std::make_unique<VideoWriter>(pc, options);
}

Captures::~Captures() {
    // The PC was given plain pointers to these members, so they are detached before the members
    // are destroyed.
    if (watcher_) pc_.RemoveOplSink(watcher_.get());
    if (vgm_) pc_.RemoveOplSink(&*vgm_);
    if (dro_) pc_.RemoveOplSink(&*dro_);
}

bool Captures::Open(std::string& error) {
    for (const auto& p : options_.pngAt)
        if (!Writable(p.file, error)) return false;
    if (options_.vgm && !Writable(*options_.vgm, error)) return false;
    if (options_.dro && !Writable(*options_.dro, error)) return false;
    if (video_ && !video_->Open(*options_.video, error)) return false;

    if (vgm_) pc_.AddOplSink(&*vgm_);
    if (dro_) pc_.AddOplSink(&*dro_);
    // Sized before the callbacks are scheduled, since each one sets its flag by index.
    pngWritten_.assign(options_.pngAt.size(), false);
    for (size_t i = 0; i < options_.pngAt.size(); ++i) {
        pc_.At(pc_.CyclesFor(options_.pngAt[i].at), [this, i] {
            std::string e;
            if (!WritePng(options_.pngAt[i].file, pc_.MonitorPicture(), e)) pngErrors_.push_back(e);
            // Set even when the write failed: the error is already in pngErrors_, and Finish must
            // not replace the picture with the final screen.
            pngWritten_[i] = true;
        });
    }
    return true;
}

void Captures::Watch(const Show& show) {
    if (!vgm_ || watcher_) return;
    // The watcher sees each write before the VGM writer does, so the loop point stands before
    // the first write of the second pass.
    pc_.RemoveOplSink(&*vgm_);
    watcher_ = std::make_unique<PassWatcher>(show, *vgm_);
    pc_.AddOplSink(watcher_.get());
    pc_.AddOplSink(&*vgm_);
}

bool Captures::Screenshot(std::filesystem::path& written, std::string& error) {
    for (;;) {
        char name[32];
        // The counter goes up before use and is kept between calls: the first name tried is
        // titleshow-0001.png, and taken names are skipped.
        std::snprintf(name, sizeof name, "titleshow-%04d.png", ++screenshots_);
        if (std::filesystem::exists(name)) continue;
        written = name;
        return WritePng(written, pc_.MonitorPicture(), error);
    }
}

void Captures::Finish(std::vector<std::string>& errors) {
    // Pictures asked for after the run ended show the screen as the program left it.
    for (size_t i = 0; i < options_.pngAt.size(); ++i) {
        if (pngWritten_[i]) continue;
        std::fprintf(stderr,
                     "titleshow: the run ended at %.3f s, before %.3f s; %s shows the final "
                     "screen\n",
                     pc_.Seconds(), options_.pngAt[i].at, options_.pngAt[i].file.c_str());
        std::string e;
        if (!WritePng(options_.pngAt[i].file, pc_.MonitorPicture(), e)) errors.push_back(e);
        pngWritten_[i] = true;
    }
    errors.insert(errors.end(), pngErrors_.begin(), pngErrors_.end());
    pngErrors_.clear();
    std::string e;
    if (vgm_ && !vgm_->Save(*options_.vgm, pc_.Now(), e)) errors.push_back(e);
    if (dro_ && !dro_->Save(*options_.dro, pc_.Now(), e)) errors.push_back(e);
    if (video_ && !video_->Close(e)) errors.push_back(e);
}

}  // namespace ts
