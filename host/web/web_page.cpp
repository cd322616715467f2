// The web page's front end: the show compiled to WebAssembly on the page's main thread. The show
// blocks (its entry routine runs until DOS terminate); at each virtual vertical retrace this
// front end queues the sound made since the last one to Web Audio, presents what the monitor
// shows on the canvas, turns the page's key events into scan codes at the present virtual time,
// and yields to the browser until the sound queued ahead of the speaker has come down to its
// target, so the virtual clock keeps the sound card's pace. The page's script (shell.html) owns
// the canvas, the audio context and the buttons; it talks to this file through the js_ calls.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/headless.h"
#include "host/png_writer.h"
#include "host/wav_writer.h"
#include "host/web/web_options.h"
#include "platform/audio_mix.h"
#include "shell/show.h"

// ---- The page's side ------------------------------------------------------------------------
// Each is a method of the page's `TitleShow` object (shell.html).

EM_JS(void, js_present, (const uint8_t* rgb, int width, int height),
      { TitleShow.present(HEAPU8.subarray(rgb, rgb + width * height * 3), width, height); });
// Queues interleaved 16-bit frames to play after those queued before.
EM_JS(void, js_play, (const int16_t* samples, int frames, int channels), {
    TitleShow.play(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * channels), frames,
                   channels);
});
// Seconds of sound queued beyond what the speaker has played; negative when no sound plays.
EM_JS(double, js_audio_ahead, (), { return TitleShow.audioAhead(); });
EM_JS(double, js_wall_ms, (), { return performance.now(); });
// The next event of the page: 0 none; 1 a key down, 2 a key up (its KeyboardEvent.code in
// `code`); 3 every key let go (the page lost the focus); 4 a click on the picture; 5 the
// screenshot button; 6 the sound button.
EM_JS(int, js_next_event, (char* code, int size), { return TitleShow.nextEvent(code, size); });
// Whether the person has clicked or pressed a key to start (sound may play only after that).
EM_JS(int, js_started, (), { return TitleShow.started ? 1 : 0; });
EM_JS(int, js_hidden, (), { return document.hidden ? 1 : 0; });
EM_JS(void, js_state, (const char* state, double seconds),
      { TitleShow.setState(UTF8ToString(state), seconds); });
// A capture for the person: offered as a download, or with `keep` only kept for the buttons
// (the captures of the end of a run).
EM_JS(void, js_save, (const char* name, const uint8_t* bytes, int size, int keep),
      { TitleShow.save(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size), keep != 0); });
// What the show's keyboard handler has seen, for the page's tests.
EM_JS(void, js_keyboard, (int pauseFlag, int f1Switch, int lastScanCode), {
    TitleShow.keyboard = {pauseFlag : pauseFlag, f1Switch : f1Switch, lastScanCode : lastScanCode};
});
EM_JS(void, js_ended, (int exited, int code), { TitleShow.ended(exited != 0, code); });
// How the page draws the picture: the aspect, filter and scale options.
EM_JS(void, js_view, (const char* aspect, const char* filter, int scale),
      { TitleShow.setView(UTF8ToString(aspect), UTF8ToString(filter), scale); });
EM_JS(void, js_error, (const char* message), { TitleShow.fail(UTF8ToString(message)); });

namespace ts {
namespace {

// Sound queued ahead of the speaker: enough to ride out a busy page.
constexpr double kAudioAhead = 0.1;
// The longest the page's main thread runs the show without giving the browser a turn.
constexpr double kSliceMs = 8;
// The sound the page keeps for its sound button: the first ten minutes of a run.
constexpr double kKeptSeconds = 600;

class Page final : public RetraceObserver {
  public:
    Page(const Options& options, Pc& pc, Show& show, AudioMix& mix)
        : options_(options), pc_(pc), show_(show), mix_(mix) {
        kept_.reserve(size_t(mix.Rate()) * size_t(mix.Channels()) * 30);
    }

    void OnRetrace(Cycles when) override {
        FeedAudio(when);
        Present(false);
        Publish();
        PumpEvents();
        Typematic();
        if (!started_) {
            // The first frame waits for a click or a key: only then may the page make a sound,
            // and the song's first note falls after it.
            if (show_.music.musicRunning == 0) {
                YieldIfDue();
                return;
            }
            Hold("ready", [] { return js_started() != 0; });
            started_ = true;
        }
        if (options_.pauseAt && !paused_ && when >= pc_.CyclesFor(*options_.pauseAt)) {
            paused_ = true;
            activity_ = false;
            Hold("paused", [this] { return activity_; });
        }
        if (js_hidden()) Hold("hidden", [] { return js_hidden() == 0; });
        Pace(when);
    }

    // After the program: the rest of the sound (the release tail when the show ended by
    // itself), and the captures of the end kept for the buttons.
    void Finish(bool ended) {
        samples_.clear();
        mix_.RenderUntil(pc_.Now(), samples_);
        if (ended) mix_.RenderTail(samples_);
        Deliver();
        Present(true);
        Publish();
        // The buttons still work: the last picture and the whole sound.
        SavePicture(true);
        SaveSound(true);
    }

  private:
    // ---- Sound ------------------------------------------------------------------------------
    void Deliver() {
        const size_t keep = size_t(kKeptSeconds * mix_.Rate()) * size_t(mix_.Channels());
        const size_t room = keep > kept_.size() ? keep - kept_.size() : 0;
        kept_.insert(kept_.end(), samples_.begin(),
                     samples_.begin() + long(std::min(room, samples_.size())));
        // Sound from before the start gesture is the silence of the start-up: the speaker
        // starts with the first frame.
        if (!started_ || samples_.empty()) return;
        js_play(samples_.data(), int(samples_.size() / size_t(mix_.Channels())), mix_.Channels());
    }

    void FeedAudio(Cycles when) {
        samples_.clear();
        mix_.RenderUntil(when, samples_);
        Deliver();
    }

    // ---- Picture ----------------------------------------------------------------------------
    void Present(bool always) {
        Pc::Picture latest = pc_.MonitorPicture();
        if (!always && latest.width == shown_.width && latest.height == shown_.height &&
            latest.rgb == shown_.rgb)
            return;
        shown_ = std::move(latest);
        js_present(shown_.rgb.data(), shown_.width, shown_.height);
    }

    void Publish() {
        const KeyboardState& k = show_.keyboard;
        js_keyboard(k.pauseFlag, k.f1Switch, k.lastScanCode);
    }

    // ---- Captures ---------------------------------------------------------------------------
    void SaveFile(const std::filesystem::path& scratch, const char* name, bool keep) {
        std::FILE* f = std::fopen(scratch.c_str(), "rb");
        std::vector<uint8_t> bytes;
        if (f) {
            uint8_t block[65536];
            size_t n = 0;
            while ((n = std::fread(block, 1, sizeof block, f)) > 0)
                bytes.insert(bytes.end(), block, block + n);
            std::fclose(f);
        }
        std::filesystem::remove(scratch);
        js_save(name, bytes.data(), int(bytes.size()), keep ? 1 : 0);
    }

    void SavePicture(bool keep) {
        const std::filesystem::path scratch = "/tmp/titleshow.png";
        std::string error;
        if (!WritePng(scratch, pc_.MonitorPicture(), error)) {
            js_error(error.c_str());
            return;
        }
        SaveFile(scratch, "titleshow.png", keep);
    }

    void SaveSound(bool keep) {
        const std::filesystem::path scratch = "/tmp/titleshow.wav";
        WavWriter wav;
        std::string error;
        if (!wav.Open(scratch, mix_.Rate(), mix_.Channels(), error)) {
            js_error(error.c_str());
            return;
        }
        wav.Write(kept_);
        if (!wav.Close(error)) {
            js_error(error.c_str());
            return;
        }
        SaveFile(scratch, "titleshow.wav", keep);
    }

    // ---- Keys and the page's events ---------------------------------------------------------
    void Send(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) pc_.QueueScanCode(pc_.Now(), b);
    }

    void Press(const std::string& name) {
        if (std::find(held_.begin(), held_.end(), name) != held_.end()) return;
        Send(MakeCodesForKeyName(name));
        held_.push_back(name);
        // The keyboard repeats the key pressed last, while it stays down.
        repeatKey_ = name;
        repeatStart_ = pc_.Now() + pc_.CyclesFor(kTypematicDelay);
        repeats_ = 0;
        activity_ = true;
    }

    void Release(const std::string& name) {
        const auto it = std::find(held_.begin(), held_.end(), name);
        if (it == held_.end()) return;
        held_.erase(it);
        Send(BreakCodesForKeyName(name));
        if (repeatKey_ == name) repeatKey_.reset();
    }

    void PumpEvents() {
        char code[64];
        for (;;) {
            const int event = js_next_event(code, sizeof code);
            if (event == 0) break;
            const std::string name(KeyNameForCode(code));
            switch (event) {
                case 1:
                    if (!name.empty()) Press(name);
                    activity_ = true;
                    break;
                case 2:
                    if (!name.empty()) Release(name);
                    break;
                case 3:
                    // Keys let go of while another window has the focus must not stay down.
                    while (!held_.empty()) Release(held_.back());
                    break;
                case 4:
                    activity_ = true;
                    break;
                case 5:
                    SavePicture(false);
                    break;
                case 6:
                    SaveSound(false);
                    break;
                default:
                    break;
            }
        }
    }

    // Typematic repeats of the key pressed last: after the delay, 10.9 a second, at exact
    // virtual times.
    void Typematic() {
        if (!repeatKey_) return;
        for (;;) {
            const Cycles at =
                repeatStart_ + Cycles(double(repeats_) * pc_.CpuHz() / kTypematicRate + 0.5);
            if (at > pc_.Now()) break;
            Send(MakeCodesForKeyName(*repeatKey_));
            ++repeats_;
        }
    }

    // ---- Pacing -----------------------------------------------------------------------------
    void Sleep(double ms) {
        emscripten_sleep(unsigned(std::max(0.0, ms)));
        lastYield_ = js_wall_ms();
    }

    void YieldIfDue() {
        if (js_wall_ms() - lastYield_ >= kSliceMs) Sleep(0);
    }

    // Holds the virtual clock until `done`: the picture stays, the buttons and keys are served.
    template <typename Done>
    void Hold(const char* state, Done done) {
        js_state(state, pc_.Seconds());
        while (!done()) {
            Sleep(30);
            PumpEvents();
            Publish();
        }
        js_state("running", pc_.Seconds());
        anchored_ = false;
    }

    // While the sound plays, the virtual clock waits until the sound queued ahead of the speaker
    // has come down to its target: the speaker's own clock sets the pace, so nothing drifts.
    // Without sound (no audio device), the wall clock does, from a fixed start.
    void Pace(Cycles when) {
        const double ahead = js_audio_ahead();
        if (ahead >= 0) {
            anchored_ = false;
            if (ahead > kAudioAhead) {
                Sleep((ahead - kAudioAhead) * 1000);
            } else {
                YieldIfDue();
            }
            return;
        }
        const double now = js_wall_ms();
        if (!anchored_) {
            anchored_ = true;
            wallStart_ = now;
            cycleStart_ = when;
            YieldIfDue();
            return;
        }
        const double target = wallStart_ + double(when - cycleStart_) * 1000.0 / pc_.CpuHz();
        if (target > now) {
            Sleep(target - now);
        } else {
            // The page fell behind (a busy tab): go on from here rather than rush to catch up.
            if (now - target > 250) wallStart_ += now - target;
            YieldIfDue();
        }
    }

    const Options& options_;
    Pc& pc_;
    Show& show_;
    AudioMix& mix_;
    std::vector<int16_t> samples_;
    std::vector<int16_t> kept_;
    Pc::Picture shown_;

    std::vector<std::string> held_;
    std::optional<std::string> repeatKey_;
    Cycles repeatStart_ = 0;
    uint64_t repeats_ = 0;
    bool activity_ = false;

    bool started_ = false;
    bool paused_ = false;
    bool anchored_ = false;
    double wallStart_ = 0;
    Cycles cycleStart_ = 0;
    double lastYield_ = 0;
};

// The page's address, one "name=value" a line, decoded by the page.
QueryParameters ParseQuery(const std::string& lines) {
    QueryParameters query;
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string line = lines.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            query.emplace_back(line, "");
        } else {
            query.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
        start = end + 1;
    }
    return query;
}

}  // namespace
}  // namespace ts

// One run of the show, from the page's address to DOS terminate; the page calls it again to run
// the show again. Returns the program's exit code, or 2 for a bad address.
extern "C" EMSCRIPTEN_KEEPALIVE int ts_web_run(const char* query) {
    using namespace ts;
    std::string error;
    const auto options = WebOptionsFromQuery(ParseQuery(query ? query : ""), error);
    if (!options) {
        js_error(error.c_str());
        return 2;
    }
    js_view(options->aspect.c_str(), options->filter.c_str(), options->scale.value_or(0));
    Pc pc(MachineOptions(*options));
    // The chip is attached before the show runs, so it hears every write.
    AudioMix mix(pc, {OplCoreByName(options->opl).value_or(OplCore::kNuked), options->audioRate});
    Show show(pc);
    ScheduleKeys(pc, options->keys);
    if (options->seconds) pc.SetPowerOffAt(pc.CyclesFor(*options->seconds));
    Page page(*options, pc, show, mix);
    pc.AddRetraceObserver(&page);
    const auto [ended, code] = RunUntilExit(show);
    pc.RemoveRetraceObserver(&page);
    page.Finish(ended);
    js_ended(ended ? 1 : 0, code);
    return ended ? code : 1;
}

int main() {
    // The page starts the show once the script has the canvas (shell.html calls ts_web_run).
    return 0;
}
