// The window front end: the window and its events, on the shared runner, with its parts (the
// picture, the sound queue, the title bar, the statistics) in files of their own. At each
// virtual retrace it queues the sound made since the last one, keeps what the monitor shows
// until its sound is heard at the speaker, turns the host's key and window events into keys at
// the present virtual time, and sleeps until the wall clock has caught up with the virtual
// clock, showing each picture kept when it is due on the way.
#include "window/window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/command_line.h"
#include "capture/live_captures.h"
#include "frontend/pacing.h"
#include "frontend/picture_layout.h"
#include "io/messages.h"
#include "io/signal_watch.h"
#include "run/runner.h"
#include "window/private/display_loss.h"
#include "window/private/sdl_audio.h"
#include "window/private/sdl_keymap.h"
#include "window/private/sound_queue.h"
#include "window/private/speaker_time.h"
#include "window/private/window_picture.h"
#include "window/private/window_stats.h"
#include "window/private/window_title.h"

namespace ts {
namespace {

using WallClock = std::chrono::steady_clock;

// The steady clock in seconds, for the pacer.
double WallSeconds() {
    return std::chrono::duration<double>(WallClock::now().time_since_epoch()).count();
}

class Window final : public FrontEnd {
  public:
    Window(const Options& options, SignalWatch& signals, WallClock::time_point processStart)
        : options_(options),
          signals_(signals),
          aspect_(options.aspect),
          fullscreen_(options.fullscreen),
          sound_(options.audioBuffer, options.volume),
          picture_(aspect_, options.filter),
          pacer_(options.speed),
          stats_(processStart) {}

    ~Window() override { CloseWindow(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool WantsSound() const override { return true; }

    bool Open(Runner& runner, std::string& error) override {
        runner_ = &runner;
        AudioMix& mix = *runner.Mix();
        // A device asked for by a name it does not have is a slip to tell of, not a silence.
        if (options_.audioDevice) {
            std::vector<std::string> names;
            if (std::string why; !AudioDeviceNames(names, why)) {
                error = "--audio-device: " + why;
                return false;
            }
            if (std::find(names.begin(), names.end(), *options_.audioDevice) == names.end()) {
                error = UnknownAudioDeviceMessage(*options_.audioDevice, names);
                return false;
            }
        }
        if (options_.speed != 100) {
            SayFormatted("no sound at --speed %g; the captures still have it", options_.speed);
        } else if (std::string why;
                   !sound_.Open(options_.audioRate, mix.Channels(), options_.audioDevice, why)) {
            SayFormatted("no sound device (%s); running silent", why.c_str());
        } else {
            const char* driver = SDL_GetCurrentAudioDriver();
            driver_ = driver ? driver : "";
            speaker_.emplace(options_.audioRate, DeviceLatencyFor(driver_, sound_.DeviceBuffer()));
        }
        if (std::string why; !OpenWindow(why)) {
            error = "cannot open a window (" + why + "); use --headless to run without one";
            return false;
        }
        // A stream whose reader takes nothing holds the run only until it is asked to end.
        runner.Capture().SetKeepWaiting([this] { return !QuitComing(); });
        // Before the show starts, so that a capture of the chip's writes knows every register.
        live_.emplace(runner.Machine(), mix, runner.Frames());
        return true;
    }

    void FeedAudio(std::span<const int16_t> samples) override {
        sound_.Deliver(samples);
        retraceSound_ = samples;  // for the captures started here, with the frame that follows
    }

    // The picture waits until its sound is heard at the speaker; with no sound playing it is
    // shown at once, after any still waiting.
    void Present(Cycles when, const Frame& frame) override {
        live_->Retrace(&frame, retraceSound_);
        const double now = WallSeconds();
        const std::optional<double> heard = HeardAt(when, now);
        if (!heard) ShowDue(kAll);
        if (frame.Changed()) {
            if (pictures_.Full()) ShowDue(kNone, 1);
            pictures_.Push(frame, heard.value_or(now), heard.has_value());
        }
        ShowDue(now);
    }

    // The clock held at --pause-at: the picture stays as it is, for a screenshot from outside.
    bool Holds() const override { return true; }
    void HoldStarts(double seconds, const Frame& frame) override {
        sound_.Pause();
        const std::string paused =
            "paused at " + AskedSecondsText(seconds) + " s; press a key to go on";
        Say(paused);
        std::fflush(stderr);
        paused_ = paused;
        ShowState();
        heldAt_ = WallSeconds();
        ShowDue(kAll);
        if (speaker_) speaker_->Restart();
        picture_.Redraw();
        pictures_.Push(frame, heldAt_, false);
        ShowDue(kAll);
    }
    void WhileHeld() override {
        picture_.Redraw();
        picture_.DrawAgain();
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 50)) Handle(event);
        TakeSignals();
        title_.Restore();
    }
    void HoldEnds() override {
        paused_.clear();
        ShowState();
        PumpEvents();
        sound_.Resume();
        pacer_.Hold(WallSeconds() - heldAt_);
    }

    void PollInput(Cycles) override { PumpEvents(); }

    // Until the next retrace is due, each picture waiting is shown when its sound is heard: the
    // sleep ends at the first due of the two.
    void Pace(Cycles when) override {
        AwaitDevice();
        double now = WallSeconds();
        const double due = pacer_.Due(runner_->Seconds(when), now, sound_.QueueError());
        for (;;) {
            ShowDue(now);
            if (due <= now) break;
            const double until = std::min(due, pictures_.NextDue().value_or(due));
            std::this_thread::sleep_for(std::chrono::duration<double>(until - now));
            now = WallSeconds();
        }
    }

    // The program has ended: the window closes at once, and the rest of the sound (the chip's
    // release tail) plays out behind it as it is made, faded out so that the process ends
    // within half a second. A signal meanwhile ends the process at once. The captures started
    // in the window end with the run's last picture (the release tail is the --wav's alone).
    void EndingSound(std::span<const int16_t> piece, bool afterEnd) override {
        ShowDue(kAll);
        EndLiveCaptures();
        CloseWindow();
        if (runner_->StoppedAtOnce()) return;
        if (afterEnd) {
            sound_.AddToPlayOut(piece);
        } else {
            sound_.StartPlayOut(piece);
        }
    }

    void Finish(const Frame&) override {
        ShowDue(kAll);
        EndLiveCaptures();
        CloseWindow();
        if (runner_->StoppedAtOnce()) return;
        sound_.FinishPlayOut([this] {
            const int signo = signals_.Take();
            if (signo) runner_->StopNow(signo);
            return signo != 0;
        });
    }

    // A notice (a bank file taken from the folder) in the title bar for a few seconds, where a
    // launch from the menu, with no terminal, shows it.
    void Notice(const std::string& message) override { title_.Show(message, 5); }

    void Report() override {
        if (!options_.stats) return;
        const Runner::SoundSync sync = runner_->Sync();
        stats_.NoteEnd(sync.frames, sync.behind);
        if (sync.behindAt5s) stats_.NoteBehindAt5s(*sync.behindAt5s);
        WindowStats::Sound sound{options_.audioRate, sound_.TakenForDelay(), sound_.Underruns(),
                                 pacer_.Stalls()};
        if (speaker_) sound.device = {driver_, speaker_->Latency()};
        stats_.Print(runner_->Seconds(), sound);
        runner_->ReportClamping();
    }

  private:
    static constexpr double kAll = std::numeric_limits<double>::infinity();
    static constexpr double kNone = -std::numeric_limits<double>::infinity();
    static constexpr double kAwaitDeviceSeconds = 2.5;

    // The device started has taken nothing yet: the virtual clock waits for it (for at most two
    // and a half seconds, then goes on without), so that the show starts with its sound rather
    // than run on ahead of a sound device that has not begun to play (a sound server's idle
    // sink may hold up to two seconds of its own before it takes a new stream's first sound).
    void AwaitDevice() {
        if (awaited_ || !sound_.AwaitsDevice()) return;
        awaited_ = true;
        const double from = WallSeconds();
        while (sound_.AwaitsDevice() && WallSeconds() - from < kAwaitDeviceSeconds &&
               !runner_->QuitAsked()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PumpEvents();
        }
        const double stood = WallSeconds() - from;
        pacer_.Hold(stood);
        stats_.NoteDeviceStart(stood);
    }

    // When the sound of the retrace at `when` is heard, the wall clock reading `now`; none while
    // no sound plays (no device, --speed, a pause, the device not started or taking nothing).
    std::optional<double> HeardAt(Cycles when, double now) {
        if (!speaker_) return std::nullopt;
        if (!sound_.Playing() || sound_.AwaitsDevice()) {
            speaker_->Restart();
            return std::nullopt;
        }
        speaker_->Note(now, runner_->Mix()->Frames(), sound_.Queued());
        return speaker_->HeardAt(runner_->Seconds(when));
    }

    // The pictures due by `until` (at least `least` of them) go on screen, as one drawing, and
    // how long after its sound each was shown to the figures; with none due, the picture on
    // screen is drawn again if the window asked for it.
    void ShowDue(double until, size_t least = 0) {
        dues_.clear();
        const std::optional<Frame> frame = pictures_.Take(until, least, &dues_);
        const std::optional<Frame> draw = frame ? frame : pictures_.OnScreen();
        if (draw && picture_.Draw(*draw)) stats_.CountPicture();
        // Those shown at once because the sound stopped or the run ends count for nothing.
        if (dues_.empty() || until == kAll) return;
        const double shown = WallSeconds();
        for (const double due : dues_) stats_.NoteAtSpeaker(1000.0 * (shown - due));
    }

    bool OpenWindow(std::string& error) {
        SDL_Rect usable{};
        const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0;
        if (!known) usable = {0, 0, 1024, 768};
        int scale = DefaultScale({usable.w, usable.h}, aspect_);
        if (options_.scale) {
            // A window larger than the desktop would put its title bar out of reach.
            scale = known ? FittingScale(*options_.scale, {usable.w, usable.h}, aspect_)
                          : *options_.scale;
            if (scale != *options_.scale) {
                const Size asked = WindowSizeForScale(*options_.scale, aspect_);
                const Size fits = WindowSizeForScale(scale, aspect_);
                SayFormatted(
                    "--scale %d (%d x %d) is larger than the desktop (%d x "
                    "%d); using --scale %d (%d x %d)",
                    *options_.scale, asked.width, asked.height, usable.w, usable.h, scale,
                    fits.width, fits.height);
            }
        }
        const Size size = WindowSizeForScale(scale, aspect_);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (fullscreen_) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("titleshow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   size.width, size.height, flags);
        if (!window_) {
            error = SDL_GetError();
            return false;
        }
        title_.Attach(window_);
        // A display that goes away ends the run where it is, with the captures finished.
        displayLoss_.Watch(window_, [this](const char* why) {
            FinishLiveCaptures();
            runner_->FinishHere(why);
        });
        if (!picture_.Open(window_, error)) return false;
        if (fullscreen_ && !picture_.Software()) SDL_ShowCursor(SDL_DISABLE);
        return true;
    }

    // ---- Keys and window events -------------------------------------------------------------
    void ToggleFullscreen() {
        fullscreen_ = !fullscreen_;
        picture_.Redraw();
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    }

    // Print Screen or Ctrl+F5: the picture to the screenshot folder, its path (or why it could
    // not be written) in the title bar for two seconds, where a launch from the menu shows it,
    // and on stderr.
    void Screenshot() {
        std::filesystem::path file;
        std::string error;
        std::string message;
        if (!picture_.Shown()) {
            message = "no picture yet to take";
        } else if (runner_->Capture().Screenshot(*picture_.Shown(), file, error)) {
            std::error_code ec;
            const std::filesystem::path shown = std::filesystem::absolute(file, ec);
            message = "wrote " + ShownPath((ec ? file : shown).string());
        } else {
            message = error;
        }
        Say(message);
        title_.Show(message);
    }

    // A capture key: the capture starts in the screenshot folder, or stops and is put in place;
    // the title bar says what is recording while it runs, and where it went.
    void ToggleLive(LiveKind kind) {
        const std::string message = live_->Toggle(kind, runner_->Capture().CaptureFolder(),
                                                  !options_.capture.screenshotDir);
        Say(message);
        title_.Show(message);
        ShowState();
    }

    // Before the machine goes: the live captures listen to it.
    void EndLiveCaptures() {
        if (!live_) return;
        FinishLiveCaptures();
        live_.reset();
    }

    void FinishLiveCaptures() {
        if (!live_) return;
        for (const std::string& message : live_->FinishAll()) Say(message);
        ShowState();
    }

    // What goes on, after the name in the title bar: a pause, and the captures recording.
    void ShowState() {
        std::string state = paused_;
        const std::string recording = live_ ? live_->State() : std::string();
        if (!recording.empty()) state += (state.empty() ? "" : "; ") + recording;
        title_.SetState(state);
    }

    void CloseWindow() {
        picture_.Close();
        title_.Attach(nullptr);
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        SDL_PumpEvents();
    }

    // Closing the window, or SIGINT or SIGTERM, asks the show to end the way Esc does; the
    // second time the run stops at once.
    void AskToQuit(int signal = 0) { runner_->AskToQuit(signal); }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                AskToQuit();
                break;
            case SDL_WINDOWEVENT:
                picture_.Redraw();
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    AskToQuit();
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    runner_->Key({KeyEvent::Kind::kFocusLost});
                }
                break;
            case SDL_KEYDOWN: {
                if (event.key.repeat) break;  // the virtual keyboard makes its own repeats
                const SDL_Scancode sc = event.key.keysym.scancode;
                const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
                if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && alt) {
                    ToggleFullscreen();
                    runner_->EndHold();
                    break;
                }
                // The captures' keys, as the common DOS emulator has them: Ctrl+F6 the sound,
                // Ctrl+Alt+F5 a video, Ctrl+Alt+F7 the chip's writes. An X server or a Wayland
                // compositor takes Ctrl+Alt+F1-F12 for switching consoles, and they never come:
                // Ctrl+Shift+F5 and Ctrl+Shift+F7 do the same.
                const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
                const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
                if (ctrl && !alt && !shift && sc == SDL_SCANCODE_F6) {
                    ToggleLive(LiveKind::kSound);
                    break;
                }
                // Ctrl+F7 alone, which nothing else takes, the chip's writes as a VGM.
                if (ctrl && !alt && !shift && sc == SDL_SCANCODE_F7) {
                    ToggleLive(LiveKind::kVgm);
                    break;
                }
                if (ctrl && (alt || shift) && (sc == SDL_SCANCODE_F5 || sc == SDL_SCANCODE_F7)) {
                    ToggleLive(sc == SDL_SCANCODE_F5 ? LiveKind::kVideo : LiveKind::kChipWrites);
                    break;
                }
                // Ctrl+F5 beside Print Screen, which desktops take for their own screenshots.
                if (sc == SDL_SCANCODE_PRINTSCREEN || (sc == SDL_SCANCODE_F5 && ctrl)) {
                    Screenshot();
                    break;
                }
                if (sc == SDL_SCANCODE_PAUSE) {
                    runner_->Key({KeyEvent::Kind::kPause});
                    break;
                }
                const Set1Key key = Set1KeyFor(sc);
                if (key.make != 0) runner_->Key({KeyEvent::Kind::kDown, key});
                break;
            }
            case SDL_KEYUP: {
                // Only a key that went to the show comes up: not F5 after Ctrl+F5.
                const Set1Key key = Set1KeyFor(event.key.keysym.scancode);
                if (key.make != 0) runner_->Key({KeyEvent::Kind::kUp, key});
                break;
            }
            default:
                break;
        }
    }

    void TakeSignals() {
        for (const int signo : heldSignals_) AskToQuit(signo);
        heldSignals_.clear();
        while (const int signo = signals_.Take()) AskToQuit(signo);
    }

    // Asked while an output's reader takes nothing, in the middle of a retrace: whether a signal
    // or a close of the window has come, or the run is ending already. Signals are kept for
    // TakeSignals and window events stay queued, to be handled as usual at the next retrace.
    bool QuitComing() {
        while (const int signo = signals_.Take()) heldSignals_.push_back(signo);
        SDL_PumpEvents();
        SDL_Event events[32];
        const int n = SDL_PeepEvents(events, 32, SDL_PEEKEVENT, SDL_QUIT, SDL_WINDOWEVENT);
        bool closed = false;
        for (int i = 0; i < n; ++i)
            closed = closed || events[i].type == SDL_QUIT ||
                     (events[i].type == SDL_WINDOWEVENT &&
                      events[i].window.event == SDL_WINDOWEVENT_CLOSE);
        return closed || !heldSignals_.empty() || runner_->QuitAsked();
    }

    void PumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
        TakeSignals();
        title_.Restore();
    }

    const Options& options_;
    SignalWatch& signals_;
    std::vector<int> heldSignals_;  // taken while an output waited, for TakeSignals
    DisplayLossWatch displayLoss_;
    Aspect aspect_;
    bool fullscreen_;
    Runner* runner_ = nullptr;
    SoundQueue sound_;
    std::string driver_;                  // SDL's audio driver, once the device is open
    std::optional<SpeakerTime> speaker_;  // when the sound is heard, while a device is open
    DuePictures pictures_;
    bool awaited_ = false;      // the clock has waited for the device to take its first sound
    std::vector<double> dues_;  // the due times of the pictures of one drawing

    SDL_Window* window_ = nullptr;
    WindowPicture picture_;
    WindowTitle title_;
    std::string paused_;  // while paused, what the title bar says of it
    std::optional<LiveCaptures> live_;

    double heldAt_ = 0;                      // the wall clock when the hold began
    std::span<const int16_t> retraceSound_;  // the sound of the retrace being presented
    Pacer pacer_;
    WindowStats stats_;
};

// The desktop's name of the program: its menu entry, its icon and its AppStream description
// carry it (resources/desktop/).
constexpr char kApplicationId[] = "net.titleshow.titleshow";

// Whether SDL can reach a display; says why not in one line when it cannot.
bool DisplayReachable() {
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    // No display to reach: say so before SDL's drivers try and print their own complaints.
    if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        SayFormatted(
            "cannot open a window (no display); use --headless to "
            "run without one");
        return false;
    }
    // With only an X display named, SDL would try Wayland next when X fails, and the Wayland
    // library would print a line of its own about the session's runtime folder.
    const bool xOnly = !set("SDL_VIDEODRIVER") && set("DISPLAY") && !set("WAYLAND_DISPLAY");
    if (xOnly) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (xOnly && SDL_Init(SDL_INIT_VIDEO) != 0) {
        SayFormatted(
            "cannot open a window (no X display at %s); use --headless to "
            "run without one",
            std::getenv("DISPLAY"));
        return false;
    }
    if (!xOnly && SDL_Init(SDL_INIT_VIDEO) != 0) {
        SayFormatted(
            "cannot open a window (%s); use --headless to run "
            "without one",
            SDL_GetError());
        return false;
    }
    // With no display SDL falls back to drawing off screen; that is no window, unless asked for
    // by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        SayFormatted(
            "cannot open a window (no display); use --headless to "
            "run without one");
        return false;
    }
    return true;
}

}  // namespace

int RunWindow(const Options& options) {
    const auto processStart = WallClock::now();
    // The desktop matches a window to its menu entry and icon by the application id: the X11
    // WM class and the Wayland app id are set to it (SDL reads both from the environment, when
    // the video subsystem starts; a user's own setting stays). Set before any thread starts.
    setenv("SDL_VIDEO_X11_WMCLASS", kApplicationId, 0);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", kApplicationId, 0);
    // The sound server lists the stream under the program's name, not as "Audio Stream".
    SDL_SetHint(SDL_HINT_APP_NAME, "titleshow");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "titleshow");
    // Before SDL starts its threads, so that they inherit the blocked signals.
    SignalWatch signals;
    if (std::string error; !signals.Ready(error)) {
        Say(error);
        return 2;
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the window is one request, not a window event and a quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Without a graphics card the window's memory is written as it is, not through an OpenGL
    // texture (which would bring back the cost of software OpenGL).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // The display is checked before any output is touched.
    if (!DisplayReachable()) {
        SDL_Quit();
        return 2;
    }
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdlQuit;
    Window window(options, signals, processStart);
    Runner runner(options, window);
    return runner.Run();
}

}  // namespace ts
