// The song as a looping VGM: the show played to the end of its second pass, the pass
// boundaries seen in the chip writes.
#include "app/song_vgm.h"

#include <array>
#include <optional>

#include "formats/vgm_writer.h"
#include "io/file_output.h"
#include "io/messages.h"
#include "music/music.h"
#include "run/runner.h"
#include "shell/probe.h"
#include "shell/shell.h"

namespace ts {

Pc::Options DumpMachine(const std::filesystem::path& dir) {
    Pc::Options machine;
    machine.directory = dir;
    machine.clock = std::array<uint8_t, 4>{0, 0, 0, 0};
    return machine;
}

void PassWatcher::OplWrite(Cycles when, uint8_t, uint8_t) {
    if (!TimerHookInstalled(show_)) return;
    if (SongUnderway(show_)) {
        advanced_ = true;
        return;
    }
    if (advanced_ && SongAtPassRewind(show_)) {
        advanced_ = false;
        rewind_(when);
    }
}

bool WriteSongVgm(const std::filesystem::path& dir, OutputFile& out, std::string& error) {
    Pc pc(DumpMachine(dir));
    Show show(pc);
    VgmTag tag;
    tag.notes = "The title song from the start; the loop is its second pass.";
    VgmWriter vgm(pc.CpuHz(), tag);
    int passes = 0;
    // The watcher hears each write before the writer does, so that the loop starts with the
    // first write of the second pass and the file ends before the first of the third.
    PassWatcher watcher(show, [&](Cycles when) {
        if (++passes == 1) {
            vgm.MarkLoop(when);
        } else {
            vgm.EndAt(when);
            pc.SetPowerOffAt(when);
        }
    });
    pc.AdLib().AddSink(&watcher);
    pc.AdLib().AddSink(&vgm);
    pc.SetPowerOffAt(pc.CyclesFor(kSongVgmLimitSeconds));
    RunUntilExit(show);
    pc.AdLib().RemoveSink(&vgm);
    pc.AdLib().RemoveSink(&watcher);
    if (!vgm.Ended()) {
        error = "the song did not finish two passes within " +
                std::to_string(int(kSongVgmLimitSeconds)) + " s; no loop to write";
        out.Discard();
        return false;
    }
    return WriteAndCommit(out, vgm.Bytes(pc.Now()), error);
}

bool WriteSongVgm(const std::filesystem::path& dir, const std::filesystem::path& file,
                  std::string& error) {
    OutputFile out;
    return out.Open(file, error) && WriteSongVgm(dir, out, error);
}

}  // namespace ts
