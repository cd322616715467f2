// The window's --stats figures.
#include "window/private/window_stats.h"

#include <sys/resource.h>

#include <cstdio>
#include <string>

#include "io/messages.h"

namespace ts {
namespace {

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

WindowStats::WindowStats(Clock::time_point processStart)
    : processStart_(processStart), cpuStart_(CpuSeconds()) {}

void WindowStats::CountPicture() {
    if (pictures_++ == 0)
        firstPictureSeconds_ = std::chrono::duration<double>(Clock::now() - processStart_).count();
}

void WindowStats::NoteBehindAt5s(uint64_t behind) {
    if (!behindAt5s_) behindAt5s_ = behind;
}

void WindowStats::NoteEnd(uint64_t audioFrames, uint64_t behind) {
    endAudioFrames_ = audioFrames;
    endBehind_ = behind;
}

void WindowStats::Print(double virtualSeconds, const Sound& sound) const {
    const double wall = std::chrono::duration<double>(Clock::now() - processStart_).count();
    // The sound made stands the resampler's delay behind the clock; the window takes that from
    // its sound queue, and what is left is the offset between sound and picture.
    const uint64_t behind = endBehind_;
    const double rate = sound.rate;
    const double offsetMs = 1000.0 * (double(behind) - double(sound.taken)) / rate;
    std::string at5s = "not reached";
    if (behindAt5s_) at5s = std::to_string(*behindAt5s_) + " frames";
    SayFormatted(
        "%llu pictures drawn in %.2f s of wall time, %.3f s of virtual time; "
        "CPU %.1f %%; first frame after %.0f ms",
        (unsigned long long)pictures_, wall, virtualSeconds,
        100.0 * (CpuSeconds() - cpuStart_) / wall, firstPictureSeconds_ * 1000);
    SayFormatted(
        "audio position %llu frames, virtual clock %llu frames at %u Hz: "
        "%llu frames behind (%s at 5 s), the resampler's delay; %u frames (%.2f ms) "
        "taken from the sound queue; A/V offset %.2f ms",
        (unsigned long long)endAudioFrames_, (unsigned long long)(endAudioFrames_ + behind),
        sound.rate, (unsigned long long)behind, at5s.c_str(), sound.taken,
        1000.0 * sound.taken / rate, offsetMs);
    // The picture is shown when its sound is heard: SDL's queue, the mix's delay and the device's
    // latency later than it was made; here, how far from that each one was shown.
    if (!sound.device) {
        SayFormatted("A/V offset at the speaker not measured: no sound device");
    } else {
        const double ms = 1000.0 / rate;
        const DeviceLatency& l = sound.device->latency;
        SayFormatted(
            "A/V offset at the speaker: median %.2f ms, largest %.2f ms, over %llu pictures "
            "shown while the sound played, each when its sound is heard (SDL's queue, the "
            "mix's delay and a device latency of %.2f ms: %.2f ms in SDL's audio thread, "
            "%.2f ms estimated in the %s driver's server or card); the clock waited %.0f ms "
            "for the device to take its first sound",
            atSpeaker_.Median(), atSpeaker_.Largest(), (unsigned long long)atSpeaker_.Count(),
            l.Frames() * ms, l.inThread * ms, l.beyond * ms, sound.device->driver.c_str(),
            deviceStart_ * 1000);
    }
    SayFormatted("%llu underruns after start-up; %llu stalls", (unsigned long long)sound.underruns,
                 (unsigned long long)sound.stalls);
}

}  // namespace ts
