// Shared fixtures of the diagnostics tests: a fresh virtual PC and show in text mode, in a
// scratch folder of their own, with a transcript of everything the text screen shows.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "host/dump_command.h"
#include "state/show.h"
#include "tests/music/music_fixture.h"

namespace ts::test {

inline std::filesystem::path DiagScratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir = std::filesystem::temp_directory_path() /
               ("ts_diag_" + std::to_string(::getpid()) + "_" +
                std::string(info->test_suite_name()) + "_" + std::string(info->name()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A scratch folder that is removed with its contents at the end of the test.
struct Scratch {
    std::filesystem::path dir = DiagScratch();
    Scratch() = default;
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

struct TextRig {
    TextRig() : pc(MachineIn(scratch.dir)), show(pc) {
        pc.BiosSetMode(kModeText);
        transcript.emplace(pc);
    }
    ~TextRig() { transcript.reset(); }
    std::string Text() { return transcript->Text(); }
    uint8_t Cell(int row, int column) { return pc.TextMemory()[size_t(row * 80 + column) * 2]; }
    uint8_t Attribute(int row, int column) {
        return pc.TextMemory()[size_t(row * 80 + column) * 2 + 1];
    }
    std::pair<uint8_t, uint8_t> Cursor() { return pc.BiosGetCursor(); }

    Scratch scratch;
    Pc pc;
    Show show;
    std::optional<ScreenTranscript> transcript;
};

}  // namespace ts::test
