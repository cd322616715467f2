// The runner every front end shares: the hooks it calls and when, the sound it hands over, and
// how a run ends when the front end asks.
#include "run/runner.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "resources/builtin.h"
#include "sound/opl_chip.h"
#include "tests/support/fake_ffmpeg.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// A front end that records each hook it is called with and can act at a chosen virtual time.
class Recorder final : public FrontEnd {
  public:
    bool sound = false;
    bool openFails = false;
    std::optional<double> actAt;
    std::function<void(Runner&)> act;

    std::vector<std::string> calls;
    std::vector<Cycles> retraces;
    uint64_t tailSamples = 0;
    std::vector<int16_t> heard;  // every sample the front end was handed, in order
    size_t chipsAtOpen = 0;      // chip emulators listening to the AdLib ports at Open
    Runner* runner = nullptr;

    bool WantsSound() const override { return sound; }
    std::optional<double> DefaultSeconds() const override { return 8; }
    bool Open(Runner& r, std::string& error) override {
        calls.push_back("open");
        runner = &r;
        for (const OplSink* sink : r.Machine().AdLib().Sinks())
            if (dynamic_cast<const OplChip*>(sink)) ++chipsAtOpen;
        if (openFails) error = "no such device";
        return !openFails;
    }
    void FeedAudio(std::span<const int16_t> samples) override {
        calls.push_back("audio");
        heard.insert(heard.end(), samples.begin(), samples.end());
    }
    void Present(Cycles when, const Frame&) override {
        calls.push_back("present");
        retraces.push_back(when);
    }
    void PollInput(Cycles when) override {
        calls.push_back("input");
        if (actAt && when >= runner->Machine().CyclesFor(*actAt)) {
            actAt.reset();
            act(*runner);
        }
    }
    void Pace(Cycles) override { calls.push_back("pace"); }
    void EndingSound(std::span<const int16_t> piece, bool afterEnd) override {
        if (afterEnd) tailSamples += piece.size();
        heard.insert(heard.end(), piece.begin(), piece.end());
    }
    void Finish(const Frame&) override { calls.push_back("finish"); }
    void Report() override { calls.push_back("report"); }
    std::vector<std::string> notices;
    void Notice(const std::string& message) override { notices.push_back(message); }
};

Options Quiet(std::vector<ScriptedKey> keys = {}) {
    Options o;
    o.clock = std::array<uint8_t, 4>{12, 0, 0, 0};
    o.keys = std::move(keys);
    return o;
}

TEST(Runner, GivenAFrontEndThenItsHooksComeInOrderAtEveryRetraceBetweenOpenAndFinish) {
    const Options options = Quiet({{"esc", 1.5, 0.1}});
    Recorder front;
    front.sound = true;
    Runner runner(options, front);
    EXPECT_EQ(runner.Run(), 0);

    ASSERT_GE(front.calls.size(), 3u);
    EXPECT_EQ(front.calls.front(), "open");
    EXPECT_EQ(front.calls[front.calls.size() - 2], "finish");
    EXPECT_EQ(front.calls.back(), "report");
    const std::vector<std::string> turn = {"audio", "present", "input", "pace"};
    const size_t turns = (front.calls.size() - 3) / turn.size();
    ASSERT_EQ(front.calls.size(), 3 + turns * turn.size());
    for (size_t i = 0; i < turns; ++i)
        for (size_t j = 0; j < turn.size(); ++j)
            ASSERT_EQ(front.calls[1 + i * turn.size() + j], turn[j]) << "retrace " << i;

    // 70 retraces a virtual second, each at its own time, up to the end of the run.
    const Pc& pc = runner.Machine();
    EXPECT_EQ(front.retraces.size(), pc.Now() * kRetraceHz / pc.CpuHz() + 1);
    for (size_t i = 0; i < front.retraces.size(); ++i)
        EXPECT_EQ(front.retraces[i], Cycles(i) * pc.CpuHz() / kRetraceHz) << i;
}

// A bank file in the show's folder, in any spelling, replaces the built-in bank as on the
// original machine; the user is told once which file it was, its size and that --dir chooses
// the folder, and when it is no bank the show can read, that it was used as it is.
TEST(Runner, GivenABankFileInTheShowsFolderThenOneNoticeSaysWhichFileItsSizeAndDir) {
    const testing_support::ScratchDir dir("bank-notice");
    const struct {
        const char* name;
        std::string bytes;
        const char* size;
        bool asItIs;
    } cases[] = {
        {"STANDARD.BNK",
         std::string(reinterpret_cast<const char*>(standard_bnk_data), standard_bnk_size),
         "(8,096 bytes)", false},
        {"sTaNdArD.bNk", "ADLIB?", "(6 bytes)", true},
        {"Standard.Bnk", "not a bank at all", "(17 bytes)", true},
        {"standard.bnk", "", "(0 bytes)", true},
    };
    for (const auto& c : cases) {
        const fs::path folder = dir / c.name;
        fs::create_directory(folder);
        dir.Write(std::string(c.name) + "/" + c.name, c.bytes);
        Options options = Quiet({{"esc", 0.2, 0.1}});
        options.dir = folder;
        Recorder front;
        Runner runner(options, front);
        runner.Run();
        ASSERT_EQ(front.notices.size(), 1u) << c.name;
        const std::string& notice = front.notices[0];
        EXPECT_NE(notice.find("the instrument bank is " + (folder / c.name).string() + " " +
                              c.size + " in place of the built-in one"),
                  std::string::npos)
            << notice;
        EXPECT_NE(notice.find("--dir chooses the folder"), std::string::npos) << notice;
        EXPECT_EQ(notice.find("used as it is") != std::string::npos, c.asItIs) << notice;
        EXPECT_EQ(notice.find("of which it is a copy") != std::string::npos,
                  c.bytes.size() == standard_bnk_size)
            << notice;
    }
    // No bank file: nothing to say.
    Options options = Quiet({{"esc", 0.2, 0.1}});
    options.dir = dir / "none";
    fs::create_directory(options.dir);
    Recorder front;
    Runner runner(options, front);
    runner.Run();
    EXPECT_TRUE(front.notices.empty());
}

// Stands in for ffmpeg: keeps the sound it is sent (pipe 4) in `sound`, drains the picture
// (pipe 3) and writes the start of a Matroska file as its output (descriptor 5).
void WriteSoundKeepingFfmpeg(const testing_support::ScratchDir& dir, const fs::path& sound) {
    testing_support::WriteFakeFfmpeg(dir / "bin", "cat <&4 > '" + sound.string() +
                                                      "' &\n"
                                                      "cat <&3 > /dev/null\n"
                                                      "wait\n"
                                                      "printf '\\032\\105\\337\\243 a video' >&5");
}

// The PATH with one folder in front, for the life of the object.
class PathInFront {
  public:
    explicit PathInFront(const fs::path& dir)
        : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", (dir.string() + ":" + old_).c_str(), 1);
    }
    ~PathInFront() { ::setenv("PATH", old_.c_str(), 1); }

  private:
    std::string old_;
};

std::vector<int16_t> WavSamples(const fs::path& wav) {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(wav);
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(bytes[i] | bytes[i + 1] << 8));
    return samples;
}

std::vector<int16_t> RawSamples(const fs::path& raw) {
    const std::vector<uint8_t> bytes = testing_support::ReadFileBytes(raw);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

// One mix feeds every consumer of the sound: the chip is emulated once however many want it,
// the WAV holds exactly what the front end was handed, and the video's sound is the same
// samples up to the end of the run (what follows, the release tail of a show that ended by
// itself or the frames the mix's delay held at a stop, goes to the WAV and the speaker, not past
// the video's last picture).
TEST(Runner, GivenAWavAndAVideoThenOneChipFeedsTheFileTheVideoAndTheFrontEndAlike) {
    struct Case {
        const char* what;
        std::vector<ScriptedKey> keys;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"stopped at --seconds", {}, 1.0},
        {"ended by Esc", {{"esc", 1.5, 0.1}}, std::nullopt},
    };
    for (const auto& c : cases) {
        testing_support::ScratchDir dir("runner");
        WriteSoundKeepingFfmpeg(dir, dir / "video-sound.raw");
        const PathInFront path(dir / "bin");
        Options options = Quiet(c.keys);
        options.seconds = c.seconds;
        options.capture.wav = dir / "a.wav";
        options.capture.video = dir / "a.mkv";
        Recorder front;
        front.sound = true;
        Runner runner(options, front);
        ASSERT_EQ(runner.Run(), 0) << c.what;
        ASSERT_NE(runner.Mix(), nullptr);
        EXPECT_EQ(front.chipsAtOpen, 1u) << c.what;

        const std::vector<int16_t> wav = WavSamples(*options.capture.wav);
        EXPECT_EQ(wav.size(), runner.Mix()->Frames() * uint64_t(runner.Mix()->Channels()));
        EXPECT_TRUE(wav == front.heard) << c.what;
        const std::vector<int16_t> video = RawSamples(dir / "video-sound.raw");
        ASSERT_GT(front.tailSamples, 0u) << c.what;
        ASSERT_EQ(video.size() + front.tailSamples, wav.size()) << c.what;
        EXPECT_TRUE(std::equal(video.begin(), video.end(), wav.begin())) << c.what;
    }
}

TEST(Runner, GivenNoWavAndNoSoundWantedThenNothingIsMixed) {
    const Options options = Quiet({{"esc", 1, 0.1}});
    Recorder front;
    Runner runner(options, front);
    EXPECT_EQ(runner.Run(), 0);
    EXPECT_EQ(runner.Mix(), nullptr);
    EXPECT_EQ(std::count(front.calls.begin(), front.calls.end(), "audio"), 0);
}

TEST(Runner, GivenTheFrontEndCannotOpenThenTheRunEndsWithTwoBeforeTheShowStarts) {
    const Options options = Quiet({{"esc", 1, 0.1}});
    Recorder front;
    front.openFails = true;
    Runner runner(options, front);
    EXPECT_EQ(runner.Run(), 2);
    EXPECT_EQ(front.calls, std::vector<std::string>{"open"});
    EXPECT_EQ(runner.Machine().Now(), 0u);
}

TEST(Runner, GivenWhatTheFrontEndAsksAtOneSecondThenTheRunEndsAccordingly) {
    struct Case {
        const char* what;
        std::function<void(Runner&)> act;
        int exit;
        bool stoppedAtOne;  // else it ran on: to the show's own end, or the 8 s limit
    };
    const Set1Key esc = *Set1KeyByName("esc");
    const Case cases[] = {
        {"nothing: the limit", [](Runner&) {}, 1, false},
        {"Esc pressed and let go: the show's own end",
         [&](Runner& r) {
             r.Key({KeyEvent::Kind::kDown, esc});
             r.Key({KeyEvent::Kind::kUp, esc});
         },
         0, false},
        {"a close: the show's own end", [](Runner& r) { r.AskToQuit(); }, 0, false},
        {"a second close: at once",
         [](Runner& r) {
             r.AskToQuit();
             r.AskToQuit();
         },
         0, true},
        {"a signal twice: at once, with its code",
         [](Runner& r) {
             r.AskToQuit(SIGINT);
             r.AskToQuit(SIGINT);
         },
         128 + SIGINT, true},
        {"a stop with a signal", [](Runner& r) { r.StopNow(SIGTERM); }, 128 + SIGTERM, true},
    };
    for (const auto& c : cases) {
        const Options options = Quiet();
        Recorder front;
        front.sound = true;
        front.actAt = 1;
        front.act = c.act;
        Runner runner(options, front);
        EXPECT_EQ(runner.Run(), c.exit) << c.what;
        const double end = runner.Machine().Seconds();
        if (c.stoppedAtOne) {
            EXPECT_NEAR(end, 1, 0.015) << c.what;
        } else if (c.exit == 1) {
            EXPECT_NEAR(end, 8, 0.001) << c.what;
        } else {
            EXPECT_GT(end, 1.5) << c.what;
            EXPECT_LT(end, 8) << c.what;
        }
        // Only a show that ended by itself has its sound die away after the end; a run stopped
        // from outside has, after the sound made when it stopped, the frames the mix's delay
        // still held, and ends exactly at its end.
        const bool tail = !c.stoppedAtOne && c.exit == 0;
        const uint64_t samples = front.heard.size();
        if (tail) {
            EXPECT_GT(front.tailSamples, 2u * AudioMix::Delay()) << c.what;
        } else {
            EXPECT_GE(front.tailSamples, 2u * AudioMix::Delay()) << c.what;
            EXPECT_LE(front.tailSamples, 2u * (AudioMix::Delay() + 1)) << c.what;
            const Pc& pc = runner.Machine();
            EXPECT_EQ(samples, 2 * ((pc.Now() * 48'000 + pc.CpuHz() - 1) / pc.CpuHz())) << c.what;
        }
    }
}

// A close that comes before the show's keyboard handler is in place (here while the front end
// opens, before the show exists) is kept and delivered once the show can hear it: the show
// ends by itself, with its fade, long before the limit; a second close still ends it at once.
TEST(Runner, GivenACloseBeforeTheShowListensThenItIsHeardOnceTheShowCan) {
    struct EarlyCloser final : FrontEnd {
        Runner* runner = nullptr;
        bool closeAgainAtOne = false;
        std::optional<double> DefaultSeconds() const override { return 8; }
        bool Open(Runner& r, std::string&) override {
            runner = &r;
            r.AskToQuit(SIGTERM);
            return true;
        }
        void PollInput(Cycles when) override {
            if (closeAgainAtOne && when >= runner->Machine().CyclesFor(1)) {
                closeAgainAtOne = false;
                runner->AskToQuit(SIGTERM);
            }
        }
    };
    {
        EarlyCloser front;
        Runner runner(Quiet(), front);
        EXPECT_EQ(runner.Run(), 0);
        EXPECT_LT(runner.Machine().Seconds(), 2);
    }
    {
        // Over by 1 s and a retrace, whether the show is still fading or has ended by then.
        EarlyCloser front;
        front.closeAgainAtOne = true;
        Runner runner(Quiet(), front);
        const int code = runner.Run();
        EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << code;
        EXPECT_LT(runner.Machine().Seconds(), 1.02);
    }
}

TEST(Runner, GivenAVeryLongScriptedHoldThenTheRunEndsWithMemoryToSpare) {
    // Every repeat queued ahead would be some ten thousand million of them.
    Recorder front;
    Runner runner(Quiet({{"esc", 1, 1e9}}), front);
    EXPECT_EQ(runner.Run(), 0);
    EXPECT_LT(runner.Machine().Seconds(), 8);
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

// Each retrace's frame is what the monitor shows then, and nothing changed outside its rows
// since the frame before; the last frame, at the end, is the final screen.
TEST(Runner, GivenAFrontEndThenEachFrameIsTheMonitorsPictureWithTheRowsThatChanged) {
    struct Checker final : FrontEnd {
        Runner* runner = nullptr;
        Picture previous;
        int frames = 0;
        int changed = 0;
        bool Open(Runner& r, std::string&) override {
            runner = &r;
            return true;
        }
        void Present(Cycles, const Frame& frame) override {
            ++frames;
            const Picture now = runner->Machine().Vga().MonitorPicture();
            ASSERT_TRUE(frame.picture.rgb == now.rgb) << "frame " << frames;
            if (previous.height == now.height) {
                const size_t line = size_t(now.width) * 3;
                const auto top = std::ptrdiff_t(size_t(frame.top) * line);
                const auto bottom = std::ptrdiff_t(size_t(frame.bottom) * line);
                EXPECT_TRUE(
                    std::equal(now.rgb.begin(), now.rgb.begin() + top, previous.rgb.begin()))
                    << "frame " << frames;
                EXPECT_TRUE(std::equal(now.rgb.begin() + bottom, now.rgb.end(),
                                       previous.rgb.begin() + bottom))
                    << "frame " << frames;
                EXPECT_TRUE(std::equal(frame.before.rgb.begin() + top,
                                       frame.before.rgb.begin() + bottom,
                                       previous.rgb.begin() + top))
                    << "frame " << frames;
            }
            if (frame.Changed()) ++changed;
            previous = now;
        }
        void Finish(const Frame& last) override {
            EXPECT_TRUE(last.picture.rgb == runner->Machine().Vga().MonitorPicture().rgb);
            EXPECT_EQ(last.picture.height, 400) << "the show ends in text mode";
        }
    };
    Checker front;
    Runner runner(Quiet({{"esc", 2, 0.1}}), front);
    EXPECT_EQ(runner.Run(), 0);
    EXPECT_GT(front.frames, 140);
    // The animation and the fade change the picture at many retraces, but not at every one.
    EXPECT_GT(front.changed, 20);
    EXPECT_LT(front.changed, front.frames);
}

// A front end that shows no picture (headless) is handed no frames, and the screen is not
// compared at every retrace for it; the pictures asked for at chosen times are still made.
TEST(Runner, GivenAFrontEndThatTakesNoFramesThenNoneIsPresentedAndPngAtStillIsMade) {
    struct Blind final : FrontEnd {
        int presented = 0;
        int retraces = 0;
        bool WantsFrames() const override { return false; }
        void Present(Cycles, const Frame&) override { ++presented; }
        void PollInput(Cycles) override { ++retraces; }
    };
    testing_support::ScratchDir dir("no-frames");
    Options options = Quiet({{"esc", 1, 0.1}});
    options.capture.pngAt.push_back({0.5, dir / "half.png"});
    Blind front;
    Runner runner(options, front);
    EXPECT_EQ(runner.Run(), 0);
    EXPECT_EQ(front.presented, 0);
    EXPECT_GT(front.retraces, 70);
    EXPECT_TRUE(fs::is_regular_file(dir / "half.png"));
}

// --pause-at holds the clock at that very virtual time, with the picture then, until a key the
// show hears; Ctrl alone, which may start a front end's own key, does not end it.
TEST(Runner, GivenPauseAtThenTheClockHoldsThereUntilAKeyOtherThanCtrl) {
    struct Holder final : FrontEnd {
        Runner* runner = nullptr;
        std::vector<std::string> calls;
        Cycles heldAt = 0;
        bool pictureThen = false;
        int turns = 0;
        bool Holds() const override { return true; }
        bool Open(Runner& r, std::string&) override {
            runner = &r;
            return true;
        }
        void HoldStarts(double seconds, const Frame& frame) override {
            calls.push_back("starts");
            EXPECT_DOUBLE_EQ(seconds, 1.25);
            heldAt = runner->Machine().Now();
            pictureThen = frame.picture.rgb == runner->Machine().Vga().MonitorPicture().rgb;
        }
        void WhileHeld() override {
            ++turns;
            EXPECT_EQ(runner->Machine().Now(), heldAt) << "the clock moved during the hold";
            const Set1Key ctrl = *Set1KeyByName("lctrl");
            if (turns == 2) runner->Key({KeyEvent::Kind::kDown, ctrl});
            if (turns == 3) runner->Key({KeyEvent::Kind::kUp, ctrl});
            if (turns == 5) runner->Key({KeyEvent::Kind::kDown, *Set1KeyByName("space")});
            ASSERT_LT(turns, 100) << "the hold never ended";
        }
        void HoldEnds() override { calls.push_back("ends"); }
    };
    Options options = Quiet({{"esc", 2, 0.1}});
    options.pauseAt = 1.25;
    Holder front;
    Runner runner(options, front);
    EXPECT_EQ(runner.Run(), 0);
    EXPECT_EQ(front.calls, (std::vector<std::string>{"starts", "ends"}));
    EXPECT_EQ(front.heldAt, runner.Machine().CyclesFor(1.25));
    EXPECT_TRUE(front.pictureThen);
    EXPECT_EQ(front.turns, 5);
}

// Where the sound stands against the clock: the mix's delay behind it at 5 s and at the end,
// the release tail after the end left out of the end's figure.
TEST(Runner, GivenARunWithSoundThenItsSyncFiguresAreTheMixsDelayAt5sAndAtTheEnd) {
    Recorder front;
    front.sound = true;
    Runner runner(Quiet({{"esc", 6, 0.1}}), front);
    EXPECT_EQ(runner.Run(), 0);
    const Runner::SoundSync sync = runner.Sync();
    ASSERT_TRUE(sync.behindAt5s.has_value());
    EXPECT_GE(*sync.behindAt5s, AudioMix::Delay());
    EXPECT_LE(*sync.behindAt5s, AudioMix::Delay() + 1);
    EXPECT_GE(sync.behind, AudioMix::Delay());
    EXPECT_LE(sync.behind, AudioMix::Delay() + 1);
    ASSERT_GT(front.tailSamples, 0u);
    EXPECT_EQ(sync.frames * 2, front.heard.size() - front.tailSamples);
    EXPECT_EQ(sync.frames + front.tailSamples / 2, runner.Mix()->Frames());
}

}  // namespace
}  // namespace ts
