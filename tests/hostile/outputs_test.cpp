// What a refused, failed or odd run does to the user's files, through the titleshow program
// and a shell, as a user would type it: every output whole or absent, outputs distinct and never
// the show's bank, pipes and devices written once without a hang, closed standard streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

struct ShellRun {
    int code = -1;
    std::string err;
    double seconds = 0;
};

// A folder to run in, with a command language close to the issue's: `T` is titleshow (`$P` its
// path, for a run in the background) and `$H` the headless options of a reproducible run. The
// command's stderr is kept outside the folder.
class Outputs : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directory(Work()); }
    fs::path Work() const { return scratch_.Path() / "work"; }

    ShellRun Shell(const std::string& command, int timeoutSeconds = 60) {
        const std::string program = (fs::path(TITLESHOW_BINARY_DIR) / "titleshow").string();
        const std::string script = "cd '" + Work().string() + "' || exit 126\n" +
                                   "T() { timeout -s KILL " + std::to_string(timeoutSeconds) +
                                   " '" + program + "' \"$@\"; }\n" + "P='" + program + "'\n" +
                                   "H='--headless --clock 12:00:00.00'\n" + command + "\n";
        const fs::path file = scratch_.Path() / "command.sh";
        std::ofstream(file) << script;
        // Through system(), as a user's shell runs it: the timing of the signals that scripts
        // send to their background runs is the one these tests were made with.
        const fs::path err = scratch_.Path() / "stderr.txt";
        const auto start = std::chrono::steady_clock::now();
        const int status =
            std::system(("sh '" + file.string() + "' 2>'" + err.string() + "'").c_str());
        ShellRun r;
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = testing_support::ReadFile(err);
        return r;
    }

    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(Work() / name, std::ios::binary) << bytes;
    }
    // Every entry of the folder with its bytes (a FIFO or a folder by its kind).
    std::map<std::string, std::string> Listing() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::directory_iterator(Work())) {
            const auto name = entry.path().filename().string();
            if (entry.is_symlink())
                files[name] = "link to " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                files[name] = testing_support::ReadFile(entry.path());
            else
                files[name] = entry.is_fifo() ? "fifo" : "other";
        }
        return files;
    }

    testing_support::ScratchDir scratch_{"outputs"};
};

size_t Lines(const std::string& s) {
    return size_t(std::count(s.begin(), s.end(), '\n'));
}

// ---- Refused before the show starts ---------------------------------------------------------

struct RefusedCase {
    const char* name;
    const char* command;   // run in a folder holding old.vgm, old.dro, old.png, old.wav,
                           // d/standard.bnk and a folder adir
    const char* mentions;  // a part of the one line that says why
};

class RefusedRun : public Outputs, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRun, GivenTheCommandThenItExitsWith2AndEveryFileInTheFolderIsAsItWas) {
    Put("old.vgm", "an old VGM");
    Put("old.dro", "an old DRO");
    Put("old.png", "an old PNG");
    Put("old.wav", "an old WAV");
    fs::create_directory(Work() / "d");
    fs::create_directory(Work() / "adir");
    Put("d/standard.bnk", "the user's bank");
    fs::create_symlink("old.vgm", Work() / "alias.vgm");
    fs::create_hard_link(Work() / "old.dro", Work() / "hard.dro");
    const auto before = Listing();
    const auto bank = testing_support::ReadFile(Work() / "d/standard.bnk");

    const ShellRun r = Shell(GetParam().command);

    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find(GetParam().mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".part"), std::string::npos) << "an internal name shows: " << r.err;
    EXPECT_EQ(Listing(), before) << "a refused run changed, left or removed a file";
    EXPECT_EQ(testing_support::ReadFile(Work() / "d/standard.bnk"), bank);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RefusedRun,
    ::testing::Values(
        RefusedCase{"OneOutputInAMissingFolder",
                    "T $H --keys esc@3 --vgm old.vgm --dro old.dro --png-at 1:old.png "
                    "--vgm new.vgm --wav /nonexistent/x.wav",
                    "/nonexistent/x.wav"},
        RefusedCase{"AnOutputOnAFolder", "T $H --keys esc@3 --vgm old.vgm --wav adir", "adir"},
        RefusedCase{"AnEmptyName", "T $H --keys esc@3 --vgm old.vgm --wav ''", "--wav"},
        RefusedCase{"WavAndVgmOnOneFile", "T $H --keys esc@3 --wav same --vgm same", "same"},
        RefusedCase{"PngAndDroOnAnExistingFile",
                    "T $H --keys esc@3 --png-at 1:old.dro --dro old.dro", "old.dro"},
        RefusedCase{"TwoPicturesOnOneFile", "T $H --keys esc@3 --png-at 1:p.png --png-at 2:./p.png",
                    "p.png"},
        RefusedCase{"AFileAndASymbolicLinkToIt", "T $H --keys esc@3 --vgm old.vgm --dro alias.vgm",
                    "alias.vgm"},
        RefusedCase{"AFileAndAHardLinkToIt", "T $H --keys esc@3 --dro old.dro --vgm hard.dro",
                    "hard.dro"},
        RefusedCase{"AVideoOnTheWav", "T $H --keys esc@3 --wav clip.mkv --video clip.mkv",
                    "clip.mkv"},
        RefusedCase{"TheBankTheShowReads", "T $H --keys esc@3 --dir d --wav d/standard.bnk",
                    "bank"},
        RefusedCase{"TheBanksNameInAnotherCase", "T $H --keys esc@3 --dir d --vgm d/STANDARD.BNK",
                    "bank"},
        RefusedCase{"TheBankThroughALink",
                    "ln -s d/standard.bnk bank.lnk && T $H --keys esc@3 --dir d --vgm bank.lnk; "
                    "s=$?; rm bank.lnk; exit $s",
                    "bank"},
        // A roll is a .png; the bank is reached through a link of that name.
        RefusedCase{"TheSongRollOnTheBank",
                    "ln -s standard.bnk d/roll.png && T dump roll d/roll.png --dir d; s=$?; "
                    "rm d/roll.png; exit $s",
                    "bank"},
        RefusedCase{"AFifoThatNobodyReads",
                    "mkfifo f && T $H --keys esc@2 --vgm old.vgm --vgm f; s=$?; rm f; exit $s",
                    "nothing is reading"},
        RefusedCase{"AFileInAFolderThatTakesNoNewFile", "T $H --keys esc@3 --wav /proc/version",
                    "/proc/version"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Failed during the run ------------------------------------------------------------------

// A capture that fails at the end (the device is full) keeps every other capture from replacing
// the file it names: the user's files stay as they were, and nothing is left beside them.
TEST_F(Outputs, GivenAPictureThatCannotBeWrittenWhenTheRunEndsThenNoFileIsReplaced) {
    Put("old.wav", "an old WAV");
    Put("old.vgm", "an old VGM");
    const auto before = Listing();
    const ShellRun r =
        Shell("T $H --keys esc@1 --wav old.wav --vgm old.vgm --png-at 0.5:/dev/full");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".part"), std::string::npos) << r.err;
    EXPECT_EQ(Listing(), before);
}

// ---- Written -------------------------------------------------------------------------------

TEST_F(Outputs, GivenExistingFilesWhenTheRunSucceedsThenEachIsReplacedWholeKeepingItsMode) {
    Put("old.wav", "an old WAV");
    Put("old.png", "an old PNG");
    fs::permissions(Work() / "old.wav", fs::perms(0640));
    fs::create_symlink("old.png", Work() / "link.png");
    const ShellRun r = Shell("T $H --keys esc@1 --wav old.wav --png-at 0.5:link.png");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto after = Listing();
    EXPECT_EQ(after.size(), 3u) << "a temporary file was left";
    EXPECT_EQ(after.at("old.wav").substr(0, 4), "RIFF");
    // Written through the link: the link stays, the file it names has the picture.
    EXPECT_EQ(after.at("link.png"), "link to old.png");
    EXPECT_EQ(after.at("old.png").substr(1, 3), "PNG");
    EXPECT_EQ(fs::status(Work() / "old.wav").permissions() & fs::perms::all, fs::perms(0640));
}

// ---- Pipes and devices ---------------------------------------------------------------------

TEST_F(Outputs, GivenAFifoWithAReaderThenTheRunEndsWithinASecondAndTheReaderGetsTheWholeVgm) {
    // The same run to a plain file, timed beside it: on a loaded machine the run itself can
    // take a second; what the pipe may add to it (waiting on the reader) is under a second.
    const ShellRun toFile = Shell("T $H --keys esc@2 --vgm file.vgm");
    ASSERT_EQ(toFile.code, 0) << toFile.err;
    // The reader waits in its open of the FIFO before the run starts: a run that looked before
    // it got there would rightly refuse a FIFO nobody reads (and the reader would wait forever).
    const ShellRun r = Shell(
        "mkfifo f && { cat f > read.vgm & c=$!; }\n"
        "while [ \"$(cat /proc/$c/wchan 2>/dev/null)\" != wait_for_partner ] && "
        "kill -0 $c 2>/dev/null; do sleep 0.01; done\n"
        "T $H --keys esc@2 --vgm f; s=$?; [ $s = 0 ] || kill $c; wait; rm f; exit $s");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_LT(r.seconds - toFile.seconds, 1.0)
        << "to the FIFO " << r.seconds << " s, to a file " << toFile.seconds << " s";
    ASSERT_GT(fs::file_size(Work() / "file.vgm"), 0x80u);
    EXPECT_EQ(testing_support::ReadFile(Work() / "read.vgm"),
              testing_support::ReadFile(Work() / "file.vgm"));
}

TEST_F(Outputs, GivenAWavToAPipeThenItsHeaderSaysToTheEndAndItsSamplesAreTheFilesOnes) {
    const ShellRun r = Shell(
        "T $H --keys esc@2 --wav file.wav || exit 9\n"
        "T $H --keys esc@2 --wav /dev/stdout | cat > piped.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string file = testing_support::ReadFile(Work() / "file.wav");
    const std::string piped = testing_support::ReadFile(Work() / "piped.wav");
    ASSERT_EQ(piped.size(), file.size());
    // sox's convention for a stream of unknown length, which sox and ffmpeg read to the end.
    EXPECT_EQ(piped.substr(4, 4), std::string("\x24\xF0\xFF\x7F", 4));
    EXPECT_EQ(piped.substr(40, 4), std::string("\x00\xF0\xFF\x7F", 4));
    EXPECT_EQ(piped.substr(8, 32), file.substr(8, 32));
    EXPECT_TRUE(piped.substr(44) == file.substr(44)) << "the samples differ";
    // One header only, at the front.
    EXPECT_EQ(piped.find("RIFF", 1), std::string::npos);

    if (std::system("command -v sox >/dev/null") != 0) GTEST_SKIP() << "sox is not installed";
    const ShellRun sox =
        Shell("tail -c +45 file.wav > raw.pcm && sox -V1 piped.wav -t raw - | cmp - raw.pcm");
    EXPECT_EQ(sox.code, 0) << sox.err;
    EXPECT_EQ(sox.err, "") << "sox complained";
}

// The device that discards everything may take any number of outputs.
TEST_F(Outputs, GivenEveryOutputOnDevNullThenTheRunGoesAheadAndLeavesNothing) {
    const ShellRun r = Shell(
        "T $H --keys esc@1 --wav /dev/null --vgm /dev/null --dro /dev/null "
        "--png-at 0.5:/dev/null");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(Listing().empty());
}

TEST_F(Outputs, GivenAWavOnStdoutRedirectedToAFileThenTheFileHasTheRealSizes) {
    const ShellRun r = Shell(
        "T $H --keys esc@1 --wav file.wav || exit 9\n"
        "T $H --keys esc@1 --wav /dev/stdout > redirected.wav");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(testing_support::ReadFile(Work() / "redirected.wav"),
              testing_support::ReadFile(Work() / "file.wav"));
}

// ---- Standard streams ----------------------------------------------------------------------

TEST_F(Outputs, GivenStderrClosedThenTheWavIsTheSameAsWithItOpen) {
    const ShellRun r = Shell(
        "T $H --seconds 1 --png-at 100:x.png --wav open.wav\n"
        "T $H --seconds 1 --png-at 100:y.png --wav closed.wav 2>&-; exit 0");
    ASSERT_NE(r.err.find("final screen"), std::string::npos) << r.err;
    const std::string open = testing_support::ReadFile(Work() / "open.wav");
    ASSERT_GT(open.size(), 44u);
    EXPECT_TRUE(testing_support::ReadFile(Work() / "closed.wav") == open)
        << "the closed-stderr WAV differs";
}

TEST_F(Outputs, GivenStdoutOnAFullDeviceThenHelpVersionAndDumpSayTheyFailedAndExitNonzero) {
    for (const char* command : {"T --help", "T --version", "T dump bank", "T dump --help"}) {
        const ShellRun r = Shell(std::string(command) + " >/dev/full");
        EXPECT_NE(r.code, 0) << command;
        EXPECT_EQ(Lines(r.err), 1u) << command << ": " << r.err;
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << command << ": " << r.err;
    }
}

// ---- dump's folder -------------------------------------------------------------------------

TEST_F(Outputs, GivenAFolderThatCannotBeUsedThenDumpSaysSoInOneLineAndExits2LikeTheShow) {
    const std::string longName(5000, 'n');
    for (const std::string& dir :
         {std::string("loop"), std::string("missing"), std::string("afile"), longName}) {
        const ShellRun r = Shell("ln -sf loop loop; touch afile; T dump bank --dir '" + dir +
                                 "'; s=$?; T $H --keys esc@1 --dir '" + dir +
                                 "' 2>show.err; echo show=$? >&2; exit $s");
        EXPECT_EQ(r.code, 2) << dir.substr(0, 20) << ": " << r.err.substr(0, 300);
        EXPECT_EQ(Lines(r.err), 2u) << r.err.substr(0, 300);
        EXPECT_NE(r.err.find("show=2"), std::string::npos) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 5000u);
    }
}

// ---- Interrupted runs ----------------------------------------------------------------------

uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// For a run started in the background as $p: `listening PID` waits until the process takes
// SIGINT as an event (it is blocked for its signal watch), and a watchdog $w ends it after 20 s.
const std::string kStopLater =
    "listening() { while :; do b=$(awk '/^SigBlk/ {print $2}' /proc/$1/status 2>/dev/null); "
    "[ -n \"$b\" ] && [ $((0x$b & 2)) -ne 0 ] && return; kill -0 $1 2>/dev/null || return; "
    "sleep 0.01; done; }\n"
    // The watchdog's own sleep ends with it: left behind, it would hold the test's output open
    // for 20 s and then kill whatever process has the run's number by then.
    "( sleep 20 & s=$!; trap 'kill $s; exit 0' TERM; wait $s; kill -KILL $p 2>/dev/null ) "
    ">/dev/null 2>&1 & w=$!\n"
    // `held PID`: waits until the process sleeps in a write to a pipe (its name in the kernel
    // is pipe_write, anon_pipe_write or, on older kernels, pipe_wait).
    "held() { while :; do case $(cat /proc/$1/task/*/wchan 2>/dev/null) in *pipe_w*) return;; "
    "esac; kill -0 $1 2>/dev/null || return; sleep 0.01; done; }\n";

// An hour's run stopped by SIGINT keeps what it made: a WAV whose header counts its samples and a
// VGM whose header gives its length and loops nowhere past its end, both as players read them.
TEST_F(Outputs, GivenAnHoursRunWhenSigintComesThenEveryCaptureIsAValidFileOfWhatWasMade) {
    Put("old.png", "an old PNG");
    const ShellRun r =
        Shell("\"$P\" $H --seconds 3600 --wav k.wav --vgm k.vgm --png-at 3000:old.png & p=$!\n" +
              kStopLater +
              // Under way: its WAV holds a second of sound, however slow the machine is today.
              "listening $p; while [ $(cat .k.wav.*.part 2>/dev/null | wc -c) -lt 192044 ] && "
              "kill -0 $p 2>/dev/null; do sleep 0.01; done\n"
              "kill -INT $p; wait $p; s=$?; kill $w; exit $s");
    EXPECT_EQ(r.code, 128 + SIGINT) << r.err;
    const auto at = r.err.find("interrupted at ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const double seconds = std::stod(r.err.substr(at + 15));
    EXPECT_GT(seconds, 0.0);
    EXPECT_EQ(r.err.find("nothing ended"), std::string::npos) << r.err;

    const std::string wav = testing_support::ReadFile(Work() / "k.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_EQ(U32(wav, 4), wav.size() - 8);
    EXPECT_EQ(U32(wav, 40), wav.size() - 44);
    // 48,000 stereo frames a second, up to where the run stopped: no release tail after it.
    EXPECT_NEAR(double(wav.size() - 44) / 4 / 48'000, seconds, 0.02);

    const std::string vgm = testing_support::ReadFile(Work() / "k.vgm");
    ASSERT_GT(vgm.size(), 0x80u);
    EXPECT_EQ(U32(vgm, 4), vgm.size() - 4);
    EXPECT_NEAR(U32(vgm, 0x18) / 44'100.0, seconds, 0.001);
    if (U32(vgm, 0x1C) != 0) {
        EXPECT_LE(U32(vgm, 0x20), U32(vgm, 0x18));
    }
    EXPECT_EQ(testing_support::ReadFile(Work() / "old.png").substr(1, 3), "PNG")
        << "the picture was not written";
    EXPECT_EQ(Listing().size(), 3u) << "a temporary file was left";

    if (std::system("command -v sox >/dev/null && command -v adplay >/dev/null") != 0)
        GTEST_SKIP() << "sox or adplay is not installed";
    const ShellRun peers = Shell(
        "sox -V1 k.wav -n stat 2>&1 | grep -q 'Samples read' || exit 3\n"
        "adplay -e woody --mono -f 44100 -O disk -d played.wav k.vgm >/dev/null 2>&1\n"
        "[ $(wc -c < played.wav) -gt 1000 ] || exit 4");
    EXPECT_EQ(peers.code, 0) << peers.err;
}

// A second signal ends the run at once, even while it waits on a pipe nobody reads: no
// temporary file is left and the files it would have replaced are as they were.
TEST_F(Outputs, GivenARunHeldOnAPipeWhenASecondSignalComesThenItEndsAtOnceLeavingNothing) {
    Put("old.vgm", "an old VGM");
    const auto before = Listing();
    const ShellRun r = Shell(
        "mkfifo f && exec 3<>f\n"  // a reader that never reads
        "\"$P\" $H --seconds 3600 --wav f --vgm old.vgm & p=$!\n" +
        kStopLater + "listening $p; held $p; kill -INT $p; sleep 0.3; kill -TERM $p\n" +
        "t=$(date +%s%N); wait $p; s=$?\n"
        "echo \"ended $(( ($(date +%s%N) - t) / 1000000 )) ms after the second\" >&2\n"
        "kill $w; exec 3>&-; rm f; exit $s");
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
    // From the second signal to the end (the start-up before it is no part of it).
    const auto ended = r.err.find("ended ");
    ASSERT_NE(ended, std::string::npos) << r.err;
    EXPECT_LT(std::stoi(r.err.substr(ended + 6)), 1000) << "it waited for the reader: " << r.err;
    EXPECT_EQ(Listing(), before);
}

// The window's X server going away ends the run as a signal would: the captures are finished
// files of what was made, and no temporary file is left.
TEST_F(Outputs, GivenTheWindowsDisplayGoesAwayThenEveryCaptureIsFinishedWithWhatWasMade) {
    if (std::system("command -v Xvfb >/dev/null") != 0) GTEST_SKIP() << "Xvfb is not installed";
    const ShellRun r = Shell(
        "Xvfb -displayfd 1 -screen 0 800x600x24 > ../display 2>/dev/null & x=$!\n"
        "for i in $(seq 100); do [ -s ../display ] && break; sleep 0.1; done\n"
        "DISPLAY=:$(cat ../display) SDL_AUDIODRIVER=dummy T --clock 12:00:00.00 --wav w.wav "
        "--vgm w.vgm & p=$!\n"
        "sleep 2; kill $x; wait $p",
        30);
    if (r.err.find("cannot open a window") != std::string::npos) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("interrupted at "), std::string::npos) << r.err;
    const std::string wav = testing_support::ReadFile(Work() / "w.wav");
    ASSERT_GT(wav.size(), 44u) << r.err;
    EXPECT_EQ(U32(wav, 40), wav.size() - 44);
    const std::string vgm = testing_support::ReadFile(Work() / "w.vgm");
    ASSERT_GT(vgm.size(), 0x80u);
    EXPECT_EQ(U32(vgm, 4), vgm.size() - 4);
    EXPECT_GT(U32(vgm, 0x18), 0u);
    EXPECT_EQ(Listing().size(), 2u) << "a temporary file was left";
}

// True once the process blocks SIGTERM (its signal watch is made), read from /proc.
bool BlocksSigterm(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// A SIGTERM that comes as soon as the window can take signals, long before the show's keyboard
// handler is in place, is not lost: the show hears it as Esc, fades and ends with exit 0.
TEST(EarlyClose, GivenSigtermBeforeTheShowListensThenTheWindowRunEndsAfterTheFadeWithZero) {
    testing_support::ScratchDir dir("early-close");
    testing_support::ChildProcess child(
        {{testing_support::TitleshowProgram(), "--clock", "12:00:00.00", "--seconds", "30"},
         {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
         dir.Path()});
    const auto start = std::chrono::steady_clock::now();
    while (!BlocksSigterm(child.Pid()) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    child.Signal(SIGTERM);
    const auto code = child.Exit(std::chrono::seconds(20));
    ASSERT_TRUE(code.has_value()) << "the close was lost: the run went on";
    if (child.Err().find("not built") != std::string::npos) GTEST_SKIP() << child.Err();
    EXPECT_EQ(*code, 0) << child.Err();
    EXPECT_LT(child.RunSeconds(), 10) << child.Err();
    EXPECT_EQ(child.Err().find("nothing ended"), std::string::npos) << child.Err();
}

// ---- Bounded inputs ------------------------------------------------------------------------

// The peak resident memory of one headless run with these options, in KB, or -1 when it did not
// exit with `expectedCode`.
long PeakKilobytes(std::vector<std::string> args, int expectedCode) {
    args.insert(args.begin(), testing_support::TitleshowProgram());
    testing_support::ChildProcess child({args, {}, {}});
    const auto code = child.Exit(std::chrono::minutes(5));
    if (!code || *code != expectedCode) return -1;
    return child.PeakKilobytes();
}

// A key held for a day costs what a key held for a second does: its repeats are made as the
// run reaches them, never queued ahead. A hold past a day is refused.
TEST(HeldKeys, GivenAKeyHeldForADayThenTheRunsMemoryIsFlatAndALongerHoldIsRefused) {
    const std::vector<std::string> common = {"--headless", "--clock", "12:00:00.00", "--seconds",
                                             "3"};
    auto brief = common, day = common, longer = common;
    brief.insert(brief.end(), {"--keys", "a@1~1"});
    day.insert(day.end(), {"--keys", "a@1~86400"});
    longer.insert(longer.end(), {"--keys", "esc@1~1e9"});
    const long briefKb = PeakKilobytes(brief, 0);
    const long dayKb = PeakKilobytes(day, 0);
    ASSERT_GT(briefKb, 0);
    ASSERT_GT(dayKb, 0);
    EXPECT_LT(dayKb, 64 * 1024);
    EXPECT_LT(dayKb - briefKb, 4 * 1024) << "a day's hold took " << dayKb - briefKb << " KB more";
    EXPECT_GT(PeakKilobytes(longer, 2), 0) << "a hold of 1e9 s was not refused";
}

}  // namespace
}  // namespace ts
