// The window front end. Single-threaded: the show runs on the main thread inside RunShow, and
// this front end is a retrace observer. At the start of each virtual vertical retrace (70 a
// second) it queues the sound made since the last one, presents what the monitor shows, turns
// the host's key and window events into scan codes at the present virtual time, and sleeps until
// the wall clock has caught up with the virtual clock.
#include "host/window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/captures.h"
#include "host/headless.h"
#include "host/sdl_audio.h"
#include "host/sdl_keymap.h"
#include "host/wav_writer.h"
#include "host/window_layout.h"
#include "platform/audio_mix.h"
#include "shell/shell.h"

namespace ts {
namespace {

using WallClock = std::chrono::steady_clock;

// SIGINT and SIGTERM, blocked for every thread and read from a descriptor when the front end
// looks for events, so a signal is handled like any other event: no handler runs.
class SignalWatch {
  public:
    SignalWatch() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &set_, &old_);
        fd_ = signalfd(-1, &set_, SFD_NONBLOCK | SFD_CLOEXEC);
    }
    ~SignalWatch() {
        if (fd_ >= 0) ::close(fd_);
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    // The next signal that came, or 0.
    int Take() {
        if (fd_ < 0) return 0;
        signalfd_siginfo info{};
        if (::read(fd_, &info, sizeof info) != ssize_t(sizeof info)) return 0;
        return int(info.ssi_signo);
    }

  private:
    sigset_t set_{};
    sigset_t old_{};
    int fd_ = -1;
};

// The figures --stats prints.
struct Stats {
    uint64_t frames = 0;
    uint64_t underruns = 0;
    uint64_t late = 0;
    double firstFrameSeconds = -1;
};

// Whether the window is on an X server through which OpenGL cannot reach a graphics card: one
// without Mesa's DRI3 or DRI2 and without NVIDIA's own extension (Xvfb, a VNC server, a frame
// buffer driver). There OpenGL would draw in software and load a compiler to do it. Asked before
// any OpenGL is loaded; libX11 is the one SDL has already loaded.
bool OnXServerWithoutGpu(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return false;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(xlib, "XQueryExtension"));
    bool gpu = !query;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (query && query(info.info.x11.display, name, &opcode, &event, &error)) gpu = true;
    }
    SDL_UnloadObject(xlib);
    return !gpu;
}

// Whether an OpenGL renderer draws with one of Mesa's software rasterisers.
bool OpenGlRunsOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
    return name && IsSoftwareGl(reinterpret_cast<const char*>(name));
}

class Window final : public RetraceObserver {
  public:
    Window(const Options& options, Pc& pc, Captures& captures, AudioMix& mix, SdlAudio& audio,
           WavWriter* wav, SignalWatch& signals, WallClock::time_point processStart)
        : options_(options),
          pc_(pc),
          captures_(captures),
          mix_(mix),
          audio_(audio),
          wav_(wav),
          signals_(signals),
          processStart_(processStart),
          aspect_(AspectByName(options.aspect)),
          filter_(FilterByName(options.filter)),
          fullscreen_(options.fullscreen),
          targetQueue_(options.audioBuffer * 2) {}

    ~Window() override {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool Open(std::string& error) {
        int scale = 1;
        if (options_.scale) {
            scale = *options_.scale;
        } else {
            SDL_Rect usable{};
            if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = {0, 0, 1024, 768};
            scale = DefaultScale({usable.w, usable.h}, aspect_);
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
        // Without a graphics card the picture is scaled here, straight into the window's memory:
        // the same picture OpenGL would show, for a small part of its time and memory. A
        // renderer asked for by name (SDL_RENDER_DRIVER) is used as it is.
        const bool named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
        if (named || !OnXServerWithoutGpu(window_)) {
            renderer_ = SDL_CreateRenderer(window_, -1,
                                           SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
            if (renderer_ && !named && OpenGlRunsOnProcessor(renderer_)) {
                SDL_DestroyRenderer(renderer_);
                renderer_ = nullptr;
            }
        }
        if (!renderer_) {
            // Drawn here into the window's memory, when its pixels are 32 bits with 8 per colour.
            const SDL_Surface* surface = SDL_GetWindowSurface(window_);
            const SDL_PixelFormat* f = surface ? surface->format : nullptr;
            software_ =
                f && f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
            if (software_) return true;
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        }
        if (!renderer_) {
            error = SDL_GetError();
            return false;
        }
        if (fullscreen_) SDL_ShowCursor(SDL_DISABLE);
        return true;
    }

    void OnRetrace(Cycles when) override {
        FeedAudio(when);
        Present();
        PumpEvents();
        Typematic();
        if (options_.pauseAt && !paused_ && when >= pc_.CyclesFor(*options_.pauseAt)) Pause();
        Pace(when);
    }

    // After the program: the rest of the sound (the release tail when the show ended by
    // itself), played out before the window closes.
    void Finish(bool ended) {
        std::vector<int16_t> samples;
        mix_.RenderUntil(pc_.Now(), samples);
        endAudioFrames_ = mix_.Frames();
        endClockFrames_ = MulDivFloor(pc_.Now(), mix_.Rate(), pc_.CpuHz());
        if (ended) mix_.RenderTail(samples);
        Deliver(samples);
        if (!audio_.IsOpen()) return;
        if (!audio_.Playing()) audio_.Play(true);
        const auto deadline = WallClock::now() + std::chrono::seconds(2);
        while (audio_.QueuedFrames() > 0 && WallClock::now() < deadline && !quitNow_) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) {
                if (event.type == SDL_QUIT) quitNow_ = true;
            }
            if (signals_.Take() != 0) quitNow_ = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const Stats& stats() const { return stats_; }
    // Sound frames made when the program ended, and the frames the virtual clock had reached.
    uint64_t EndAudioFrames() const { return endAudioFrames_; }
    uint64_t EndClockFrames() const { return endClockFrames_; }
    bool QuitAtOnce() const { return quitNow_; }
    int Signal() const { return lastSignal_; }

  private:
    // ---- Sound ------------------------------------------------------------------------------
    void Deliver(const std::vector<int16_t>& samples) {
        const size_t frames = samples.size() / size_t(mix_.Channels());
        if (wav_) wav_->Write(samples);
        if (!audio_.IsOpen()) return;
        if (audio_.Playing() && audio_.QueuedFrames() == 0) ++stats_.underruns;
        audio_.Queue(samples.data(), frames);
        // The device starts once a little more than its own buffer is queued.
        if (!audio_.Playing() && !paused_ && audio_.QueuedFrames() >= targetQueue_)
            audio_.Play(true);
    }

    void FeedAudio(Cycles when) {
        samples_.clear();
        mix_.RenderUntil(when, samples_);
        Deliver(samples_);
    }

    // ---- Picture ----------------------------------------------------------------------------
    void Present() {
        Pc::Picture latest = pc_.MonitorPicture();
        // The main loop composes fewer frames than the monitor shows: a picture that has not
        // changed since the last retrace is not drawn again, unless the window needs it.
        if (!redraw_ && latest.width == shown_.width && latest.height == shown_.height &&
            latest.rgb == shown_.rgb)
            return;
        const bool whole = redraw_;
        redraw_ = false;
        std::swap(shown_, latest);
        if (software_) {
            DrawOnProcessor(latest, whole);
        } else {
            DrawOnCard();
        }
        if (stats_.frames++ == 0) {
            stats_.firstFrameSeconds =
                std::chrono::duration<double>(WallClock::now() - processStart_).count();
        }
    }

    // With a renderer: the picture as a texture, and for the sharp filter the renderer's own
    // nearest neighbour to a whole multiple, then linear to the rectangle.
    void DrawOnCard() {
        const Pc::Picture& picture = shown_;
        if (!texture_ || textureSize_.width != picture.width ||
            textureSize_.height != picture.height) {
            if (texture_) SDL_DestroyTexture(texture_);
            texture_ =
                SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  picture.width, picture.height);
            textureSize_ = {picture.width, picture.height};
        }
        if (!texture_) return;
        SDL_UpdateTexture(texture_, nullptr, picture.rgb.data(), picture.width * 3);

        int w = 0;
        int h = 0;
        SDL_GetRendererOutputSize(renderer_, &w, &h);
        const Rect r = PictureRect({w, h}, textureSize_, aspect_);
        const SDL_Rect dest{r.x, r.y, r.width, r.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        if (filter_ == Filter::kSharp) {
            const Size pre = SharpPrescale(textureSize_, r);
            if (!prescaled_ || prescaledSize_ != pre) {
                if (prescaled_) SDL_DestroyTexture(prescaled_);
                prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                               SDL_TEXTUREACCESS_TARGET, pre.width, pre.height);
                prescaledSize_ = pre;
                if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
            }
            if (prescaled_) {
                SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
                SDL_SetRenderTarget(renderer_, prescaled_);
                SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
                SDL_SetRenderTarget(renderer_, nullptr);
                SDL_RenderCopy(renderer_, prescaled_, nullptr, &dest);
            }
        } else {
            SDL_SetTextureScaleMode(
                texture_, filter_ == Filter::kLinear ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
            SDL_RenderCopy(renderer_, texture_, nullptr, &dest);
        }
        SDL_RenderPresent(renderer_);
    }

    // Without a graphics card: the picture scaled here into the window's own memory, only the
    // part that changed since `before` (the animation is a small part of the picture), and only
    // that part sent to the display.
    void DrawOnProcessor(const Pc::Picture& before, bool whole) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);  // a new one after a resize
        if (!surface) return;
        const Pc::Picture& picture = shown_;
        const Size size{picture.width, picture.height};
        const Rect r = PictureRect({surface->w, surface->h}, size, aspect_);
        if (whole || r != drawnRect_ || size != drawnSize_ ||
            before.rgb.size() != picture.rgb.size()) {
            whole = true;
            drawnRect_ = r;
            drawnSize_ = size;
            const bool nearest = filter_ == Filter::kNearest;
            const Size pre = filter_ == Filter::kSharp ? SharpPrescale(size, r) : size;
            columns_ = ScaleTaps(size.width, pre.width / size.width, r.width, nearest);
            rows_ = ScaleTaps(size.height, pre.height / size.height, r.height, nearest);
            SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        }
        // The changed source rectangle [x0, x1) x [y0, y1).
        int x0 = 0, x1 = size.width, y0 = 0, y1 = size.height;
        if (!whole) {
            const auto row = [&](int y) { return size_t(y) * size_t(size.width) * 3; };
            const auto same = [&](int y) {
                return std::equal(&picture.rgb[row(y)], &picture.rgb[row(y)] + row(1),
                                  &before.rgb[row(y)]);
            };
            while (y0 < y1 && same(y0)) ++y0;
            while (y1 > y0 && same(y1 - 1)) --y1;
            if (y0 == y1) return;
            x0 = size.width;
            x1 = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = 0; x < size.width; ++x) {
                    const size_t i = row(y) + size_t(x) * 3;
                    if (std::equal(&picture.rgb[i], &picture.rgb[i] + 3, &before.rgb[i])) continue;
                    x0 = std::min(x0, x);
                    x1 = std::max(x1, x + 1);
                }
            }
        }
        // The output pixels whose taps reach into it.
        const auto span = [](const std::vector<Tap>& taps, int from, int to) {
            int a = 0;
            while (a < int(taps.size()) && taps[size_t(a)].second < from) ++a;
            int b = a;
            while (b < int(taps.size()) && taps[size_t(b)].first < to) ++b;
            return std::pair{a, b};
        };
        const auto [c0, c1] = span(columns_, x0, x1);
        const auto [r0, r1] = span(rows_, y0, y1);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        const SDL_PixelFormat& f = *surface->format;
        const uint32_t rs = f.Rshift, gs = f.Gshift, bs = f.Bshift;
        const size_t line = size_t(size.width) * 3;
        const auto outLine = [&](int oy) {
            return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) +
                                               size_t(r.y + oy) * size_t(surface->pitch)) +
                   r.x;
        };
        for (int oy = r0; oy < r1; ++oy) {
            const Tap& ty = rows_[size_t(oy)];
            uint32_t* out = outLine(oy);
            if (oy > r0 && ty == rows_[size_t(oy - 1)]) {  // a line repeated by the scale
                std::copy(outLine(oy - 1) + c0, outLine(oy - 1) + c1, out + c0);
                continue;
            }
            const uint8_t* top = &picture.rgb[size_t(ty.first) * line];
            const uint8_t* bottom = &picture.rgb[size_t(ty.second) * line];
            for (int ox = c0; ox < c1; ++ox) {
                const Tap& tx = columns_[size_t(ox)];
                const uint8_t* p[4] = {top + size_t(tx.first) * 3, top + size_t(tx.second) * 3,
                                       bottom + size_t(tx.first) * 3,
                                       bottom + size_t(tx.second) * 3};
                uint32_t rgb[3];
                for (int c = 0; c < 3; ++c) {
                    const int upper = p[0][c] * (256 - tx.weight) + p[1][c] * tx.weight;
                    const int lower = p[2][c] * (256 - tx.weight) + p[3][c] * tx.weight;
                    rgb[c] =
                        uint32_t((upper * (256 - ty.weight) + lower * ty.weight + 32768) >> 16);
                }
                out[ox] = rgb[0] << rs | rgb[1] << gs | rgb[2] << bs | f.Amask;
            }
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (whole) {
            SDL_UpdateWindowSurface(window_);
        } else {
            const SDL_Rect changed{r.x + c0, r.y + r0, c1 - c0, r1 - r0};
            SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
        }
    }

    // ---- Keys and window events -------------------------------------------------------------
    void Send(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) pc_.QueueScanCode(pc_.Now(), b);
    }

    void Press(Set1Key key) {
        Send(Set1Make(key));
        held_.push_back(key);
        // The keyboard repeats the key pressed last, while it stays down.
        repeatKey_ = key;
        repeatStart_ = pc_.Now() + pc_.CyclesFor(kTypematicDelay);
        repeats_ = 0;
        activity_ = true;
    }

    void Release(Set1Key key) {
        for (size_t i = 0; i < held_.size(); ++i) {
            if (held_[i] == key) {
                held_.erase(held_.begin() + long(i));
                Send(Set1Break(key));
                break;
            }
        }
        if (repeatKey_ && *repeatKey_ == key) repeatKey_.reset();
        activity_ = true;
    }

    // Closing the window, or SIGINT or SIGTERM, asks the show to end the way Esc does; the
    // second time the run stops at once.
    void AskToQuit() {
        activity_ = true;
        if (quitAsked_) {
            quitNow_ = true;
            pc_.SetPowerOffAt(pc_.Now());
            return;
        }
        quitAsked_ = true;
        pc_.QueueScanCode(pc_.Now(), 0x01);
        pc_.QueueScanCode(pc_.Now() + pc_.CyclesFor(0.1), 0x81);
    }

    void ToggleFullscreen() {
        fullscreen_ = !fullscreen_;
        redraw_ = true;
        SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        SDL_ShowCursor(fullscreen_ ? SDL_DISABLE : SDL_ENABLE);
    }

    void Screenshot() {
        std::filesystem::path file;
        std::string error;
        if (captures_.Screenshot(file, error)) {
            std::fprintf(stderr, "titleshow: wrote %s\n", file.c_str());
        } else {
            std::fprintf(stderr, "titleshow: %s\n", error.c_str());
        }
    }

    void Handle(const SDL_Event& event) {
        switch (event.type) {
            case SDL_QUIT:
                AskToQuit();
                break;
            case SDL_WINDOWEVENT:
                redraw_ = true;
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    AskToQuit();
                } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    // Keys let go of while another window has the focus must not stay down.
                    while (!held_.empty()) Release(held_.back());
                }
                break;
            case SDL_KEYDOWN: {
                if (event.key.repeat) break;  // the virtual keyboard makes its own repeats
                const SDL_Scancode sc = event.key.keysym.scancode;
                const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
                if ((sc == SDL_SCANCODE_RETURN || sc == SDL_SCANCODE_KP_ENTER) && alt) {
                    ToggleFullscreen();
                    activity_ = true;
                    break;
                }
                if (sc == SDL_SCANCODE_PRINTSCREEN) {
                    Screenshot();
                    break;
                }
                if (sc == SDL_SCANCODE_PAUSE) {
                    Send(Set1PauseKey());
                    activity_ = true;
                    break;
                }
                const Set1Key key = Set1KeyFor(sc);
                if (key.make != 0) Press(key);
                break;
            }
            case SDL_KEYUP: {
                const Set1Key key = Set1KeyFor(event.key.keysym.scancode);
                if (key.make != 0) Release(key);
                break;
            }
            default:
                break;
        }
    }

    void PumpEvents() {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Handle(event);
        while (const int signo = signals_.Take()) {
            lastSignal_ = signo;
            AskToQuit();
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
            for (uint8_t b : Set1Make(*repeatKey_)) pc_.QueueScanCode(pc_.Now(), b);
            ++repeats_;
        }
    }

    // Holds the virtual clock until a key is pressed or the window is closed: the picture stays
    // as it is, for a screenshot from outside.
    void Pause() {
        paused_ = true;
        const bool wasPlaying = audio_.Playing();
        audio_.Play(false);
        std::fprintf(stderr, "titleshow: paused at %.3f s; press a key to go on\n", pc_.Seconds());
        std::fflush(stderr);
        const auto pausedAt = WallClock::now();
        activity_ = false;
        while (!activity_) {
            redraw_ = true;
            Present();
            SDL_Event event;
            if (SDL_WaitEventTimeout(&event, 50)) Handle(event);
            while (const int signo = signals_.Take()) {
                lastSignal_ = signo;
                AskToQuit();
            }
        }
        PumpEvents();
        if (wasPlaying) audio_.Play(true);
        wallStart_ += WallClock::now() - pausedAt;
    }

    // ---- Pacing -----------------------------------------------------------------------------
    // Sleeps until the wall clock reaches this retrace's virtual time. The wall time of a
    // virtual time comes from the start, never from the last frame, so nothing accumulates;
    // while the sound plays, the start moves by a small fraction of the queue's distance from
    // its target, which locks the pace to the sound card's own clock.
    void Pace(Cycles when) {
        const auto now = WallClock::now();
        if (!started_) {
            started_ = true;
            wallStart_ = now;
            cycleStart_ = when;
            return;
        }
        if (audio_.Playing()) {
            const double error =
                (double(audio_.QueuedFrames()) - double(targetQueue_)) / mix_.Rate();
            wallStart_ += std::chrono::duration_cast<WallClock::duration>(
                std::chrono::duration<double>(error * 0.002));
        }
        const double virtualSeconds =
            double(when - cycleStart_) / pc_.CpuHz() / (options_.speed / 100.0);
        const auto target = wallStart_ + std::chrono::duration_cast<WallClock::duration>(
                                             std::chrono::duration<double>(virtualSeconds));
        if (target > now) {
            std::this_thread::sleep_until(target);
        } else if (now - target > std::chrono::milliseconds(250)) {
            // The host fell behind (a stall, a suspended process): go on from here rather than
            // rush to catch up.
            wallStart_ += now - target;
            ++stats_.late;
        }
    }

    const Options& options_;
    Pc& pc_;
    Captures& captures_;
    AudioMix& mix_;
    SdlAudio& audio_;
    WavWriter* wav_;
    SignalWatch& signals_;
    WallClock::time_point processStart_;
    Aspect aspect_;
    Filter filter_;
    bool fullscreen_;
    uint32_t targetQueue_;

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    Size textureSize_;
    SDL_Texture* prescaled_ = nullptr;
    Size prescaledSize_;
    // Without a renderer: what the window's memory holds, and the taps that scale to it.
    bool software_ = false;
    Rect drawnRect_;
    Size drawnSize_;
    std::vector<Tap> columns_;
    std::vector<Tap> rows_;
    std::vector<int16_t> samples_;
    Pc::Picture shown_;
    bool redraw_ = true;

    std::vector<Set1Key> held_;
    std::optional<Set1Key> repeatKey_;
    Cycles repeatStart_ = 0;
    uint64_t repeats_ = 0;
    bool activity_ = false;
    bool quitAsked_ = false;
    bool quitNow_ = false;
    int lastSignal_ = 0;
    bool paused_ = false;

    bool started_ = false;
    WallClock::time_point wallStart_;
    Cycles cycleStart_ = 0;
    Stats stats_;
    uint64_t endAudioFrames_ = 0;
    uint64_t endClockFrames_ = 0;
};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int RunWindow(const Options& options) {
    const auto processStart = WallClock::now();
    const double cpuStart = CpuSeconds();
    // Before SDL starts its threads, so that they inherit the blocked signals.
    SignalWatch signals;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Closing the window is one request, not a window event and a quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // Without a graphics card the window's memory is written as it is, not through an OpenGL
    // texture (which would bring back the cost of software OpenGL).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // No display to reach: say so before SDL's drivers try and print their own complaints.
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!set("SDL_VIDEODRIVER") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr,
                     "titleshow: cannot open a window (no display); use --headless to "
                     "run without one\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr,
                     "titleshow: cannot open a window (%s); use --headless to run "
                     "without one\n",
                     SDL_GetError());
        return 2;
    }
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdlQuit;
    // With no display SDL falls back to drawing off screen; that is no window, unless asked for
    // by name.
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if ((driver == "offscreen" || driver == "dummy") && !(asked && driver == asked)) {
        std::fprintf(stderr,
                     "titleshow: cannot open a window (no display); use --headless to "
                     "run without one\n");
        return 2;
    }

    Pc pc(MachineOptions(options));
    Captures captures(pc, options);
    if (std::string error; !captures.Open(error)) {
        std::fprintf(stderr, "titleshow: %s\n", error.c_str());
        return 2;
    }
    // The chip is attached before the show runs, so it hears every write.
    AudioMix mix(pc, {OplCoreByName(options.opl).value_or(OplCore::kNuked), options.audioRate});
    WavWriter* wav = captures.StartWav(mix.Rate(), mix.Channels());
    SdlAudio audio;
    if (options.speed != 100) {
        std::fprintf(stderr, "titleshow: no sound at --speed %g; the captures still have it\n",
                     options.speed);
    } else if (std::string error;
               !audio.Open(options.audioRate, mix.Channels(), options.audioBuffer, error)) {
        std::fprintf(stderr, "titleshow: no sound device (%s); running silent\n", error.c_str());
    }

    Window window(options, pc, captures, mix, audio, wav, signals, processStart);
    if (std::string error; !window.Open(error)) {
        std::fprintf(stderr,
                     "titleshow: cannot open a window (%s); use --headless to run "
                     "without one\n",
                     error.c_str());
        return 2;
    }

    Show show(pc);
    captures.Watch(show);
    ScheduleKeys(pc, options.keys);
    if (options.seconds) pc.SetPowerOffAt(pc.CyclesFor(*options.seconds));
    pc.AddRetraceObserver(&window);

    const auto [ended, code] = RunUntilExit(show);
    pc.RemoveRetraceObserver(&window);

    window.Finish(ended && !window.QuitAtOnce());

    std::vector<std::string> errors;
    captures.Finish(errors);
    for (const auto& e : errors) std::fprintf(stderr, "titleshow: %s\n", e.c_str());

    if (options.stats) {
        const double wall = std::chrono::duration<double>(WallClock::now() - processStart).count();
        const Stats& s = window.stats();
        std::fprintf(
            stderr,
            "titleshow: %llu pictures drawn in %.2f s of wall time, %.3f s of virtual time; "
            "CPU %.1f %%; first frame after %.0f ms\n"
            "titleshow: audio position %llu frames, virtual clock %llu frames at %u Hz; "
            "%llu underruns after start-up; %llu stalls\n",
            (unsigned long long)s.frames, wall, pc.Seconds(),
            100.0 * (CpuSeconds() - cpuStart) / wall, s.firstFrameSeconds * 1000,
            (unsigned long long)window.EndAudioFrames(),
            (unsigned long long)window.EndClockFrames(), options.audioRate,
            (unsigned long long)s.underruns, (unsigned long long)s.late);
    }
    if (window.QuitAtOnce()) return window.Signal() ? 128 + window.Signal() : 0;
    if (!ended) {
        std::fprintf(stderr,
                     "titleshow: stopped after %g virtual seconds; nothing ended the show\n",
                     pc.Seconds());
        return 1;
    }
    return errors.empty() ? code : 1;
}

}  // namespace ts
