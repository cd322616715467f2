// The window's title bar: the program's name and icon, what goes on now (paused, recording) after
// the name, and a message (where a screenshot went) shown in their place for a few seconds,
// where a launch from the menu shows it.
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
    // Shows "titleshow: `message`" for `seconds`, then what goes on again.
    void Show(const std::string& message, double seconds = 2);
    // What goes on now, shown as "titleshow: `state`" while no message is; empty: the name
    // alone.
    void SetState(const std::string& state);
    // Called as events are taken: the name (and the state) again once the message's time is up.
    void Restore();

  private:
    using Clock = std::chrono::steady_clock;
    void ShowState();
    SDL_Window* window_ = nullptr;
    std::string state_;
    std::optional<Clock::time_point> until_;  // when the message gives way
};

}  // namespace ts
