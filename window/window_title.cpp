// The window's title bar and icon.
#include "window/private/window_title.h"

#include "io/messages.h"
#include "resources/builtin.h"

namespace ts {

void WindowTitle::Attach(SDL_Window* window) {
    window_ = window;
    if (!window_) return;
    // The program's own icon, for the title bar and the task switcher.
    constexpr int kSide = 256;
    if (icon_rgba_size != kSide * kSide * 4) return;
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(icon_rgba_data), kSide, kSide,
                                           32, kSide * 4, SDL_PIXELFORMAT_RGBA32);
    if (!icon) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

void WindowTitle::Show(const std::string& message, double seconds) {
    if (window_) SDL_SetWindowTitle(window_, ProgramMessage(message).c_str());
    until_ = Clock::now() +
             std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void WindowTitle::SetState(const std::string& state) {
    state_ = state;
    if (!until_) ShowState();
}

void WindowTitle::ShowState() {
    if (!window_) return;
    SDL_SetWindowTitle(window_, state_.empty() ? std::string(kProgramName).c_str()
                                               : ProgramMessage(state_).c_str());
}

void WindowTitle::Restore() {
    if (until_ && Clock::now() >= *until_) {
        until_.reset();
        ShowState();
    }
}

}  // namespace ts
