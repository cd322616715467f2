// The window's title bar: the program's name and icon, and a message (where a screenshot went)
// shown in place of the name for two seconds, where a launch from the menu shows it.
#pragma once

#include <SDL.h>

#include <chrono>
#include <optional>
#include <string>

namespace ts {

class WindowTitle {
  public:
    // The window whose title bar this is, or none once it is closed; sets its icon.
    void Attach(SDL_Window* window);
    // Shows "titleshow: `message`" for two seconds.
    void Show(const std::string& message);
    // Called as events are taken: the name again once the message's time is up.
    void Restore();

  private:
    using Clock = std::chrono::steady_clock;
    SDL_Window* window_ = nullptr;
    std::optional<Clock::time_point> until_;  // when the title shows "titleshow" again
};

}  // namespace ts
