// The picture in the window: the way to draw chosen for the machine (a graphics card's renderer,
// or the software scaler straight into the window's own memory where none is to be had), the
// runner's frames drawn as they change, and their scaling to the window at the aspect and filter
// asked for.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "capture/frame.h"
#include "frontend/picture_layout.h"
#include "frontend/software_scaler.h"
#include "platform/picture.h"

namespace ts {

class WindowPicture {
  public:
    WindowPicture(Aspect aspect, Filter filter)
        : aspect_(aspect), filter_(filter), scaler_(aspect, filter) {}
    ~WindowPicture() { Close(); }
    WindowPicture(const WindowPicture&) = delete;
    WindowPicture& operator=(const WindowPicture&) = delete;

    // Chooses how to draw into `window`. On failure returns false with SDL's reason.
    bool Open(SDL_Window* window, std::string& error);
    // True when the software scaler draws, with no renderer.
    bool Software() const { return software_; }
    // Draws the frame's rows that changed, or all of it after Redraw(). Returns whether it drew.
    bool Draw(const Frame& frame);
    // Draws the last frame again, whole, when Redraw() asked for it (the clock standing still).
    bool DrawAgain();
    // The picture the window shows: the last frame's; null before the first.
    const Picture* Shown() const { return shown_; }
    // The window needs drawing again: resized, uncovered, in or out of fullscreen.
    void Redraw() { redraw_ = true; }
    // Lets go of the renderer and its textures (before the window goes).
    void Close();

  private:
    void DrawOnCard(bool whole, int top, int bottom);
    void DrawOnProcessor(bool whole, int top, int bottom);

    Aspect aspect_;
    Filter filter_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    Size textureSize_;
    SDL_Texture* prescaled_ = nullptr;
    Size prescaledSize_;
    bool software_ = false;  // no renderer: the software scaler draws into the window's memory
    SoftwareScaler scaler_;
    const Picture* shown_ = nullptr;   // the last frame's picture, what the window shows
    const Picture* before_ = nullptr;  // its changed rows as the frame before showed them
    bool redraw_ = true;
};

}  // namespace ts
