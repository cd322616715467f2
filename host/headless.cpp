// The headless front end.
#include "host/headless.h"

#include <cstdio>
#include <ctime>

#include "host/captures.h"
#include "host/png_writer.h"
#include "host/wav_writer.h"
#include "platform/audio_mix.h"
#include "shell/shell.h"

namespace ts {

Pc::Options MachineOptions(const Options& options) {
    Pc::Options machine;
    machine.cpuHz = uint32_t(options.cpuMhz * 1e6 + 0.5);
    machine.cpu = options.cpu;
    machine.directory = options.dir;
    if (options.clock) {
        machine.clock = options.clock;
    } else {
        std::timespec now{};
        std::timespec_get(&now, TIME_UTC);
        std::tm local{};
        localtime_r(&now.tv_sec, &local);
        machine.clock =
            std::array<uint8_t, 4>{uint8_t(local.tm_hour), uint8_t(local.tm_min),
                                   uint8_t(local.tm_sec), uint8_t(now.tv_nsec / 10'000'000)};
    }
    return machine;
}

void ScheduleKeys(Pc& pc, const std::vector<ScriptedKey>& keys) {
    for (const auto& key : keys) {
        const Cycles down = pc.CyclesFor(key.at);
        const Cycles up = pc.CyclesFor(key.at + key.hold);
        for (uint8_t b : MakeCodesForKeyName(key.name)) pc.QueueScanCode(down, b);
        for (double t = key.at + kTypematicDelay; t < key.at + key.hold;
             t += 1.0 / kTypematicRate) {
            for (uint8_t b : MakeCodesForKeyName(key.name)) pc.QueueScanCode(pc.CyclesFor(t), b);
        }
        for (uint8_t b : BreakCodesForKeyName(key.name)) pc.QueueScanCode(up, b);
    }
}

RunEnd RunUntilExit(Show& show) {
    try {
        RunShow(show);
    } catch (const ProgramExit& exit) {
        return {true, exit.code};
    } catch (const PowerOff&) {
    }
    return {};
}

int RunHeadless(const Options& options) {
    Pc pc(MachineOptions(options));
    // Every output must be writable before the show starts.
    Captures captures(pc, options);
    if (std::string error; !captures.Open(error)) {
        std::fprintf(stderr, "titleshow: %s\n", error.c_str());
        return 2;
    }
    // The chip is attached before the show runs, so it hears every write.
    std::optional<AudioMix> mix;
    WavWriter wav;
    std::optional<WavCapture> wavCapture;
    if (options.wav) {
        mix.emplace(pc, AudioMix::Settings{OplCoreByName(options.opl).value_or(OplCore::kNuked),
                                           options.audioRate});
        std::string error;
        if (!wav.Open(*options.wav, mix->Rate(), mix->Channels(), error)) {
            std::fprintf(stderr, "titleshow: %s\n", error.c_str());
            return 2;
        }
        wavCapture.emplace(pc, *mix, wav);
    }
    Show show(pc);
    captures.Watch(show);
    ScheduleKeys(pc, options.keys);

    std::vector<std::string> errors;
    const double limit = options.seconds.value_or(kDefaultHeadlessSeconds);
    pc.SetPowerOffAt(pc.CyclesFor(limit));

    const auto [ended, code] = RunUntilExit(show);

    captures.Finish(errors);
    // The audio goes on after the program ends until the chip's release tail has died away.
    if (wavCapture) {
        wavCapture->Finish(ended);
        std::string error;
        if (!wav.Close(error)) errors.push_back(error);
    }
    for (const auto& e : errors) std::fprintf(stderr, "titleshow: %s\n", e.c_str());
    if (!ended) {
        std::fprintf(
            stderr, "titleshow: stopped after %g virtual seconds; nothing ended the show\n", limit);
        return 1;
    }
    return errors.empty() ? code : 1;
}

}  // namespace ts
