// The X display's loss, through Xlib's I/O error exit handler on SDL's own connection (libX11
// 1.7 and later; without it, Xlib's own exit stands).
#include "window/display_loss.h"

#include <SDL_syswm.h>

#include <cstdlib>

namespace ts {

void DisplayLossWatch::Lost(void* self) {
    auto* watch = static_cast<DisplayLossWatch*>(self);
    if (watch->lost_) watch->lost_();
    std::_Exit(1);
}

void DisplayLossWatch::Watch(SDL_Window* window, std::function<void()> lost) {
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
    if (setIo && setExit) {
        lost_ = std::move(lost);
        // Xlib's own I/O error handler exits; one that returns hands over to the exit handler,
        // which knows this watch.
        setIo([](Display*) { return 0; });
        setExit(
            info.info.x11.display, [](Display*, void* self) { Lost(self); }, this);
    }
    SDL_UnloadObject(xlib);
}

}  // namespace ts
