// A window's X display going away (the server stopped, the connection cut): Xlib would end the
// process with exit(1) on the spot, in the middle of the run, its captures unfinished. This
// hands the loss to the front end instead, which finishes what it has and ends the process.
#pragma once

#include <SDL.h>

#include <functional>

namespace ts {

class DisplayLossWatch {
  public:
    DisplayLossWatch() = default;
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    // For a window on an X display: `lost` runs when the connection breaks, on the thread that
    // found it, and must not return (it ends the process). Other video drivers: nothing.
    void Watch(SDL_Window* window, std::function<void()> lost);

  private:
    static void Lost(void* self);
    std::function<void()> lost_;
};

}  // namespace ts
