// A fresh virtual PC and show in text mode, in a scratch folder of their own, with a transcript
// of everything the text screen shows: the rig of the diagnostics tests.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "diag/screen_transcript.h"
#include "state/show.h"
#include "tests/support/machine.h"
#include "tests/support/scratch_dir.h"

namespace ts::testing_support {

struct TextRig {
    TextRig() : pc(TestMachine(kNoon, scratch.Path())), show(pc) {
        pc.Bios().SetMode(kModeText);
        transcript.emplace(pc);
    }
    ~TextRig() { transcript.reset(); }
    std::string Text() { return transcript->Text(); }
    uint8_t Cell(int row, int column) { return pc.TextMemory()[size_t(row * 80 + column) * 2]; }
    uint8_t Attribute(int row, int column) {
        return pc.TextMemory()[size_t(row * 80 + column) * 2 + 1];
    }
    std::pair<uint8_t, uint8_t> Cursor() { return pc.Bios().GetCursor(); }

    ScratchDir scratch{"text"};
    Pc pc;
    Show show;
    std::optional<ScreenTranscript> transcript;
};

}  // namespace ts::testing_support
