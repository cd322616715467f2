// The picture in the window: renderer choice, texture upload, scaling.
#include "window/private/window_picture.h"

#include "window/private/gpu_probe.h"

namespace ts {

bool WindowPicture::Open(SDL_Window* window, std::string& error) {
    window_ = window;
    // Without a graphics card the picture is scaled here, straight into the window's
    // memory. A renderer asked for by name (SDL_RENDER_DRIVER) is used as it is.
    const bool named = SDL_GetHint(SDL_HINT_RENDER_DRIVER) != nullptr;
    if (named || !OnXServerWithoutGpu(window_)) {
        renderer_ =
            SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_TARGETTEXTURE);
        if (renderer_ && !named && OpenGlRunsOnProcessor(renderer_)) {
            SDL_DestroyRenderer(renderer_);
            renderer_ = nullptr;
        }
    }
    if (!renderer_) {
        // Drawn here into the window's memory, when its pixels are 32 bits with 8 per colour.
        const SDL_Surface* surface = SDL_GetWindowSurface(window_);
        const SDL_PixelFormat* f = surface ? surface->format : nullptr;
        software_ = f && f->BytesPerPixel == 4 && f->Rloss == 0 && f->Gloss == 0 && f->Bloss == 0;
        if (software_) return true;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

bool WindowPicture::Draw(const Frame& frame) {
    // The runner says which rows changed since the last frame: the main loop composes fewer
    // frames than the monitor shows, and a retrace with nothing new costs no drawing, unless the
    // window needs drawing again.
    shown_ = &frame.picture;
    before_ = &frame.before;
    if (!redraw_ && !frame.Changed()) return false;
    const bool whole = redraw_;
    redraw_ = false;
    if (software_) {
        DrawOnProcessor(whole, frame.top, frame.bottom);
    } else {
        DrawOnCard(whole, frame.top, frame.bottom);
    }
    return true;
}

bool WindowPicture::DrawAgain() {
    if (!shown_ || !redraw_) return false;
    redraw_ = false;
    if (software_) {
        DrawOnProcessor(true, 0, 0);
    } else {
        DrawOnCard(true, 0, 0);
    }
    return true;
}

// With a renderer: the picture as a texture, and for the sharp filter the renderer's own
// nearest neighbour to a whole multiple, then linear to the rectangle.
// Only the rows [top, bottom) that changed go to the texture, unless it is new.
void WindowPicture::DrawOnCard(bool whole, int top, int bottom) {
    const Picture& picture = *shown_;
    if (!texture_ || textureSize_.width != picture.width || textureSize_.height != picture.height) {
        if (texture_) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     picture.width, picture.height);
        textureSize_ = {picture.width, picture.height};
        whole = true;
    }
    if (!texture_) return;
    if (whole) {
        SDL_UpdateTexture(texture_, nullptr, picture.rgb.data(), picture.width * 3);
    } else if (top < bottom) {
        const SDL_Rect rows{0, top, picture.width, bottom - top};
        SDL_UpdateTexture(texture_, &rows, &picture.rgb[size_t(top) * size_t(picture.width) * 3],
                          picture.width * 3);
    }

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

// Without a graphics card: the software scaler into the window's own memory (a new surface
// after a resize), and only what changed sent to the display.
void WindowPicture::DrawOnProcessor(bool whole, int top, int bottom) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) return;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const SDL_PixelFormat& f = *surface->format;
    const PixelBuffer out{static_cast<uint8_t*>(surface->pixels),
                          surface->pitch,
                          surface->w,
                          surface->h,
                          f.Rshift,
                          f.Gshift,
                          f.Bshift,
                          f.Amask};
    const SoftwareScaler::Update update =
        scaler_.Draw(*shown_, *before_, whole, out, {top, bottom});
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (update.whole) {
        SDL_UpdateWindowSurface(window_);
    } else if (update.changed.width > 0 && update.changed.height > 0) {
        const SDL_Rect changed{update.changed.x, update.changed.y, update.changed.width,
                               update.changed.height};
        SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
    }
}

void WindowPicture::Close() {
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    prescaled_ = nullptr;
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
}

}  // namespace ts
