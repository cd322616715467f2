// The web page's front end: the show compiled to WebAssembly on the page's main thread, on the
// runner every front end shares. Before the visitor's click the page runs the show silently to
// its first picture that is not black and holds it behind the prompt; the click then starts the
// show again from the beginning, with sound. The show blocks (its entry routine runs until DOS
// terminate);
// at each virtual vertical retrace the runner hands this front end the sound made since the
// last one, which goes to Web Audio; the picture goes to the canvas; the page's key events
// become scan codes at the present virtual time; and Pace yields to the browser until the
// sound queued ahead of the speaker has come down to its target, so the virtual clock keeps
// the sound card's pace. The page's script (shell.html) owns the canvas, the audio context and
// the buttons; it talks to this file through the js_ calls.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/png_writer.h"
#include "frontend/pacing.h"
#include "frontend/software_scaler.h"
#include "platform/keyboard.h"
#include "run/runner.h"
#include "shell/probe.h"
#include "sound/opl_chip.h"
#include "web/private/kept_sound.h"
#include "web/private/web_options.h"

// ---- The page's side ------------------------------------------------------------------------
// Each is a method of the page's `TitleShow` object (shell.html).

// The picture, width x height, of which only the rectangle x, y, w, h has changed since the last
// one: that rectangle's pixels, w x h RGBA words (the canvas's image data), copied at once.
EM_JS(void, js_present, (const uint32_t* rgba, int width, int height, int x, int y, int w, int h), {
    TitleShow.present(HEAPU32.slice(rgba >> 2, (rgba >> 2) + w * h), width, height, x, y, w, h);
});
// Queues interleaved 16-bit frames to play after those queued before.
EM_JS(void, js_play, (const int16_t* samples, int frames, int channels), {
    TitleShow.play(HEAP16.subarray(samples >> 1, (samples >> 1) + frames * channels), frames,
                   channels);
});
// Seconds of sound queued beyond what the speaker has played; negative when no sound plays.
EM_JS(double, js_audio_ahead, (), { return TitleShow.audioAhead(); });
EM_JS(double, js_wall_ms, (), { return performance.now(); });
// Gives the browser its turn: for `ms` milliseconds, or for 0 just once round its event loop
// (without the 4 ms that a chain of zero timeouts is held to).
EM_ASYNC_JS(void, js_yield, (double ms), { await TitleShow.yield(ms); });
// The next event of the page: 0 none; 1 a key down, 2 a key up (its KeyboardEvent.code in
// `code`); 3 every key let go (the page lost the focus); 4 a click that goes on from a hold;
// 5 the screenshot button; 6 the sound button.
EM_JS(int, js_next_event, (char* code, int size), { return TitleShow.nextEvent(code, size); });
// Whether the person has clicked or pressed a key to start (sound may play only after that).
EM_JS(int, js_started, (), { return TitleShow.started ? 1 : 0; });
// Whether the show is away from the visitor's eyes: 1 in a tab in the background, 2 behind the
// page's licenses; 0 neither.
EM_JS(int, js_away, (), { return TitleShow.away(); });
// The page's state ("ready", "starting", "paused", "hidden", "licenses", "running") and, for
// "paused", the time held at.
EM_JS(void, js_state, (const char* state, double seconds),
      { TitleShow.setState(UTF8ToString(state), seconds); });
// A capture for the person, made in memory and handed over in pieces: the file's name, each
// piece of its bytes in order, then the end, which offers it as a download.
EM_JS(void, js_capture_begin, (const char* name), { TitleShow.captureBegin(UTF8ToString(name)); });
EM_JS(void, js_capture_part, (const uint8_t* bytes, size_t size),
      { TitleShow.capturePart(HEAPU8.slice(bytes, bytes + size)); });
EM_JS(void, js_capture_end, (), { TitleShow.captureEnd(); });
// Whether the audio context plays, its clock moving since it was last started: 1 yes, 0 not
// yet, -1 when the page has no audio context at all.
EM_JS(int, js_sound_moving, (),
      { return TitleShow.audio ? (TitleShow.audioPlaying() ? 1 : 0) : -1; });
// The virtual time and what the show's keyboard handler has seen, for the page's tests.
EM_JS(void, js_publish, (double seconds, int pauseFlag, int f1Switch), {
    TitleShow.seconds = seconds;
    TitleShow.keyboard = {pauseFlag : pauseFlag, f1Switch : f1Switch};
});
// How the sound keeps step with the picture, for the page's figures and tests: the sound
// queue's target and what was taken from it (seconds), the frames the sound made stood behind
// the virtual clock now and at 5 s (-1 before), and the A/V offset that leaves (ms).
EM_JS(void, js_sync,
      (double target, double taken, double behind, double behindAt5s, double offsetMs), {
          TitleShow.sync = {target, taken, behind, behindAt5s, offsetMs};
      });
// The run is over, with the exit code the program would give.
EM_JS(void, js_ended, (int code), { TitleShow.ended(code); });
// How the page draws the picture: the aspect, filter and scale options.
EM_JS(void, js_view, (const char* aspect, const char* filter, int scale),
      { TitleShow.setView(UTF8ToString(aspect), UTF8ToString(filter), scale); });
// The show cannot run (a bad address).
EM_JS(void, js_error, (const char* message), { TitleShow.fail(UTF8ToString(message)); });
// The sound's rate the options settled on, for the audio context, which runs at the mix's rate.
EM_JS(void, js_audio_rate, (int rate), { TitleShow.audioRate = rate; });
// One sentence for the page's status line (a capture that could not be made).
EM_JS(void, js_notice, (const char* message), { TitleShow.notice(UTF8ToString(message)); });

namespace ts {
namespace {

// Sound queued ahead of the speaker: enough to ride out a busy page. The mix's resampler
// delay is taken from it (queueTarget_, set in Open).
constexpr double kAudioAhead = 0.1;
// The longest the page's main thread runs the show without giving the browser a turn.
constexpr double kSliceMs = 8;
// The same for the silent run before the click, which has no sound to keep flowing: in fewer,
// larger steps to its first picture, each still shorter than a task the browser calls long.
constexpr double kPreviewSliceMs = 40;
// The sound the page keeps for its sound button: the first ten minutes of a run.
constexpr double kKeptSeconds = 600;
// The frames of the WAV handed to the page at a time (a second at 48 kHz).
constexpr uint64_t kWavPieceFrames = 48'000;
// The longest the show waits at its start for the audio context's clock to move: a browser may
// take a second or two to open its sound device, one with none never does.
constexpr double kSoundStartMs = 5000;

// The virtual time by which the silent run before the click stops even with nothing to show.
constexpr double kPreviewSeconds = 5;

// What the last run leaves for the buttons after its end: its sound, and the picture the
// monitor showed last. The next run starts them afresh.
std::optional<KeptSound> keptSound;
std::optional<Picture> lastPicture;

// A capture's bytes to the page, in one piece.
void HandOver(const char* name, const std::vector<uint8_t>& bytes) {
    js_capture_begin(name);
    js_capture_part(bytes.data(), bytes.size());
    js_capture_end();
}

// The PNG of what the monitor shows, 4:3 in square pixels, as the headless --png-at writes it;
// false when libpng failed.
bool HandPicture(const Picture& picture) {
    const std::vector<uint8_t> png = EncodeMonitorPng(picture, PictureFormat::kFourThree);
    if (png.empty()) return false;
    HandOver("titleshow.png", png);
    return true;
}

// The WAV of what is kept, as the headless --wav writes it, handed over a piece at a time from
// frame `from` (from 0, its header first) until `enough` says so after a piece; returns the
// frame to go on from then, or nothing once the WAV is whole.
template <typename Enough>
std::optional<uint64_t> HandSound(const KeptSound& sound, uint64_t from, Enough enough) {
    if (from == 0) {
        js_capture_begin("titleshow.wav");
        const std::vector<uint8_t> header = sound.WavHeader();
        js_capture_part(header.data(), header.size());
    }
    std::vector<uint8_t> piece;
    while (from < sound.Frames()) {
        piece.clear();
        sound.AppendWavSamples(from, kWavPieceFrames, piece);
        js_capture_part(piece.data(), piece.size());
        from += kWavPieceFrames;
        if (from < sound.Frames() && enough()) return from;
    }
    js_capture_end();
    return std::nullopt;
}

// Whether the monitor shows nothing but black.
bool Black(const Picture& picture) {
    return std::all_of(picture.rgb.begin(), picture.rgb.end(), [](uint8_t c) { return c == 0; });
}

class Page final : public FrontEnd {
  public:
    // A `preview` is the silent run before the click: it stops at its first picture that is
    // not black, once the visitor has clicked.
    Page(const Options& options, bool preview)
        : options_(options),
          preview_(preview),
          pacer_(options.speed, Pacer::SoundLock::kImmediate) {}

    bool WantsSound() const override { return !preview_; }

    bool Open(Runner& runner, std::string&) override {
        runner_ = &runner;
        js_view(std::string(AspectName(options_.aspect)).c_str(),
                std::string(FilterName(options_.filter)).c_str(), options_.scale.value_or(0));
        if (!preview_) js_state("running", 0);
        mix_ = runner.Mix();
        if (!mix_) return true;
        keptSound.emplace(mix_->Rate(), mix_->Channels(), uint64_t(kKeptSeconds * mix_->Rate()));
        lastPicture.reset();
        // The sound the mix makes trails the virtual clock by the resampler's delay; the queue
        // ahead of the speaker is that much shorter, so the sound reaches the speaker in step
        // with the picture as if the mix had no delay, as in the window.
        const uint32_t ahead = uint32_t(kAudioAhead * mix_->Rate() + 0.5);
        queueTarget_ = double(SoundQueueTarget(ahead)) / mix_->Rate();
        taken_ = double(ahead - SoundQueueTarget(ahead)) / mix_->Rate();
        AwaitSound();
        return true;
    }

    void Watch(const Show& show) override { show_ = &show; }

    void FeedAudio(std::span<const int16_t> samples) override { Deliver(samples); }

    void Present(Cycles when, const Frame& frame) override {
        latest_ = &frame.picture;
        if (preview_) {
            if (Black(frame.picture) && runner_->Seconds(when) < kPreviewSeconds) return;
            Draw(frame, true);
            Hold("ready", 0, [] { return js_started() != 0; });
            runner_->StopNow();
            return;
        }
        // The screen is black until the first frame; the page keeps the picture before the
        // click till then, which is the same.
        if (!drawing_ && show_ && SongStarted(*show_)) drawing_ = true;
        if (drawing_) Draw(frame, false);
    }

    // The hold of pause-at: the picture the monitor shows then, even before the first frame,
    // until a key or a click.
    bool Holds() const override { return true; }
    void HoldStarts(double seconds, const Frame& frame) override {
        drawing_ = true;
        Draw(frame, true);
        Publish();
        js_state("paused", seconds);
    }
    void WhileHeld() override {
        Sleep(30);
        PollInput(0);
    }
    void HoldEnds() override {
        js_state("running", runner_->Seconds());
        pacer_.Restart();
    }

    void PollInput(Cycles) override {
        char code[64];
        for (;;) {
            const int event = js_next_event(code, sizeof code);
            if (event == 0) break;
            if (preview_ && event != 5) continue;
            const auto key = Set1KeyByName(KeyNameForCode(code));
            switch (event) {
                case 1:
                    // The Pause key sends its own sequence, make and break at once.
                    if (std::string_view(code) == "Pause") runner_->Key({KeyEvent::Kind::kPause});
                    if (key) runner_->Key({KeyEvent::Kind::kDown, *key});
                    break;
                case 2:
                    if (key) runner_->Key({KeyEvent::Kind::kUp, *key});
                    break;
                case 3:
                    runner_->Key({KeyEvent::Kind::kFocusLost});
                    break;
                case 4:
                    runner_->EndHold();
                    break;
                case 5:
                    SavePicture();
                    break;
                case 6:
                    SaveSound();
                    break;
                default:
                    break;
            }
        }
        Publish();
    }

    void Pace(Cycles when) override {
        if (preview_) {
            YieldIfDue(kPreviewSliceMs);
            return;
        }
        // Away, the show holds, as the page's own hold does, and goes on where it was.
        if (const int away = js_away()) {
            Hold(away == 2 ? "licenses" : "hidden", 0, [] { return js_away() == 0; });
            AwaitSound();
        }
        Wait(when);
    }

    // After the program the rest of the sound goes to the speaker as it is made, the browser
    // getting its turns in between: no task outlasts the sound queued ahead of the speaker.
    void EndingSound(std::span<const int16_t> samples, bool) override {
        Deliver(samples);
        YieldIfDue();
    }

    // The last picture drawn, and kept for the screenshot button with the sound for the
    // other: their files are made only when a button asks for them (ts_web_save).
    void Finish(const Frame& last) override {
        if (preview_) return;
        Sleep(0);
        Draw(last, true);
        lastPicture = last.picture;
        Publish();
        // The page's end (its message, the last picture laid out) in a turn of its own.
        Sleep(0);
    }

  private:
    // ---- Sound ------------------------------------------------------------------------------
    void Deliver(std::span<const int16_t> samples) {
        if (!mix_) return;
        keptSound->Add(samples);
        if (samples.empty()) return;
        js_play(samples.data(), int(samples.size() / size_t(mix_->Channels())), mix_->Channels());
    }

    // ---- Picture ----------------------------------------------------------------------------
    void Draw(const Frame& frame, bool always) {
        const Picture& picture = frame.picture;
        Rect changed{0, 0, picture.width, picture.height};
        if (!always && shown_ && picture.width == shownSize_.width &&
            picture.height == shownSize_.height) {
            // The animation is a small part of the picture: only that part is drawn again,
            // looked for in the rows the runner says changed.
            if (!frame.Changed()) return;
            changed = ChangedRect(picture, frame.before, {frame.top, frame.bottom});
            if (changed.width == 0) return;
        }
        shown_ = latest_ = &picture;
        shownSize_ = {picture.width, picture.height};
        // RGBA here, not a pixel at a time in the page's script, which runs it before the
        // browser has compiled it: the first picture's took 5 ms there.
        rgba_.resize(size_t(changed.width) * size_t(changed.height));
        uint32_t* out = rgba_.data();
        for (int y = changed.y; y < changed.y + changed.height; ++y) {
            const uint8_t* in =
                picture.rgb.data() + (size_t(y) * size_t(picture.width) + size_t(changed.x)) * 3;
            for (int x = 0; x < changed.width; ++x, in += 3)
                *out++ = 0xff000000u | uint32_t(in[2]) << 16 | uint32_t(in[1]) << 8 | in[0];
        }
        js_present(rgba_.data(), picture.width, picture.height, changed.x, changed.y, changed.width,
                   changed.height);
    }

    void Publish() {
        if (show_)
            js_publish(runner_->Seconds(), PauseFlagSet(*show_) ? 1 : 0,
                       F1SwitchSet(*show_) ? 1 : 0);
        if (!mix_) return;
        // What the sound made stands behind the clock, less what the queue takes off: the
        // offset between sound and picture.
        const Runner::SoundSync sync = runner_->Sync();
        const double behind = double(sync.behind);
        const double behindAt5s = sync.behindAt5s ? double(*sync.behindAt5s) : -1;
        const double rate = mix_->Rate();
        js_sync(queueTarget_, taken_, behind, behindAt5s, 1000.0 * (behind / rate - taken_));
    }

    // ---- Captures ----------------------------------------------------------------------------
    void SavePicture() {
        if (!latest_) return;  // no retrace yet: nothing on the screen
        if (!HandPicture(*latest_)) js_notice("The screenshot could not be made.");
    }

    // The sound so far; the browser gets its turns between the pieces, so the sound queued
    // ahead of the speaker never runs dry while the WAV is made.
    void SaveSound() {
        if (!keptSound) return;
        HandSound(*keptSound, 0, [this] {
            YieldIfDue();
            return false;
        });
    }

    // ---- Pacing -----------------------------------------------------------------------------
    void Sleep(double ms) {
        js_yield(std::max(0.0, ms));
        lastYield_ = js_wall_ms();
    }

    void YieldIfDue(double sliceMs = kSliceMs) {
        if (js_wall_ms() - lastYield_ >= sliceMs) Sleep(0);
    }

    // The song is heard from its first note: the virtual clock waits until the audio context's
    // clock moves, at the start and when a tab shown again resumes it, for at most
    // kSoundStartMs; after that the show goes on silent, on the wall clock, and the sound joins
    // in once the context plays.
    void AwaitSound() {
        if (js_sound_moving() != 0) return;
        const double since = js_wall_ms();
        js_state("starting", runner_->Machine().Seconds());
        while (js_sound_moving() == 0 && js_wall_ms() - since < kSoundStartMs) Sleep(10);
        js_state("running", runner_->Machine().Seconds());
        pacer_.Restart();
    }

    // Holds the virtual clock until `done`: the picture stays, the buttons and keys are served.
    template <typename Done>
    void Hold(const char* state, double seconds, Done done) {
        Publish();
        js_state(state, seconds);
        while (!done()) {
            Sleep(30);
            PollInput(0);
        }
        js_state("running", runner_->Seconds());
        pacer_.Restart();
    }

    // While the sound plays, the virtual clock waits until the sound queued ahead of the speaker
    // has come down to its target: the speaker's own clock sets the pace, so nothing drifts.
    // Without sound (no audio device), the wall clock does, from a fixed start.
    void Wait(Cycles when) {
        const double ahead = js_audio_ahead();
        std::optional<double> queueError;
        if (ahead >= 0) queueError = ahead - queueTarget_;
        const double now = js_wall_ms() / 1000;
        const double due = pacer_.Due(runner_->Seconds(when), now, queueError);
        if (due > now) {
            Sleep((due - now) * 1000);
        } else {
            YieldIfDue();
        }
    }

    const Options& options_;
    const bool preview_;
    Runner* runner_ = nullptr;
    AudioMix* mix_ = nullptr;
    const Show* show_ = nullptr;
    double queueTarget_ = kAudioAhead;  // seconds of sound queued ahead of the speaker
    double taken_ = 0;                  // the mix's delay, taken from the queue, in seconds
    const Picture* shown_ = nullptr;    // the picture on the canvas: the runner's last frame's
    Size shownSize_;
    const Picture* latest_ = nullptr;  // the last frame's picture, drawn or not
    std::vector<uint32_t> rgba_;       // the rectangle drawn last, as the canvas takes it

    bool drawing_ = false;
    Pacer pacer_;
    // When the browser last had its turn: the run starts in one (the page's call), so the first
    // slice is a whole one.
    double lastYield_ = js_wall_ms();
};

}  // namespace
}  // namespace ts

// One run of the show, from the page's address to DOS terminate; with `preview`, first the
// silent run whose picture waits behind the prompt for the visitor's click. The page calls it
// again, without, to run the show again. Returns the run's exit code (2 for a bad address),
// which the page reports.
extern "C" EMSCRIPTEN_KEEPALIVE int ts_web_run(const char* query, int preview) {
    std::string error;
    const auto options = ts::WebOptionsFromQuery(ts::DecodeQuery(query ? query : ""), error);
    if (!options) {
        js_error(error.c_str());
        return 2;
    }
    js_audio_rate(int(options->audioRate));
    if (preview) {
        // Nothing scripted, no hold, no limit: the show's own start, to its first picture.
        ts::Options quiet = *options;
        quiet.keys.clear();
        quiet.pauseAt.reset();
        quiet.seconds.reset();
        ts::Page page(quiet, true);
        ts::Runner runner(quiet, page);
        runner.Run();
    }
    ts::Page page(*options, false);
    ts::Runner runner(*options, page);
    const int code = runner.Run();
    js_ended(code);
    return code;
}

// A button pressed after the end of a run: the file of what the run left, 5 its last picture or
// 6 its sound. The sound's WAV comes a turn of the page at a time: each call hands the pieces
// from frame `from` for at most kSliceMs and returns the frame the next call goes on from, or
// -1 when the file is whole.
extern "C" EMSCRIPTEN_KEEPALIVE double ts_web_save(int what, double from) {
    if (what == 5 && ts::lastPicture && !ts::HandPicture(*ts::lastPicture))
        js_notice("The screenshot could not be made.");
    if (what != 6 || !ts::keptSound) return -1;
    const double since = js_wall_ms();
    const auto next = ts::HandSound(*ts::keptSound, uint64_t(from),
                                    [since] { return js_wall_ms() - since >= ts::kSliceMs; });
    return next ? double(*next) : -1;
}

int main() {
    // The page starts the show once its script has the canvas (shell.html calls ts_web_run).
    return 0;
}
