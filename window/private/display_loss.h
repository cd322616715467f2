// A window's X display going away (the server stopped, the connection cut), or the window
// destroyed from outside (xdotool windowclose, a window manager's kill without the client):
// Xlib would end the process with exit(1) on the spot, in the middle of the run, its captures
// unfinished, the second after a raw "X Error" report. This hands the loss to the front end
// instead, which finishes what it has and ends the process.
#pragma once

#include <SDL.h>

#include <functional>

namespace ts {

class DisplayLossWatch {
  public:
    DisplayLossWatch() = default;
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;

    // For a window on an X display: `lost` runs with one sentence of what happened when the
    // connection breaks or the window is gone, on the thread that found it; the process then
    // ends with exit code 1. Other video drivers: nothing.
    void Watch(SDL_Window* window, std::function<void(const char* why)> lost);

  private:
    static void Lost(void* self, const char* why);
    std::function<void(const char*)> lost_;
};

}  // namespace ts
