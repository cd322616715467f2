// The SDL audio device.
#include "window/private/sdl_audio.h"

#include <dlfcn.h>

#include <algorithm>

#include "app/command_line.h"
#include "window/window.h"

namespace ts {
namespace {

// ALSA's library prints its own lines for every step of a failed open (eight without a sound
// card) before SDL reports the failure, which the front end says in one line of its own. SDL
// loads the library by name when it tries ALSA; loaded here first, with a handler that drops
// those lines, it is the same library SDL gets. The library stays loaded for the handler.
extern "C" void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietenAlsa() {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    auto* setHandler =
        reinterpret_cast<int (*)(Handler)>(::dlsym(alsa, "snd_lib_error_set_handler"));
    if (setHandler) setHandler(IgnoreAlsaError);
}

// The device names of the audio subsystem, which is running.
std::vector<std::string> DeviceNames() {
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.push_back(name);
    return names;
}

}  // namespace

bool AudioDeviceNames(std::vector<std::string>& names, std::string& error) {
    QuietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("no sound system (") + SDL_GetError() + ")";
        return false;
    }
    names = DeviceNames();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return true;
}

SdlAudio::~SdlAudio() {
    if (device_) SDL_CloseAudioDevice(device_);
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::Open(uint32_t rate, int channels, uint32_t bufferFrames,
                    const std::optional<std::string>& device, std::string& error) {
    QuietenAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    if (device) {
        const std::vector<std::string> names = DeviceNames();
        if (std::find(names.begin(), names.end(), *device) == names.end()) {
            error = UnknownAudioDeviceMessage(*device, names);
            return false;
        }
    }
    SDL_AudioSpec want{};
    want.freq = int(rate);
    want.format = AUDIO_S16SYS;
    want.channels = uint8_t(channels);
    want.samples = uint16_t(bufferFrames > 65'535 ? 65'535 : bufferFrames);
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(device ? device->c_str() : nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
        error = SDL_GetError();
        return false;
    }
    channels_ = channels;
    return true;
}

void SdlAudio::Queue(const int16_t* samples, size_t frames) {
    if (!device_ || frames == 0) return;
    SDL_QueueAudio(device_, samples, uint32_t(frames * size_t(channels_) * sizeof(int16_t)));
}

uint32_t SdlAudio::QueuedFrames() const {
    if (!device_) return 0;
    return SDL_GetQueuedAudioSize(device_) / uint32_t(size_t(channels_) * sizeof(int16_t));
}

void SdlAudio::Play(bool on) {
    if (!device_) return;
    SDL_PauseAudioDevice(device_, on ? 0 : 1);
    playing_ = on;
}

}  // namespace ts
