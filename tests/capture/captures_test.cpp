// The chip captures: the VGM and DRO layouts, exact timing, the loop point, and an independent
// player (AdPlug) playing our files back with the same key-ons as the run.
#include "capture/captures.h"

#include <adplug/dro2.h>
#include <adplug/fprovide.h>
#include <adplug/opl.h>
#include <adplug/vgm.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>
#include <vector>

#include "app/headless.h"
#include "app/song_vgm.h"
#include "formats/dro_writer.h"
#include "formats/png_writer.h"
#include "formats/vgm_writer.h"
#include "platform/opl_registers.h"
#include "run/scripted_keys.h"
#include "shell/shell.h"
#include "tests/support/little_endian.h"
#include "tests/support/register_log.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vgm_decode.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kCpuHz = 33'000'000;

using testing_support::U32;

using testing_support::Decoded;
using testing_support::DecodeVgm;

// ---- Playback by an independent player ------------------------------------------------------

struct KeyOn {
    int voice;      // 1-11, as opl::KeyDecoder numbers them
    int frequency;  // block and F-number of a melodic voice's channel; 0 for a drum
    bool operator==(const KeyOn&) const = default;
};

// Turns a register write stream into key-ons, with the time of each.
class KeyOnTracker {
  public:
    void Write(int reg, int value, double seconds) {
        const opl::KeyChange change = keys_.Write(uint8_t(reg), uint8_t(value));
        for (int v = 1; v <= opl::kVoices; ++v) {
            if (!change.WentDown(v)) continue;
            int frequency = 0;
            if (!(keys_.Rhythm() && v >= 7)) {
                const uint8_t keyBlock = keys_.KeyBlockOf(v - 1);
                frequency =
                    opl::Block(keyBlock) << 10 | opl::FNumber(keys_.FnumLowOf(v - 1), keyBlock);
            }
            keyOns.push_back({v, frequency});
            times.push_back(seconds);
        }
    }
    std::vector<KeyOn> keyOns;
    std::vector<double> times;

  private:
    opl::KeyDecoder keys_;
};

// AdPlug's view of the chip: every register write it makes, with the time its player reached.
class LoggingOpl : public Copl {
  public:
    void write(int reg, int val) override {
        if (currChip == 0) tracker.Write(reg, val, seconds);
    }
    void init() override {}
    KeyOnTracker tracker;
    double seconds = 0;
};

void PlayWithAdPlug(CPlayer& player, LoggingOpl& opl, double seconds) {
    opl.seconds = 0;
    while (opl.seconds < seconds) {
        const bool more = player.update();
        opl.seconds += 1.0 / player.getrefresh();
        if (!more) break;
    }
}

// The options of a run of the show from the resources' folder, its DOS clock at `clock`.
Options ShowOptions(std::array<uint8_t, 4> clock) {
    Options options;
    options.dir = fs::path(TITLESHOW_SOURCE_DIR) / "resources";
    options.clock = clock;
    return options;
}

// A headless run of the show with the captures and the scripted keys its options give: the
// machine, its frames and the captures, made as the runner makes them.
class CapturedRun {
  public:
    explicit CapturedRun(const Options& options)
        : keys_(options.keys),
          pc_(MachineOptions(options)),
          frames_(pc_.Vga()),
          captures_(pc_, options.capture, frames_) {}

    Pc& Machine() { return pc_; }

    // Opens the captures, runs the show until it ends or `seconds` of virtual time pass, and
    // finishes the captures; a capture that fails fails the test. How the run ended.
    RunEnd Run(double seconds) {
        if (std::string error; !captures_.Open(error)) {
            ADD_FAILURE() << error;
            return {};
        }
        Show show(pc_);
        ScheduleKeys(pc_, keys_);
        pc_.SetPowerOffAt(pc_.CyclesFor(seconds));
        const RunEnd end = RunUntilExit(show);
        std::vector<std::string> errors;
        std::vector<std::string> notices;
        captures_.Finish(errors, notices);
        EXPECT_TRUE(errors.empty()) << errors.front();
        return end;
    }

  private:
    std::vector<ScriptedKey> keys_;
    Pc pc_;
    FrameMaker frames_;
    Captures captures_;
};

class ShowCaptures : public testing::Test {
  protected:
    // One headless run of the show to Esc at 20 s, with both captures and a key-on log.
    void SetUp() override {
        Options options = ShowOptions({12, 0, 0, 0});
        options.capture.vgm = dir_ / "show.vgm";
        options.capture.dro = dir_ / "show.dro";
        options.keys.push_back({"esc", 20, 0.1});
        CapturedRun run(options);
        testing_support::RegisterLog log(run.Machine());
        ASSERT_TRUE(run.Run(60).exited) << "the show did not end by Esc within 60 s";
        end_ = run.Machine().Seconds();
        for (const auto& w : log.writes)
            run_.Write(w.reg, w.value, double(w.when) / run.Machine().CpuHz());
    }

    testing_support::ScratchDir scratch_{"captures"};
    fs::path dir_ = scratch_.Path();
    KeyOnTracker run_;
    double end_ = 0;
};

TEST_F(ShowCaptures, GivenAVgmCaptureWhenAdPlugPlaysItThenItKeysTheSameNotesInTheSameOrder) {
    ASSERT_GT(run_.keyOns.size(), 50u) << "the show played too few notes to compare";
    LoggingOpl opl;
    CvgmPlayer player(&opl);
    ASSERT_TRUE(player.load((dir_ / "show.vgm").string(), CProvider_Filesystem()));
    PlayWithAdPlug(player, opl, end_ + 1);
    EXPECT_EQ(opl.tracker.keyOns, run_.keyOns);
}

TEST_F(ShowCaptures, GivenADroCaptureWhenAdPlugPlaysItThenItKeysTheSameNotesWithinAMillisecond) {
    LoggingOpl opl;
    Cdro2Player player(&opl);
    ASSERT_TRUE(player.load((dir_ / "show.dro").string(), CProvider_Filesystem()));
    PlayWithAdPlug(player, opl, end_ + 1);
    ASSERT_EQ(opl.tracker.keyOns, run_.keyOns);
    for (size_t i = 0; i < run_.times.size(); ++i) {
        // The capture's 1 ms grid, and a player that starts each delay after the writes.
        EXPECT_NEAR(opl.tracker.times[i], run_.times[i], 0.0011) << "key-on " << i;
    }
}

// The GD3 tag's eleven strings, read as a player does: UTF-16LE, each ended by a zero.
std::vector<std::string> Gd3Strings(const std::vector<uint8_t>& b) {
    std::vector<std::string> strings;
    if (U32(b, 0x14) == 0) return strings;
    const size_t at = 0x14 + U32(b, 0x14);
    if (at + 12 > b.size() || std::memcmp(b.data() + at, "Gd3 ", 4) != 0) return strings;
    EXPECT_EQ(U32(b, at + 4), 0x100u);
    const size_t end = at + 12 + U32(b, at + 8);
    EXPECT_EQ(end, b.size()) << "the tag ends the file";
    std::string s;
    for (size_t i = at + 12; i + 1 < end && i + 1 < b.size(); i += 2) {
        const unsigned c = b[i] | b[i + 1] << 8;
        if (c == 0) {
            strings.push_back(s);
            s.clear();
        } else {
            s += char(c);
        }
    }
    return strings;
}

// The show run with no key for `seconds`, looked at every millisecond of virtual time from
// outside: the times at which the song's tick counter went back to 0, the passes' ends.
std::vector<double> PassEnds(double seconds) {
    Pc pc(MachineOptions(ShowOptions({0, 0, 0, 0})));
    Show show(pc);
    std::vector<double> ends;
    uint16_t lastTick = 0;
    std::function<void()> look = [&] {
        if (show.music.currentSongTick < lastTick) ends.push_back(pc.Seconds());
        lastTick = show.music.currentSongTick;
        pc.At(pc.Now() + pc.CyclesFor(0.001), look);
    };
    pc.At(pc.CyclesFor(0.001), look);
    pc.SetPowerOffAt(pc.CyclesFor(seconds));
    try {
        RunShow(show);
    } catch (const PowerOff&) {
    }
    return ends;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The run's capture keeps the run as it happened, Esc and fade and all: a player that looped it
// would replay the fade, so it sets no loop. Its tag says what it is.
TEST(ShowCaptureLoop, GivenARunIntoTheSecondPassThenItsVgmSetsNoLoopAndCarriesItsTag) {
    const testing_support::ScratchDir dir("run-vgm");
    Options options = ShowOptions({12, 0, 0, 0});
    options.capture.vgm = dir / "run.vgm";
    options.keys.push_back({"esc", 70, 0.1});
    ASSERT_TRUE(CapturedRun(options).Run(120).exited) << "the show did not end by Esc within 120 s";
    const std::vector<uint8_t> bytes = ReadBytes(*options.capture.vgm);
    ASSERT_GT(bytes.size(), 0x80u);
    EXPECT_EQ(U32(bytes, 0x1C), 0u);
    EXPECT_EQ(U32(bytes, 0x20), 0u);
    EXPECT_EQ(Gd3Strings(bytes),
              (std::vector<std::string>{"Title song", "", "titleshow", "", "IBM PC/AT with AdLib",
                                        "", "The titleshow authors", "", "2026", "titleshow",
                                        "A run of the show, as it happened."}));
}

// `dump song` writes the song from the start to the end of its second pass and loops exactly
// that pass: the loop starts at the first pass's end and its length is the second pass, both as
// the show's song counter shows them from outside, and the file ends there. What the loop plays
// is what the show plays in its third pass, write for write, so a player loops it seamlessly.
TEST(SongVgm, GivenDumpSongThenTheLoopIsExactlyTheSecondPassAndReplaysAsTheShowGoesOn) {
    const testing_support::ScratchDir dir("song-vgm");
    std::string error;
    ASSERT_TRUE(WriteSongVgm(fs::path(TITLESHOW_SOURCE_DIR) / "resources", dir / "song.vgm", error))
        << error;
    const std::vector<uint8_t> bytes = ReadBytes(dir / "song.vgm");
    ASSERT_GT(bytes.size(), 0x80u);
    EXPECT_EQ(U32(bytes, 0x04), bytes.size() - 4);
    const Decoded d = DecodeVgm(bytes);
    ASSERT_TRUE(d.loopSample.has_value());
    const uint64_t loopStart = *d.loopSample;
    const uint64_t loopLength = U32(bytes, 0x20);
    EXPECT_EQ(U32(bytes, 0x18), d.end);
    EXPECT_EQ(loopStart + loopLength, d.end) << "the file ends where the loop's pass ends";

    const std::vector<double> ends = PassEnds(200);
    ASSERT_GE(ends.size(), 3u) << "three passes in 200 s";
    // The song counter is seen every millisecond, just after the rewind.
    EXPECT_NEAR(double(loopStart) / kVgmRate, ends[0], 0.0011);
    EXPECT_NEAR(double(d.end) / kVgmRate, ends[1], 0.0011);
    // Every pass after the first is as long as the loop, a whole number of timer ticks.
    const double loopSeconds = double(loopLength) / kVgmRate;
    EXPECT_NEAR(ends[2] - ends[1], loopSeconds, 0.0011);
    const double timerTicks = loopSeconds * 1'193'182 / 65'536;
    EXPECT_NEAR(timerTicks, std::round(timerTicks), 0.001) << timerTicks;

    // The loop's writes against the show's own in its third pass, from the same rewind on.
    Options options = ShowOptions({0, 0, 0, 0});
    options.capture.vgm = dir / "run.vgm";
    ASSERT_FALSE(CapturedRun(options).Run(200).exited) << "the show ended by itself";
    const Decoded run = DecodeVgm(ReadBytes(*options.capture.vgm));
    // The two files agree up to the loop's end (the same run, the same writes).
    std::vector<std::tuple<uint64_t, uint8_t, uint8_t>> loop, third;
    for (const auto& [t, reg, value] : d.writes)
        if (t >= loopStart) loop.emplace_back(t - loopStart, reg, value);
    for (const auto& [t, reg, value] : run.writes)
        if (t >= d.end && t < d.end + loopLength) third.emplace_back(t - d.end, reg, value);
    ASSERT_EQ(loop.size(), third.size());
    for (size_t i = 0; i < loop.size(); ++i) {
        EXPECT_EQ(std::get<1>(loop[i]), std::get<1>(third[i])) << i;
        EXPECT_EQ(std::get<2>(loop[i]), std::get<2>(third[i])) << i;
        // Each write lands on a 44,100 Hz sample: a pass later the rounding may differ by one.
        EXPECT_NEAR(double(std::get<0>(loop[i])), double(std::get<0>(third[i])), 1.0) << i;
        if (HasFailure()) break;
    }
    EXPECT_EQ(Gd3Strings(bytes).back(),
              "The title song from the start; the loop is its second pass.");
}

// An independent reader of the tag: AdPlug's VGM player shows its title and author.
TEST(SongVgm, GivenTheTagThenAdPlugReadsItsTitleAndAuthor) {
    const testing_support::ScratchDir dir("song-gd3");
    VgmWriter vgm(kCpuHz);
    vgm.OplWrite(0, 0x01, 0x20);
    vgm.OplWrite(kCpuHz, 0xB0, 0x31);
    dir.Write("tag.vgm", vgm.Bytes(Cycles(kCpuHz) * 2));
    LoggingOpl opl;
    CvgmPlayer player(&opl);
    ASSERT_TRUE(player.load((dir / "tag.vgm").string(), CProvider_Filesystem()));
    EXPECT_EQ(player.gettitle(), "Title song");
    EXPECT_EQ(player.getauthor(), "The titleshow authors");
}

}  // namespace
}  // namespace ts

namespace ts {
namespace {

// Print Screen's pictures go to the screenshot folder under the next number no file there has,
// and one already there is never written over.
TEST(Screenshots, GivenAScreenshotFolderThenEachPictureTakesTheNextFreeNumberThere) {
    const testing_support::ScratchDir dir("shots");
    dir.Write("titleshow-0002.png", "the user's own picture");
    // A link to nowhere holds its number as a file does.
    fs::create_symlink("nowhere.png", dir / "titleshow-0003.png");
    Options options;
    options.capture.screenshotDir = dir.Path();
    Pc pc(MachineOptions(options));
    FrameMaker frames(pc.Vga());
    Captures captures(pc, options.capture, frames);
    std::string error;
    ASSERT_TRUE(captures.Open(error)) << error;
    std::vector<fs::path> written;
    for (int i = 0; i < 2; ++i) {
        fs::path file;
        ASSERT_TRUE(captures.Screenshot(pc.Vga().MonitorPicture(), file, error)) << error;
        written.push_back(file);
    }
    EXPECT_EQ(written,
              (std::vector<fs::path>{dir / "titleshow-0001.png", dir / "titleshow-0004.png"}));
    EXPECT_FALSE(fs::exists(dir / "nowhere.png")) << "the picture went through the link";
    Pc::Picture picture;
    EXPECT_TRUE(ReadPng(written[1], picture, error)) << error;
    std::ifstream kept(dir / "titleshow-0002.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own picture");
}

// The pictures folder as the desktop's user-dirs.dirs names it, in the config folder that
// XDG_CONFIG_HOME names (else ~/.config), else ~/Pictures; titleshow/ inside it.
TEST(Screenshots, GivenTheDesktopsUserDirsThenTheDefaultFolderIsTitleshowInThePicturesFolder) {
    const testing_support::ScratchDir dir("xdg");
    const std::string home = (dir / "home").string();
    fs::create_directories(dir / "home/.config");
    fs::create_directories(dir / "other");
    struct Case {
        const char* what;
        std::string dirsFile;  // the user-dirs.dirs in ~/.config, or none when empty
        std::string configHome;
        fs::path folder;
    };
    const Case cases[] = {
        {"no user-dirs.dirs", "", "", fs::path(home) / "Pictures/titleshow"},
        {"a folder under $HOME",
         "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "", fs::path(home) / "Bilder/titleshow"},
        {"an absolute folder with an escaped quote", "XDG_PICTURES_DIR=\"/srv/my \\\"pics\\\"\"\n",
         "", "/srv/my \"pics\"/titleshow"},
        {"a form the file does not allow", "XDG_PICTURES_DIR=\"Bilder\"\n", "",
         fs::path(home) / "Pictures/titleshow"},
        {"a commented line", "#XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "",
         fs::path(home) / "Pictures/titleshow"},
        {"XDG_CONFIG_HOME elsewhere, with no file there", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         (dir / "other").string(), fs::path(home) / "Pictures/titleshow"},
        {"a relative XDG_CONFIG_HOME, which does not count", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         "other", fs::path(home) / "Bilder/titleshow"},
        // As the desktop reads the file, whose lines a shell would take the same way.
        {"an unquoted value", "XDG_PICTURES_DIR=$HOME/Bilder\n", "",
         fs::path(home) / "Bilder/titleshow"},
        {"CRLF line ends",
         "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\r\n", "",
         fs::path(home) / "Bilder/titleshow"},
        {"an entry after a line of 70 KB",
         "# " + std::string(70'000, 'x') + "\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "",
         fs::path(home) / "Bilder/titleshow"},
        {"the last of two entries", "XDG_PICTURES_DIR=\"/a\"\nXDG_PICTURES_DIR=\"/b\"\n", "",
         "/b/titleshow"},
        // A path cut at its NUL byte would be another folder than the one written.
        {"a NUL byte in the value", std::string("XDG_PICTURES_DIR=\"/tmp/a") + '\0' + "b\"\n", "",
         fs::path(home) / "Pictures/titleshow"},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "home/.config/user-dirs.dirs");
        if (!c.dirsFile.empty()) dir.Write("home/.config/user-dirs.dirs", c.dirsFile);
        EXPECT_EQ(DefaultScreenshotFolder(home, c.configHome), c.folder) << c.what;
    }
    EXPECT_EQ(DefaultScreenshotFolder("", ""), fs::path()) << "no home";

    // A FIFO of that name (or any file that is not a regular one) is not waited on or read.
    fs::remove(dir / "home/.config/user-dirs.dirs");
    ASSERT_EQ(::mkfifo((dir / "home/.config/user-dirs.dirs").c_str(), 0600), 0);
    EXPECT_EQ(DefaultScreenshotFolder(home, ""), fs::path(home) / "Pictures/titleshow");
}

// A folder where every name looks taken is an error, not a search for ever.
TEST(Screenshots, GivenAFolderWhereEveryNameIsTakenThenTheScreenshotFailsSayingSo) {
    const testing_support::ScratchDir dir("shots-taken");
    for (int i = 1; i <= 10'000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "titleshow-%04d.png", i);
        fs::create_symlink("nowhere", dir / name);
    }
    Options options;
    options.capture.screenshotDir = dir.Path();
    Pc pc(MachineOptions(options));
    FrameMaker frames(pc.Vga());
    Captures captures(pc, options.capture, frames);
    std::string error;
    ASSERT_TRUE(captures.Open(error)) << error;
    fs::path file;
    EXPECT_FALSE(captures.Screenshot(pc.Vga().MonitorPicture(), file, error));
    EXPECT_NE(error.find("cannot find a free name for a screenshot in"), std::string::npos)
        << error;
}

// The environment variable `name` set to `value` for the life of the object.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// With no --screenshot-dir the first picture makes the folder; a folder that cannot be made is
// an error that names it, and no picture is written anywhere else.
TEST(Screenshots, GivenNoScreenshotDirThenThePicturesFolderIsMadeOnFirstUseOrItsErrorNamesIt) {
    const testing_support::ScratchDir dir("xdg-home");
    const ScopedEnv home("HOME", dir.Path().string());
    const ScopedEnv config("XDG_CONFIG_HOME", "");
    Options options;
    {
        Pc pc(MachineOptions(options));
        FrameMaker frames(pc.Vga());
        Captures captures(pc, options.capture, frames);
        std::string error;
        ASSERT_TRUE(captures.Open(error)) << error;
        EXPECT_FALSE(fs::exists(dir / "Pictures")) << "made before it was needed";
        fs::path file;
        ASSERT_TRUE(captures.Screenshot(pc.Vga().MonitorPicture(), file, error)) << error;
        EXPECT_EQ(file, dir / "Pictures/titleshow/titleshow-0001.png");
        EXPECT_TRUE(fs::is_regular_file(file));
    }
    // A pictures folder that is a file: nothing can be made inside it.
    fs::create_directories(dir / ".config");
    dir.Write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/taken\"\n");
    dir.Write("taken", "a file");
    Pc pc(MachineOptions(options));
    FrameMaker frames(pc.Vga());
    Captures captures(pc, options.capture, frames);
    std::string error;
    ASSERT_TRUE(captures.Open(error)) << error;
    fs::path file;
    EXPECT_FALSE(captures.Screenshot(pc.Vga().MonitorPicture(), file, error));
    EXPECT_NE(error.find("cannot make the screenshot folder " + (dir / "taken/titleshow").string()),
              std::string::npos)
        << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The pixels' shape in a PNG's pHYs chunk: pixels per unit across and down, and the unit.
std::optional<std::tuple<uint32_t, uint32_t, uint8_t>> PhysOf(const std::vector<uint8_t>& png) {
    const uint8_t tag[] = {'p', 'H', 'Y', 's'};
    const auto at = std::search(png.begin(), png.end(), std::begin(tag), std::end(tag));
    if (at == png.end() || png.end() - at < 13) return std::nullopt;
    const auto be32 = [](auto p) {
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    return std::make_tuple(be32(at + 4), be32(at + 8), uint8_t(at[12]));
}

// Viewers that read pHYs show the monitor's pictures at 4:3, as the monitor did: 320 x 200 with
// pixels 5 wide and 6 high, the 720 x 400 text screen with pixels 20 wide and 27 high. Other
// pictures keep square pixels and say nothing.
TEST(PngPixelShape, GivenTheMonitorsPicturesThenTheirPngsSayTheShapeThatMakesThemFourToThree) {
    EXPECT_EQ(FourToThreePixels(320, 200), (PixelsPerUnit{6, 5}));
    EXPECT_EQ(FourToThreePixels(720, 400), (PixelsPerUnit{27, 20}));
    EXPECT_EQ(FourToThreePixels(640, 480), (PixelsPerUnit{1, 1}));
    Pc::Picture picture{320, 200, std::vector<uint8_t>(320 * 200 * 3, 7)};
    EXPECT_EQ(PhysOf(EncodePng(picture, PixelShape::kMonitor)), std::make_tuple(6u, 5u, 0));
    EXPECT_EQ(PhysOf(EncodePng(picture)), std::nullopt);
    // The chunk says only the shape: the pixels read back as they were.
    const testing_support::ScratchDir dir("phys");
    std::string error;
    ASSERT_TRUE(WritePng(dir / "m.png", picture, error, PixelShape::kMonitor)) << error;
    Pc::Picture read;
    ASSERT_TRUE(ReadPng(dir / "m.png", read, error)) << error;
    EXPECT_EQ(read.rgb, picture.rgb);
}

// The screenshots are the picture as a 4:3 monitor shows it, in square pixels, as every viewer
// shows them: each pixel of the show a 5 x 6 block, each text cell 20 x 48 with its ninth column
// left out (the videos' picture). Any other size is left as it is.
TEST(FourThreePicture, GivenTheMonitorsPicturesThenEachPixelIsAWholeBlockOfTheSquarePicture) {
    // Every pixel of its own colour, so that a pixel taken from the wrong place shows.
    const auto numbered = [](int width, int height) {
        Pc::Picture p{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
        for (int i = 0; i < width * height; ++i) {
            p.rgb[size_t(i) * 3] = uint8_t(i);
            p.rgb[size_t(i) * 3 + 1] = uint8_t(i >> 8);
            p.rgb[size_t(i) * 3 + 2] = uint8_t(i >> 16);
        }
        return p;
    };
    const auto at = [](const Pc::Picture& p, int x, int y) {
        const uint8_t* rgb = &p.rgb[(size_t(y) * size_t(p.width) + size_t(x)) * 3];
        return uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16;
    };
    const Pc::Picture graphics = numbered(320, 200);
    const Pc::Picture big = FourThreePicture(graphics);
    ASSERT_EQ(big.width, 1600);
    ASSERT_EQ(big.height, 1200);
    for (int y = 0; y < 1200; ++y)
        for (int x = 0; x < 1600; ++x)
            ASSERT_EQ(at(big, x, y), at(graphics, x / 5, y / 6)) << x << ", " << y;

    const Pc::Picture text = numbered(720, 400);
    const Pc::Picture screen = FourThreePicture(text);
    ASSERT_EQ(screen.width, 1600);
    ASSERT_EQ(screen.height, 1200);
    // One cell: 20 columns from its first 8 dots, 2 or 3 of each, in order; 3 rows a line.
    const int cell = 37;
    std::vector<int> columns;
    for (int x = cell * 20; x < cell * 20 + 20; ++x) {
        for (int dot = 0; dot < 9; ++dot)
            if (at(screen, x, 0) == at(text, cell * 9 + dot, 0)) columns.push_back(dot);
        ASSERT_EQ(at(screen, x, 299), at(text, cell * 9 + columns.back(), 99)) << x;
    }
    EXPECT_EQ(columns,
              (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5, 6, 6, 7, 7, 7}));

    const Pc::Picture other = numbered(640, 480);
    EXPECT_EQ(FourThreePicture(other).rgb, other.rgb);
    EXPECT_EQ(FourThreePicture(other).width, 640);

    // As PNGs: the raw picture says its shape, the square one needs to say nothing.
    EXPECT_EQ(PhysOf(EncodeMonitorPng(graphics, PictureFormat::kRaw)), std::make_tuple(6u, 5u, 0));
    EXPECT_EQ(PhysOf(EncodeMonitorPng(graphics, PictureFormat::kFourThree)), std::nullopt);
}

// A screenshot is 4:3 in square pixels unless --screenshot-format raw; a --png-at picture is raw
// unless --png-at-format 4:3. Either way it is the same moment's picture.
TEST(FourThreePicture, GivenEachFormatThenScreenshotsAndPngAtPicturesTakeIt) {
    const testing_support::ScratchDir dir("formats");
    for (const PictureFormat format : {PictureFormat::kFourThree, PictureFormat::kRaw}) {
        Options options;
        options.capture.screenshotDir = dir.Path();
        if (format == PictureFormat::kRaw) options.capture.screenshotFormat = format;
        options.capture.pngAt = {{0, dir / "at0.png"}};
        options.capture.pngAtFormat =
            format == PictureFormat::kRaw ? PictureFormat::kFourThree : PictureFormat::kRaw;
        Pc pc(MachineOptions(options));
        FrameMaker frames(pc.Vga());
        Captures captures(pc, options.capture, frames);
        std::string error;
        ASSERT_TRUE(captures.Open(error)) << error;
        fs::path file;
        ASSERT_TRUE(captures.Screenshot(pc.Vga().MonitorPicture(), file, error)) << error;
        Pc::Picture shot;
        ASSERT_TRUE(ReadPng(file, shot, error)) << error;
        const Pc::Picture monitor = pc.Vga().MonitorPicture();
        const Pc::Picture want =
            format == PictureFormat::kRaw ? monitor : FourThreePicture(monitor);
        EXPECT_EQ(shot.width, want.width);
        EXPECT_EQ(shot.rgb, want.rgb);
        std::vector<std::string> errors;
        std::vector<std::string> notices;
        captures.Finish(errors, notices);
        ASSERT_TRUE(errors.empty()) << errors[0];
        Pc::Picture at0;
        ASSERT_TRUE(ReadPng(dir / "at0.png", at0, error)) << error;
        EXPECT_EQ(at0.width, format == PictureFormat::kRaw ? 1600 : monitor.width);
    }
}

}  // namespace
}  // namespace ts
