// The captures started and stopped while watching: each holds what the run made from the retrace
// of its start to that of its stop, to the sample (the same bytes as that stretch of a capture of
// the whole run), under the next free number, and the chip's writes with the chip's state at
// the start.
#include "capture/live_captures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "formats/dro_writer.h"
#include "run/runner.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::vector<uint8_t> Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A front end that starts the sound and the chip's writes (DRO and VGM) at one virtual time and
// stops them at another, as the window's keys do at a retrace.
class Watcher final : public FrontEnd {
  public:
    Watcher(fs::path folder, double start, double stop)
        : folder_(std::move(folder)), start_(start), stop_(stop) {}
    std::vector<std::string> said;
    std::vector<uint64_t> framesAt;  // the frames the mix had made when each key was taken

    bool WantsSound() const override { return true; }
    bool Open(Runner& runner, std::string&) override {
        runner_ = &runner;
        live_.emplace(runner.Machine(), *runner.Mix(), runner.Frames());
        return true;
    }
    void FeedAudio(std::span<const int16_t> samples) override { live_->Retrace(nullptr, samples); }
    void PollInput(Cycles when) override {
        const Pc& pc = runner_->Machine();
        for (double* at : {&start_, &stop_}) {
            if (*at < 0 || when < pc.CyclesFor(*at)) continue;
            *at = -1;
            framesAt.push_back(runner_->Mix()->Frames());
            said.push_back(live_->Toggle(LiveKind::kSound, folder_, false));
            said.push_back(live_->Toggle(LiveKind::kChipWrites, folder_, false));
            said.push_back(live_->Toggle(LiveKind::kVgm, folder_, false));
        }
    }
    void Finish(const Frame&) override {
        for (const auto& s : live_->FinishAll()) said.push_back(s);
        live_.reset();
    }

  private:
    fs::path folder_;
    double start_;
    double stop_;
    Runner* runner_ = nullptr;
    std::optional<LiveCaptures> live_;
};

// The (register, value) pairs of a DRO file and its delays in milliseconds, in order.
struct DroContent {
    std::vector<std::pair<uint8_t, uint8_t>> writes;  // register 0xFF: a delay of `value` ms
    std::vector<uint32_t> delays;
};
DroContent ReadDro(const std::vector<uint8_t>& b) {
    DroContent d;
    const uint32_t pairs = uint32_t(b[12]) | uint32_t(b[13]) << 8 | uint32_t(b[14]) << 16;
    const uint8_t shortDelay = b[23], longDelay = b[24], codes = b[25];
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint8_t code = b[26 + codes + 2 * i], value = b[26 + codes + 2 * i + 1];
        if (code == shortDelay || code == longDelay) {
            d.delays.push_back(code == shortDelay ? value + 1u : (value + 1u) * 256);
            d.writes.emplace_back(0xFF, 0);
        } else {
            d.writes.emplace_back(b[26 + code], value);
        }
    }
    return d;
}

TEST(LiveCaptures, GivenAStartAndAStopThenTheWavIsThatStretchOfTheRunsWavToTheSample) {
    const ScratchDir dir("live");
    Options options;
    options.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
    options.keys = {{"esc", 5, 0.1}};
    options.capture.wav = dir / "whole.wav";
    options.capture.dro = dir / "whole.dro";
    dir.Write("titleshow-0001.wav", "a file of the user's");
    Watcher front(dir.Path(), 1, 4);
    Runner runner(options, front);
    ASSERT_EQ(runner.Run(), 0);
    ASSERT_EQ(front.said.size(), 6u);
    EXPECT_EQ(front.said[0], "recording sound to " + (dir / "titleshow-0002.wav").string());
    EXPECT_EQ(front.said[3], "wrote " + (dir / "titleshow-0002.wav").string());
    EXPECT_EQ(front.said[4], "wrote " + (dir / "titleshow-0001.dro").string());
    EXPECT_EQ(front.said[5], "wrote " + (dir / "titleshow-0001.vgm").string());

    // The keys were taken at the first retraces at or after 1 s and 4 s: the WAV holds the
    // frames the mix made between them, and the run's WAV the same frames there.
    ASSERT_EQ(front.framesAt.size(), 2u);
    const auto retraceFrames = [](double seconds) {
        return uint64_t(std::ceil(seconds * kRetraceHz) * 48'000 / kRetraceHz);
    };
    EXPECT_NEAR(double(front.framesAt[1] - front.framesAt[0]),
                double(retraceFrames(4) - retraceFrames(1)), 1);
    const std::vector<uint8_t> whole = Bytes(dir / "whole.wav");
    const std::vector<uint8_t> part = Bytes(dir / "titleshow-0002.wav");
    ASSERT_EQ(part.size() - 44, (front.framesAt[1] - front.framesAt[0]) * 4);
    EXPECT_TRUE(std::equal(part.begin() + 44, part.end(),
                           whole.begin() + 44 + std::ptrdiff_t(front.framesAt[0] * 4)))
        << "the sound from the key on is not the run's sound from then";
    EXPECT_EQ(Bytes(dir / "titleshow-0001.wav").size(), 20u) << "the user's file was written over";

    // The chip's writes: the state at the start, then every write of the stretch, as the whole
    // run's capture has them.
    const DroContent live = ReadDro(Bytes(dir / "titleshow-0001.dro"));
    const DroContent all = ReadDro(Bytes(dir / "whole.dro"));
    const auto firstDelay =
        std::find(live.writes.begin(), live.writes.end(), std::pair<uint8_t, uint8_t>{0xFF, 0});
    ASSERT_NE(firstDelay, live.writes.end());
    EXPECT_GT(firstDelay - live.writes.begin(), 50) << "the chip's state at the start";
    std::vector<std::pair<uint8_t, uint8_t>> stretch, run;
    for (auto it = firstDelay; it != live.writes.end(); ++it)
        if (it->first != 0xFF) stretch.push_back(*it);
    for (const auto& w : all.writes)
        if (w.first != 0xFF) run.push_back(w);
    ASSERT_GT(stretch.size(), 100u);
    EXPECT_NE(std::search(run.begin(), run.end(), stretch.begin(), stretch.end()), run.end());
    uint32_t ms = 0;
    for (uint32_t d : live.delays) ms += d;
    EXPECT_NEAR(ms, 3000, 20);

    // The VGM: its samples at 44,100 Hz from the start to the stop, the chip's state first.
    const std::vector<uint8_t> vgm = Bytes(dir / "titleshow-0001.vgm");
    ASSERT_GT(vgm.size(), 0x80u);
    EXPECT_TRUE(std::equal(vgm.begin(), vgm.begin() + 4, "Vgm "));
    const uint32_t samples = uint32_t(vgm[0x18]) | uint32_t(vgm[0x19]) << 8 |
                             uint32_t(vgm[0x1A]) << 16 | uint32_t(vgm[0x1B]) << 24;
    EXPECT_NEAR(double(samples), 3 * 44'100, 44'100 / 70 + 1);
    EXPECT_EQ(vgm[0x80], 0x5A) << "the data starts with a write to the chip";
}

TEST(LiveCaptures, GivenTheFolderThenTheNameIsTheNextFreeNumberAndNothingIsLeftOfAFailure) {
    const ScratchDir dir("live-names");
    dir.Write("titleshow-0001.wav", "");
    fs::create_symlink("nowhere", dir / "titleshow-0002.wav");
    dir.Write("titleshow-0003.dro", "");
    EXPECT_EQ(NextFreeName(dir.Path(), "wav"), dir / "titleshow-0003.wav");
    EXPECT_EQ(NextFreeName(dir.Path(), "dro"), dir / "titleshow-0001.dro");

    Pc pc(Pc::Options{});
    AudioMix mix(pc, AudioMix::Settings{OplCore::kNuked, 48'000});
    FrameMaker frames(pc.Vga());
    LiveCaptures live(pc, mix, frames);
    const std::string said = live.Toggle(LiveKind::kSound, dir / "no/such", false);
    EXPECT_NE(said.find("no/such"), std::string::npos) << said;
    EXPECT_FALSE(live.Recording(LiveKind::kSound));
    EXPECT_EQ(live.State(), "");
    // A folder to be made is made.
    EXPECT_EQ(live.Toggle(LiveKind::kSound, dir / "made/here", true).rfind("recording sound", 0),
              0u);
    EXPECT_EQ(live.State(), "recording sound");
    const std::vector<std::string> done = live.FinishAll();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0], "wrote " + (dir / "made/here/titleshow-0001.wav").string());
    // Only the finished file: no temporary beside it.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "made/here")) ++entries;
    EXPECT_EQ(entries, 1u);
}

TEST(RegisterShadow, GivenWritesThenTheStateSetsTheOperatorsUpBeforeTheKeyOns) {
    RegisterShadow shadow;
    shadow.OplWrite(0, 0xB0, 0x31);
    shadow.OplWrite(0, 0x20, 0x01);
    shadow.OplWrite(0, 0xA0, 0x57);
    shadow.OplWrite(0, 0x20, 0x02);  // the last value counts
    shadow.OplWrite(0, 0xBD, 0x20);
    shadow.OplWrite(0, 0x01, 0x20);
    const std::vector<std::pair<uint8_t, uint8_t>> want = {
        {0x01, 0x20}, {0x20, 0x02}, {0xA0, 0x57}, {0xB0, 0x31}, {0xBD, 0x20}};
    EXPECT_EQ(shadow.State(), want);
}

}  // namespace
}  // namespace ts
