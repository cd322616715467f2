// The headless front end.
#include "host/headless.h"

#include <cstdio>
#include <ctime>

#include "host/png_writer.h"
#include "host/wav_writer.h"
#include "platform/audio_mix.h"
#include "shell/show.h"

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
        machine.clock = std::array<uint8_t, 4>{uint8_t(local.tm_hour), uint8_t(local.tm_min),
                                               uint8_t(local.tm_sec),
                                               uint8_t(now.tv_nsec / 10'000'000)};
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

int RunHeadless(const Options& options) {
    // Every output must be writable before the show starts.
    for (const auto& p : options.pngAt) {
        std::FILE* f = std::fopen(p.file.c_str(), "wb");
        if (!f) {
            std::fprintf(stderr, "titleshow: cannot write %s\n", p.file.c_str());
            return 2;
        }
        std::fclose(f);
    }

    Pc pc(MachineOptions(options));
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
    ScheduleKeys(pc, options.keys);

    std::vector<bool> written(options.pngAt.size(), false);
    std::vector<std::string> errors;
    for (size_t i = 0; i < options.pngAt.size(); ++i) {
        pc.At(pc.CyclesFor(options.pngAt[i].at), [&, i] {
            std::string error;
            if (!WritePng(options.pngAt[i].file, pc.MonitorPicture(), error))
                errors.push_back(error);
            written[i] = true;
        });
    }
    const double limit = options.seconds.value_or(kDefaultHeadlessSeconds);
    pc.SetPowerOffAt(pc.CyclesFor(limit));

    bool ended = false;
    int code = 0;
    try {
        RunShow(show);
    } catch (const ProgramExit& exit) {
        ended = true;
        code = exit.code;
    } catch (const PowerOff&) {
    }

    // Pictures asked for after the run ended show the screen as the program left it.
    for (size_t i = 0; i < options.pngAt.size(); ++i) {
        if (written[i]) continue;
        std::fprintf(stderr, "titleshow: the run ended at %.3f s, before %.3f s; %s shows the "
                             "final screen\n",
                     pc.Seconds(), options.pngAt[i].at, options.pngAt[i].file.c_str());
        std::string error;
        if (!WritePng(options.pngAt[i].file, pc.MonitorPicture(), error)) errors.push_back(error);
    }
    // The audio goes on after the program ends until the chip's release tail has died away.
    if (wavCapture) {
        wavCapture->Finish(ended);
        std::string error;
        if (!wav.Close(error)) errors.push_back(error);
    }
    for (const auto& e : errors) std::fprintf(stderr, "titleshow: %s\n", e.c_str());
    if (!ended) {
        std::fprintf(stderr,
                     "titleshow: stopped after %g virtual seconds; nothing ended the show\n",
                     limit);
        return 1;
    }
    return errors.empty() ? code : 1;
}

}  // namespace ts
