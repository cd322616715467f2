// The GPU probe: the X server's extensions, and the name of the OpenGL renderer.
#include "window/private/gpu_probe.h"

#include <SDL_syswm.h>

#include <cstring>

namespace ts {

bool OnXServerWithoutGpu(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    // libX11 is the one SDL has already loaded.
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return false;
    using QueryExtension = int (*)(Display*, const char*, int*, int*, int*);
    const auto query = reinterpret_cast<QueryExtension>(SDL_LoadFunction(xlib, "XQueryExtension"));
    bool gpu = !query;
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
        int opcode = 0;
        int event = 0;
        int error = 0;
        if (query && query(info.info.x11.display, name, &opcode, &event, &error)) gpu = true;
    }
    SDL_UnloadObject(xlib);
    return !gpu;
}

bool IsSoftwareGl(std::string_view glRenderer) {
    for (std::string_view name : {"llvmpipe", "softpipe", "swrast"}) {
        if (glRenderer.find(name) != std::string_view::npos) return true;
    }
    return false;
}

bool OpenGlRunsOnProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString ? getString(0x1F01) : nullptr;  // GL_RENDERER
    return name && IsSoftwareGl(reinterpret_cast<const char*>(name));
}

}  // namespace ts
