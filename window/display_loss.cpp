// The X display's loss, through Xlib's I/O error exit handler on SDL's own connection (libX11
// 1.7 and later; without it, Xlib's own exit stands), and the window's, through its error
// handler.
#include "window/private/display_loss.h"

#include <SDL_syswm.h>

#include <cstdlib>

namespace ts {

namespace {

// The one watch whose window the error handler knows (Xlib's error handler takes no context),
// the window, and the handler before it, for every other error.
DisplayLossWatch* watching = nullptr;
unsigned long watchedWindow = 0;
int (*previousErrorHandler)(Display*, XErrorEvent*) = nullptr;

constexpr unsigned char kBadWindow = 3;
constexpr unsigned char kBadDrawable = 9;

}  // namespace

void DisplayLossWatch::Lost(void* self, const char* why) {
    auto* watch = static_cast<DisplayLossWatch*>(self);
    if (watch->lost_) watch->lost_(why);
    std::_Exit(1);
}

void DisplayLossWatch::Watch(SDL_Window* window, std::function<void(const char*)> lost) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    // libX11 is the one SDL has already loaded; it stays loaded while SDL's video runs.
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return;
    using IoHandler = int (*)(Display*);
    using SetIoHandler = IoHandler (*)(IoHandler);
    using ExitHandler = void (*)(Display*, void*);
    using SetExitHandler = void (*)(Display*, ExitHandler, void*);
    const auto setIo = reinterpret_cast<SetIoHandler>(SDL_LoadFunction(xlib, "XSetIOErrorHandler"));
    const auto setExit =
        reinterpret_cast<SetExitHandler>(SDL_LoadFunction(xlib, "XSetIOErrorExitHandler"));
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    const auto setError =
        reinterpret_cast<SetErrorHandler>(SDL_LoadFunction(xlib, "XSetErrorHandler"));
    if (setIo && setExit) {
        lost_ = std::move(lost);
        // Xlib's own I/O error handler exits; one that returns hands over to the exit handler,
        // which knows this watch.
        setIo([](Display*) { return 0; });
        setExit(
            info.info.x11.display,
            [](Display*, void* self) { Lost(self, "the connection to the display was lost"); },
            this);
    }
    if (setError && lost_) {
        // A request on a window destroyed from outside fails with BadWindow (or BadDrawable for
        // its pixels): the window is gone, as the display is when it goes. Every other error
        // goes where it went before.
        watching = this;
        watchedWindow = info.info.x11.window;
        previousErrorHandler = setError([](Display* display, XErrorEvent* error) {
            if (watching && error->resourceid == watchedWindow &&
                (error->error_code == kBadWindow || error->error_code == kBadDrawable))
                Lost(watching, "the window was destroyed from outside");
            return previousErrorHandler ? previousErrorHandler(display, error) : 0;
        });
    }
    SDL_UnloadObject(xlib);
}

}  // namespace ts
