// Whether the window's OpenGL would reach a graphics card. Without one OpenGL draws in software
// (and loads a compiler to do it); the window then scales the picture itself, straight into
// its own memory (frontend/software_scaler.h), which shows the same picture for a small part of
// the time and memory.
#pragma once

#include <SDL.h>

#include <string_view>

namespace ts {

// Whether the window is on an X server through which OpenGL cannot reach a graphics card: one
// without Mesa's DRI3 or DRI2 and without NVIDIA's own extension (Xvfb, a VNC server, a frame
// buffer driver). Asked before any OpenGL is loaded.
bool OnXServerWithoutGpu(SDL_Window* window);

// Whether an OpenGL renderer draws with one of Mesa's software rasterisers.
bool OpenGlRunsOnProcessor(SDL_Renderer* renderer);

// Whether an OpenGL renderer string (GL_RENDERER) names a rasteriser that runs on the processor
// (Mesa's llvmpipe, softpipe or swrast). There, a renderer that draws straight into the window's
// memory does the same work for a fraction of the time and memory.
bool IsSoftwareGl(std::string_view glRenderer);

}  // namespace ts
