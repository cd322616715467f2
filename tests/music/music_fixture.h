// The music tests' rig: a fresh virtual PC and show in a scratch folder of their own, with a
// register log on the AdLib ports.
#pragma once

#include <string>

#include "state/show.h"
#include "tests/support/machine.h"
#include "tests/support/register_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/song_files.h"

namespace ts::testing_support {

struct MusicRig {
    explicit MusicRig(const std::string& name = "rig")
        : scratch("music-" + name),
          dir(scratch.Path()),
          pc(TestMachine(kNoon, dir)),
          log(pc),
          show(pc) {}
    ScratchDir scratch;
    std::filesystem::path dir;
    Pc pc;
    RegisterLog log;
    Show show;
};

}  // namespace ts::testing_support
