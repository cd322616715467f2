// What a refused, failed or odd run does to the user's files, through the titleshow program
// and a shell, as a user would type it: every output whole or absent, outputs distinct and never
// the show's bank, pipes and devices written once without a hang, closed standard streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include "tests/support/fake_ffmpeg.h"
#include "tests/support/file_bytes.h"
#include "tests/support/little_endian.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/slowdown.h"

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

// `opened PID`: waits until the reader started as PID waits in its open of a FIFO for a writer
// (wait_for_partner in the kernel), so that a run finds its FIFO read. After 1,000 looks it fails
// the command, saying where the reader waits instead.
const std::string kOpened =
    "opened() { i=0; while [ \"$(cat /proc/$1/wchan 2>/dev/null)\" != wait_for_partner ]; do "
    "kill -0 $1 2>/dev/null || return 0; i=$((i+1)); if [ $i -ge 1000 ]; then echo \"the "
    "reader never waited in its open: it waits in $(cat /proc/$1/wchan 2>/dev/null)\" >&2; "
    "kill $1; exit 124; fi; sleep 0.01; done; }\n";

// ---- Refused before the show starts ---------------------------------------------------------

struct RefusedCase {
    const char* name;
    const char* command;       // run in a folder holding old.vgm, old.dro, old.png, old.wav,
                               // d/standard.bnk and a folder adir
    const char* mentions;      // a part of the one line that says why
    bool needsFfmpeg = false;  // refused only once ffmpeg is found
};

class RefusedRun : public Outputs, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRun, GivenTheCommandThenItExitsWith2AndEveryFileInTheFolderIsAsItWas) {
    if (GetParam().needsFfmpeg && std::system("command -v ffmpeg >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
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
        // A good WAV beside a bad VGM: nothing is written, not even the WAV's header.
        RefusedCase{"AGoodWavBesideAVgmInAMissingFolder",
                    "T $H --keys esc@1 --wav good.wav --vgm missing/out.vgm", "missing/out.vgm"},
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
                    "/proc/version"},
        // Both kinds of link are followed: one to no file yet names the file it would make.
        RefusedCase{"AFileAndADanglingLinkToIt",
                    "ln -s new.wav dl.wav && T $H --keys esc@3 --wav dl.wav --vgm new.wav; "
                    "s=$?; rm dl.wav; exit $s",
                    "are one file"},
        RefusedCase{"AWavOnAClosedStdout", "T $H --keys esc@2 --wav /dev/stdout 1>&-",
                    "standard output is closed"},
        RefusedCase{"AVgmOnADescriptorNotOpen", "T $H --keys esc@2 --vgm /dev/fd/7 7>&-",
                    "descriptor 7 is closed"},
        RefusedCase{"AWavOnTheTerminalWithNoTerminal",
                    "setsid \"$P\" $H --keys esc@1 --wav /dev/tty </dev/null", "no terminal"},
        RefusedCase{"KeysWithATrailingComma", "T $H --keys esc@10, --vgm old.vgm", "empty item"},
        // Standard error carries the program's messages: an output there would have them inside.
        RefusedCase{"AVgmOnStderr",
                    "T $H --keys esc@1 --vgm /dev/stderr 2>>../e.vgm; s=$?; cat ../e.vgm >&2; "
                    "exit $s",
                    "standard error"},
        RefusedCase{"AWavOnStdoutThatIsStderr", "T $H --keys esc@1 --wav /dev/stdout >&2",
                    "standard error"},
        RefusedCase{"ANameEndingInASlash", "T $H --keys esc@1 --vgm x.vgm/", "ends in /"},
        RefusedCase{"TooFewDescriptorsForFfmpeg",
                    "ulimit -n 10; T $H --keys esc@1 --video old.mkv --vgm old.vgm",
                    "too few file descriptors", true}),
    [](const auto& p) { return std::string(p.param.name); });

// The signals' watch takes its descriptors first: the outputs find none left, and the run is
// refused rather than started deaf to signals.
TEST_F(Outputs, GivenTooFewDescriptorsForTheOutputsThenTheRunIsRefusedAndLeavesNothing) {
    if (testing_support::kSlowdown > 1)
        GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own, which this limit "
                        "leaves none of";
    Put("old.vgm", "an old VGM");
    const auto before = Listing();
    const ShellRun r = Shell("ulimit -n 7; T $H --seconds 86400 --wav /dev/null --vgm old.vgm");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("Too many open files"), std::string::npos) << r.err;
    EXPECT_EQ(Listing(), before);
}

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
    const ShellRun r =
        Shell(kOpened +
              "mkfifo f && { cat f > read.vgm & c=$!; }\n"
              "opened $c\n"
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

TEST_F(Outputs, GivenStdoutClosedThenHelpVersionAndDumpAreUsageErrorsSayingSo) {
    for (const char* command : {"T --help", "T --version", "T dump bank", "T dump --help"}) {
        const ShellRun r = Shell(std::string(command) + " 1>&-");
        EXPECT_EQ(r.code, 2) << command;
        EXPECT_EQ(Lines(r.err), 1u) << command << ": " << r.err;
        EXPECT_NE(r.err.find("standard output is closed"), std::string::npos)
            << command << ": " << r.err;
    }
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

using testing_support::U32;

// For a run started in the background as $p: `listening PID` waits until the process takes
// SIGTERM as an event (it is blocked for its signal watch; a script's background run has SIGINT
// ignored, and keeps it so), and a watchdog $w ends it after 20 s.
const std::string kStopLater =
    "listening() { while :; do b=$(awk '/^SigBlk/ {print $2}' /proc/$1/status 2>/dev/null); "
    "[ -n \"$b\" ] && [ $((0x$b & 0x4000)) -ne 0 ] && return; kill -0 $1 2>/dev/null || "
    "return; sleep 0.01; done; }\n"
    // The watchdog's own sleep ends with it: left behind, it would hold the test's output open
    // for 20 s and then kill whatever process has the run's number by then.
    "( sleep 20 & s=$!; trap 'kill $s; exit 0' TERM; wait $s; kill -KILL $p 2>/dev/null ) "
    ">/dev/null 2>&1 & w=$!\n"
    // `held PID`: waits until the process's main thread waits for room in a stream, polling
    // (do_poll, do_sys_poll or poll_schedule_timeout in the kernel) three times in a row. A
    // kernel that names that wait otherwise fails the command after 1,000 looks, saying what it
    // names, rather than leaving it to the watchdog.
    "held() { n=0; i=0; while [ $n -lt 3 ]; do case $(cat /proc/$1/wchan 2>/dev/null) in "
    "*poll*) n=$((n+1));; *) n=0;; esac; kill -0 $1 2>/dev/null || return; i=$((i+1)); "
    "if [ $i -ge 1000 ]; then echo \"never seen waiting in poll: it waits in "
    "$(cat /proc/$1/wchan 2>/dev/null)\" >&2; kill -KILL $1; exit 124; fi; sleep 0.01; done; }\n"
    // `grown PID BYTES`: waits until a file the process has open in the work folder holds BYTES
    // (its temporary files may have no name to look for). A look that finds no such file yet
    // counts as none grown, and 6,000 looks without it fail the command rather than the watchdog.
    "grown() { i=0; d=$(pwd -P); while :; do s=$(for f in /proc/$1/fd/*; do case $(readlink "
    "\"$f\") in "
    "\"$d\"/*) stat -L -c %s \"$f\" 2>/dev/null;; esac; done | sort -n | tail -n 1); "
    "[ \"${s:-0}\" -ge $2 ] && return; kill -0 $1 2>/dev/null || return; i=$((i+1)); "
    "if [ $i -ge 6000 ]; then echo \"never held $2 bytes\" >&2; kill -KILL $1; exit 124; fi; "
    "sleep 0.01; done; }\n";

// An hour's run stopped by SIGTERM keeps what it made: a WAV whose header counts its samples and
// a VGM whose header gives its length and loops nowhere past its end, both as players read them.
TEST_F(Outputs, GivenAnHoursRunWhenSigtermComesThenEveryCaptureIsAValidFileOfWhatWasMade) {
    Put("old.png", "an old PNG");
    const ShellRun r =
        Shell("\"$P\" $H --seconds 3600 --wav k.wav --vgm k.vgm --png-at 3000:old.png & p=$!\n" +
              kStopLater +
              // Under way: its WAV holds a second of sound, however slow the machine is today.
              "listening $p; grown $p 192044\n"
              "kill -TERM $p; wait $p; s=$?; kill $w; exit $s");
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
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

// ---- Named descriptors ---------------------------------------------------------------------

struct DescriptorCase {
    const char* name;
    const char* command;  // writes the run's VGM through a descriptor into keep.log
};

class DescriptorOutput : public Outputs, public ::testing::WithParamInterface<DescriptorCase> {};

// A redirect is the shell's: the file it opened is written as it is, from where it stands, and
// never replaced by another.
TEST_P(DescriptorOutput, GivenARedirectThenTheVgmLandsInTheFileTheShellOpenedAfterWhatWasThere) {
    const ShellRun file = Shell("T $H --keys esc@1 --vgm file.vgm");
    ASSERT_EQ(file.code, 0) << file.err;
    Put("keep.log", "keep\n");
    struct stat st {};
    ASSERT_EQ(::stat((Work() / "keep.log").c_str(), &st), 0);
    const ino_t inode = st.st_ino;
    const ShellRun r = Shell(GetParam().command);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(testing_support::ReadFile(Work() / "keep.log"),
              "keep\n" + testing_support::ReadFile(Work() / "file.vgm"));
    ASSERT_EQ(::stat((Work() / "keep.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode) << "the file was replaced, not written";
    EXPECT_EQ(Listing().size(), 2u) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(
    Redirects, DescriptorOutput,
    ::testing::Values(
        DescriptorCase{"StdoutAppended", "T $H --keys esc@1 --vgm /dev/stdout >> keep.log"},
        DescriptorCase{"AnotherDescriptorAppended",
                       "T $H --keys esc@1 --vgm /dev/fd/3 3>> keep.log"},
        DescriptorCase{"ProcSelfAppended", "T $H --keys esc@1 --vgm /proc/self/fd/4 4>> keep.log"},
        DescriptorCase{"ThreadSelfAppended",
                       "T $H --keys esc@1 --vgm /proc/thread-self/fd/1 >> keep.log"},
        DescriptorCase{"ThroughALinkToTheDescriptorsFolder",
                       "ln -s /proc/self/fd myfd; T $H --keys esc@1 --vgm myfd/1 >> keep.log; "
                       "s=$?; rm myfd; exit $s"},
        // Another process's descriptor: the shell's own, opened to append.
        DescriptorCase{"TheShellsDescriptorAppended",
                       "exec 5>> keep.log; T $H --keys esc@1 --vgm /proc/$$/fd/5"},
        DescriptorCase{"ThreadSelfOnAPipe",
                       "T $H --keys esc@1 --vgm /proc/thread-self/fd/1 | cat >> keep.log"},
        // Opened to write over (1<>): written from where the shell left it, the head filled in.
        DescriptorCase{
            "AfterWhatWasRead",
            "{ dd bs=5 count=1 of=/dev/null 2>/dev/null; T $H --keys esc@1 --vgm /dev/stdin; } "
            "0<> keep.log"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- All or none ---------------------------------------------------------------------------

struct FailedCase {
    const char* name;
    const char* command;  // in a folder holding mine.wav, mine.vgm and a shared folder s
    int code;
    const char* mentions;  // a part of the message that says why
};

class FailedRun : public Outputs, public ::testing::WithParamInterface<FailedCase> {};

// A file that cannot be put in place at the very end keeps every other from replacing its old
// one: those already in place are put back, and nothing is left beside them.
TEST_P(FailedRun, GivenALateFailureThenEveryFileIsAsItWasAndNothingIsLeft) {
    Put("mine.wav", "old wav\n");
    Put("mine.vgm", "old vgm\n");
    fs::create_directory(Work() / "s");
    fs::permissions(Work() / "s", fs::perms(01777));
    std::ofstream(Work() / "s/shared.png") << "shared\n";
    fs::permissions(Work() / "s/shared.png", fs::perms(0666));
    // The folder's files are given to another user, as only root may.
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to give files to another user";
    const std::string nobody = testing_support::RunShell("id -u nobody 2>/dev/null").output;
    if (nobody.empty() || std::system("command -v setpriv >/dev/null") != 0)
        GTEST_SKIP() << "no user nobody, or no setpriv";
    // The unprivileged user owns the files of its own, as it made them.
    ASSERT_EQ(std::system(("chown nobody '" + (Work() / "mine.wav").string() + "' '" +
                           (Work() / "mine.vgm").string() + "' && chmod o+rwx '" + Work().string() +
                           "' '" + scratch_.Path().string() + "'")
                              .c_str()),
              0);
    const auto before = Listing();
    const auto shared = testing_support::ReadFile(Work() / "s/shared.png");

    const std::string command = GetParam().command;
    const ShellRun r = Shell(
        "NB() { setpriv --reuid=65534 --regid=65534 --clear-groups \"$@\"; }\n" +
        (command.find("listening") != std::string::npos ? kStopLater : std::string()) + command);
    EXPECT_EQ(r.code, GetParam().code) << r.err;
    EXPECT_NE(r.err.find(GetParam().mentions), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(".part"), std::string::npos) << r.err;
    auto after = Listing();
    after.erase("b.vgm");
    EXPECT_EQ(after, before) << "a file was replaced, or left beside them";
    EXPECT_EQ(testing_support::ReadFile(Work() / "s/shared.png"), shared);
    for (const auto& entry : fs::directory_iterator(Work() / "s"))
        EXPECT_EQ(entry.path().filename(), "shared.png") << "left in the shared folder";
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FailedRun,
    ::testing::Values(
        // Another user's file in a sticky folder cannot be replaced, though it may be written.
        FailedCase{"AnotherUsersFileInAStickyFolder",
                   "NB \"$P\" $H --seconds 2 --wav mine.wav --png-at 1:s/shared.png "
                   "--vgm mine.vgm",
                   1, "cannot write s/shared.png"},
        // An output's name made a folder while the run goes, after the WAV's turn.
        FailedCase{"AnOutputThatBecomesAFolder",
                   "touch b.vgm; \"$P\" $H --seconds 3600 --wav mine.wav --vgm b.vgm & p=$!\n"
                   "listening $p; sleep 0.2; rm b.vgm; mkdir b.vgm; kill -TERM $p; wait $p; s=$?; "
                   "kill $w; exit $s",
                   128 + SIGTERM, "cannot write b.vgm: Is a directory"}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- Durable --------------------------------------------------------------------------------

// Each file reaches the disk before it takes its name, and the name reaches it after: a crash
// leaves the old file or the new one whole, never a name on a file still in the cache. Seen in
// the system calls the run makes.
TEST_F(Outputs, GivenARunThenEachFileIsFlushedBeforeItsRenameAndItsFolderAfter) {
    if (std::system("strace -qq -o /dev/null true 2>/dev/null") != 0)
        GTEST_SKIP() << "strace is not installed, or may not trace here";
    Put("old.wav", "an old WAV");
    const ShellRun r = Shell(
        // The leak checker of the sanitizer build does not run under a tracer.
        "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=fsync,rename,renameat,renameat2 "
        "-o ../trace.txt \"$P\" $H "
        "--keys esc@1 --wav old.wav --vgm new.vgm");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string trace = testing_support::ReadFile(scratch_.Path() / "trace.txt");
    for (const std::string name : {"old.wav", "new.vgm"}) {
        // renameat2(FOLDER, ".NAME.PID-0.part", FOLDER, "NAME", ...)
        const auto rename = trace.find("\"" + name + "\", RENAME_");
        ASSERT_NE(rename, std::string::npos) << name << " was not renamed into place:\n" << trace;
        const auto call = trace.rfind("renameat2(", rename);
        const std::string folder = trace.substr(call + 10, trace.find(',', call) - call - 10);
        const auto fileFlush = trace.rfind("fsync(", call);
        ASSERT_NE(fileFlush, std::string::npos) << name << ": no flush before:\n" << trace;
        EXPECT_NE(trace.substr(fileFlush, 7 + folder.size()), "fsync(" + folder + ")")
            << name << ": only the folder was flushed before the rename:\n"
            << trace;
        EXPECT_NE(trace.find("fsync(" + folder + ")", rename), std::string::npos)
            << name << ": the folder was not flushed after the rename:\n"
            << trace;
    }
}

// ---- Folders held --------------------------------------------------------------------------

// The folder of each output is the one it was when the run started, whatever becomes of its
// name: moved, or a link to it turned to another folder.
TEST_F(Outputs, GivenTheOutputsFolderMovedOrItsLinkTurnedThenTheFilesLandInTheFolderItWas) {
    const ShellRun r = Shell(
        "mkdir d x y && ln -s x l\n"
        "\"$P\" $H --seconds 3600 --wav d/a.wav --png-at 0:d/a.png --vgm l/a.vgm & p=$!\n" +
        kStopLater +
        "listening $p; while ! ls -l /proc/$p/fd | grep -q /d/; do sleep 0.01; done\n"
        "mv d d2; ln -sfn y l; kill -TERM $p; wait $p; s=$?; kill $w; exit $s");
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
    std::vector<std::string> d2, x, y;
    for (const auto& e : fs::directory_iterator(Work() / "d2")) d2.push_back(e.path().filename());
    for (const auto& e : fs::directory_iterator(Work() / "x")) x.push_back(e.path().filename());
    for (const auto& e : fs::directory_iterator(Work() / "y")) y.push_back(e.path().filename());
    std::sort(d2.begin(), d2.end());
    EXPECT_EQ(d2, (std::vector<std::string>{"a.png", "a.wav"}));
    EXPECT_EQ(x, (std::vector<std::string>{"a.vgm"}));
    EXPECT_TRUE(y.empty());
    EXPECT_EQ(testing_support::ReadFile(Work() / "d2/a.wav").substr(0, 4), "RIFF");
}

// Names as long as the system takes (4,095 bytes): the temporary file beside each fits too.
TEST_F(Outputs, GivenPathsOf4090To4095BytesThenEachIsWritten) {
    // Folders of 250 bytes down to a path of 4,060.
    fs::path folder = Work();
    while (folder.string().size() + 251 < 4060) folder /= std::string(250, 'f');
    folder /= std::string(4060 - folder.string().size() - 1, 'g');
    fs::create_directories(folder);
    std::string command;
    for (size_t length = 4090; length <= 4095; ++length) {
        const size_t name = length - folder.string().size() - 1;
        const fs::path file = folder / (std::string(name - 4, 'n') + ".vgm");
        ASSERT_EQ(file.string().size(), length);
        command += "T $H --keys esc@1 --vgm '" + file.string() + "' || exit $?\n";
    }
    const ShellRun r = Shell(command);
    EXPECT_EQ(r.code, 0) << r.err.substr(0, 500);
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_EQ(e.path().extension(), ".vgm") << e.path().filename().string().substr(0, 20);
        ++files;
    }
    EXPECT_EQ(files, 6u);
}

// ---- Streams that stall or go away ---------------------------------------------------------

using testing_support::kSlowdown;

// How long a stream whose reader takes nothing at all holds a run that is being ended, and how
// much sooner than that after the signal it may be given up: the stream is looked at every 25 ms,
// and the look under way when the signal comes counts toward the second.
constexpr int kStallGiveUpMs = 1000;
constexpr int kStallLookMs = 25;

struct StalledCase {
    const char* name;
    const char* start;  // starts the run with the stalled stream, old.vgm and old.png
    const char* stall;  // then stalls its reader, if the start has not
    const char* given;  // the output given up
    bool window;        // the window's run, which a free run ends with its fade and exit 0
};

class StalledRun : public Outputs, public ::testing::WithParamInterface<StalledCase> {};

// A signal is heard whatever the reader of a stream does: the stream is given up with a message
// once its reader has taken nothing for a second, every other capture is finished, and the exit
// code says the run was interrupted. Timed from the signal, beside the same run whose stream is
// a plain file.
TEST_P(StalledRun, GivenAReaderThatTakesNothingWhenSigtermComesThenTheRunEndsAtOnce) {
    const StalledCase& c = GetParam();
    const auto run = [&](const std::string& start, const std::string& stall) {
        Put("old.vgm", "an old VGM");
        Put("old.png", "an old PNG");
        Put("old.mkv", "an old video");
        return Shell("mkfifo f && exec 3<>f\n" + start + " & p=$!\n" + kStopLater +
                     "listening $p; sleep 0.5\n" + stall +
                     "\nt=$(date +%s%N); kill -TERM $p; wait $p; s=$?\n"
                     "echo \"signal-to-exit $(( ($(date +%s%N) - t) / 1000000 )) ms\" >&2\n"
                     "kill $w; exec 3>&-; rm f; exit $s");
    };
    const auto after = [](const ShellRun& r) {
        const auto at = r.err.find("signal-to-exit ");
        return at == std::string::npos ? 1'000'000 : std::stoi(r.err.substr(at + 15));
    };
    if (std::string(c.start).find("--video") != std::string::npos &&
        std::system("command -v ffmpeg >/dev/null") != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    std::string plain = c.start;
    for (const std::string from : {" f ", " /dev/stdout >f "}) {
        const auto at = plain.find(from);
        if (at != std::string::npos) plain.replace(at, from.size(), " plain.out ");
    }
    const ShellRun free = run(plain, "");
    ASSERT_EQ(free.code, c.window ? 0 : 128 + SIGTERM) << free.err;
    fs::remove(Work() / "plain.out");
    if (std::string(c.start).find("--video") != std::string::npos) {
        // An ffmpeg that keeps up finishes the interrupted run's video.
        EXPECT_EQ(testing_support::ReadFile(Work() / "v.mkv").substr(0, 4), "\x1A\x45\xDF\xA3")
            << free.err;
        fs::remove(Work() / "v.mkv");
    }

    const ShellRun r = run(c.start, std::string(c.stall) + "\nheld $p");
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
    EXPECT_NE(r.err.find(std::string("stopped writing ") + c.given), std::string::npos) << r.err;
    if (!c.window) {
        EXPECT_NE(r.err.find("interrupted at "), std::string::npos) << r.err;
    }
    // A stream that takes nothing at all is given up a second after the signal: never before
    // (a slow reader would lose its end), and not long after (the guard is against a hang, so
    // a loaded build machine has a second's headroom). An ffmpeg that is stopped is seen to be,
    // and given up at once.
    if (std::string(c.start).find("--video") == std::string::npos) {
        EXPECT_GE(after(r), kStallGiveUpMs - kStallLookMs) << "given up early: " << r.err;
    }
    EXPECT_LT(after(r) - after(free), kStallGiveUpMs + 1000 * kSlowdown)
        << "stalled: " << r.err << "\nfree: " << free.err;
    // The other captures are finished files; nothing half made is left.
    EXPECT_EQ(testing_support::ReadFile(Work() / "old.vgm").substr(0, 4), "Vgm ");
    EXPECT_EQ(testing_support::ReadFile(Work() / "old.png").substr(1, 3), "PNG");
    EXPECT_EQ(testing_support::ReadFile(Work() / "old.mkv"), "an old video");
    for (const auto& [name, bytes] : Listing())
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, StalledRun,
    ::testing::Values(
        StalledCase{"AFifoNobodyReads",
                    "\"$P\" $H --seconds 3600 --wav f --vgm old.vgm --png-at 1:old.png", "", "f",
                    false},
        StalledCase{"StdoutOnAFifoNobodyReads",
                    "\"$P\" $H --seconds 3600 --wav /dev/stdout >f --vgm old.vgm "
                    "--png-at 1:old.png",
                    "", "/dev/stdout", false},
        StalledCase{"AStoppedFfmpeg",
                    "\"$P\" $H --seconds 3600 --video v.mkv --vgm old.vgm --png-at 1:old.png",
                    "kill -STOP $(pgrep -P $p ffmpeg)", "v.mkv", false},
        StalledCase{"TheWindowOnAFifoNobodyReads",
                    "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \"$P\" --clock 12:00:00.00 "
                    "--seconds 3600 --wav f --vgm old.vgm --png-at 1:old.png",
                    "", "f", true}),
    [](const auto& p) { return std::string(p.param.name); });

// A reader that goes away ends the run at once, with the others finished.
TEST_F(Outputs, GivenAReaderThatGoesAwayThenTheRunEndsAtOnceSayingSo) {
    Put("old.vgm", "an old VGM");
    const ShellRun brief = Shell("T $H --seconds 1 --wav brief.wav");
    ASSERT_EQ(brief.code, 0) << brief.err;
    const ShellRun r = Shell(
        "{ T $H --seconds 3600 --wav /dev/stdout --vgm old.vgm; echo $? > code; } | "
        "head -c 100 > /dev/null; exit $(cat code)");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("cannot write /dev/stdout: nothing reads from it any more"),
              std::string::npos)
        << r.err;
    EXPECT_LT(r.seconds, brief.seconds + 1) << "an hour's run went on after its reader went";
    EXPECT_EQ(testing_support::ReadFile(Work() / "old.vgm").substr(0, 4), "Vgm ");
}

// ---- Signals ignored from the start --------------------------------------------------------

// nohup and a shell's trap '' keep a signal ignored for the program; the others still count.
TEST_F(Outputs, GivenASignalIgnoredWhenTheRunStartedThenItStaysIgnored) {
    for (const auto& [start, signal] : std::vector<std::pair<std::string, std::string>>{
             {"nohup \"$P\" $H --seconds 3600 --wav n.wav >/dev/null 2>&1", "HUP"},
             {"( trap '' INT; exec \"$P\" $H --seconds 3600 --wav n.wav )", "INT"}}) {
        const ShellRun r =
            Shell(start + " & p=$!\n" + kStopLater + "listening $p; kill -" + signal +
                  " $p; sleep 0.3; kill -0 $p || exit 9\n"
                  "kill -TERM $p; wait $p; s=$?; kill $w; exit $s");
        EXPECT_EQ(r.code, 128 + SIGTERM) << signal << ": " << r.err;
        EXPECT_EQ(testing_support::ReadFile(Work() / "n.wav").substr(0, 4), "RIFF") << signal;
    }
}

// ---- Small ones ----------------------------------------------------------------------------

// dump roll opens its output once: a FIFO's reader gets the one picture.
TEST_F(Outputs, GivenDumpRollToAFifoThenItsReaderGetsThePicture) {
    const ShellRun r = Shell(kOpened +
                             "T dump roll file.png 2>/dev/null || exit 9\n"
                             "mkfifo r.png && { cat r.png > got.png & c=$!; }\n"
                             "opened $c\n"
                             "T dump roll r.png; s=$?; wait; rm r.png; exit $s");
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_GT(fs::file_size(Work() / "file.png"), 100u);
    EXPECT_TRUE(testing_support::ReadFile(Work() / "got.png") ==
                testing_support::ReadFile(Work() / "file.png"));
}

TEST_F(Outputs, GivenADanglingLinkAsAnOutputThenTheFileItNamesIsWrittenAndTheLinkStays) {
    const ShellRun r = Shell("ln -s made.vgm dl.vgm && T $H --keys esc@1 --vgm dl.vgm");
    ASSERT_EQ(r.code, 0) << r.err;
    const auto after = Listing();
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(after.at("dl.vgm"), "link to made.vgm");
    EXPECT_EQ(after.at("made.vgm").substr(0, 4), "Vgm ");
}

// An ffmpeg that says it succeeded and wrote nothing, or quit at once, made no video: the old
// one stays.
TEST_F(Outputs, GivenAnFfmpegThatExitsZeroWithoutAVideoThenTheRunFailsAndTheOldVideoStays) {
    for (const auto& [script, mentions] : std::vector<std::pair<std::string, std::string>>{
             {"cat <&3 >/dev/null & cat <&4 >/dev/null; wait; exit 0", "it wrote nothing"},
             {"exit 0", "ended before it had taken the whole run"}}) {
        Put("old.mkv", "an old video");
        testing_support::WriteFakeFfmpeg(Work() / "bin", script);
        const ShellRun r =
            Shell("export PATH=\"$PWD/bin:$PATH\"; T $H --keys esc@1 --video old.mkv");
        EXPECT_EQ(r.code, 1) << script;
        EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
        EXPECT_EQ(Lines(r.err), 1u) << r.err;
        const auto after = Listing();
        EXPECT_EQ(after.at("old.mkv"), "an old video");
        EXPECT_EQ(after.size(), 2u) << "a temporary file was left";
    }
}

// ---- Every signal heard ----------------------------------------------------------------------

// Each signal that ends a run by default (the ones a user, a script or a service manager sends)
// ends it with every file finished, as SIGTERM does. Sent from here, not from a script, whose
// background runs start with SIGINT and SIGQUIT ignored.
TEST_F(Outputs, GivenEachSignalThatEndsARunThenTheRunEndsWithItsFilesFinished) {
    for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
             {"QUIT", SIGQUIT}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"ALRM", SIGALRM}}) {
        testing_support::ChildProcess child(
            {{testing_support::TitleshowProgram(), "--headless", "--clock", "12:00:00.00",
              "--seconds", "3600", "--wav", "k.wav", "--vgm", "k.vgm"},
             {},
             Work()});
        const auto start = std::chrono::steady_clock::now();
        while (!BlocksSigterm(child.Pid()) &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        child.Signal(number);
        const auto code = child.Exit(std::chrono::seconds(10));
        ASSERT_TRUE(code.has_value()) << name << ": the run went on";
        EXPECT_EQ(*code, 128 + number) << name << ": " << child.Err();
        EXPECT_NE(child.Err().find("interrupted at "), std::string::npos) << name << child.Err();
        const auto files = Listing();
        EXPECT_EQ(files.size(), 2u) << name << ": a temporary file was left";
        ASSERT_TRUE(files.count("k.wav") && files.count("k.vgm")) << name;
        EXPECT_EQ(U32(files.at("k.wav"), 40), files.at("k.wav").size() - 44) << name;
        EXPECT_EQ(files.at("k.vgm").substr(0, 4), "Vgm ") << name;
        fs::remove(Work() / "k.wav");
        fs::remove(Work() / "k.vgm");
    }
}

// A terminal nobody reads (a stalled ssh, tmux or screen client) takes less than poll says it
// has room for: the run must never sit in a write there, in the window or headless. A signal
// gives the terminal up a second later, and the other files are finished.
struct TerminalCase {
    const char* name;
    std::vector<std::string> args;  // after the program; the VGM goes to v.vgm
    std::vector<std::string> env;
};

class StalledTerminal : public Outputs, public ::testing::WithParamInterface<TerminalCase> {};

TEST_P(StalledTerminal, GivenStdoutOnATerminalNobodyReadsWhenSigtermComesThenTheRunEnds) {
    const TerminalCase& c = GetParam();
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) GTEST_SKIP() << "no pseudo-terminals here (/dev/ptmx)";
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ::close(master);
        GTEST_SKIP() << "no pseudo-terminal can be set up here";
    }
    const std::string slave = ::ptsname(master);
    std::vector<std::string> args = {testing_support::TitleshowProgram()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string work = Work().string();
    const std::string err = (scratch_.Path() / "stderr.txt").string();
    std::vector<std::string> env = c.env;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Its standard output is the terminal; it is not its controlling terminal.
        const int out = ::open(slave.c_str(), O_WRONLY | O_NOCTTY);
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || errFd < 0 || in < 0 || ::chdir(work.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(errFd, 2);
        for (auto& e : env) ::putenv(e.data());
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    const auto start = std::chrono::steady_clock::now();
    while (!BlocksSigterm(pid) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Long enough for the terminal to fill and the run to be held by it.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto signalled = std::chrono::steady_clock::now();
    ::kill(pid, SIGTERM);
    int status = 0;
    bool ended = false;
    while (std::chrono::steady_clock::now() - signalled < std::chrono::seconds(10)) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double afterSignal =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::close(master);
    const std::string stderrText = testing_support::ReadFile(err);
    if (stderrText.find("cannot open a window") != std::string::npos) GTEST_SKIP() << stderrText;
    ASSERT_TRUE(ended) << "the run went on 10 s after SIGTERM: " << stderrText;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << stderrText;
    EXPECT_GE(afterSignal, (kStallGiveUpMs - kStallLookMs) / 1000.0)
        << "given up early: " << stderrText;
    EXPECT_LT(afterSignal, (kStallGiveUpMs + 1500 * kSlowdown) / 1000.0) << stderrText;
    EXPECT_NE(stderrText.find("stopped writing /dev/stdout"), std::string::npos) << stderrText;
    const auto files = Listing();
    EXPECT_EQ(files.size(), 1u) << "a temporary file was left";
    ASSERT_TRUE(files.count("v.vgm")) << stderrText;
    EXPECT_EQ(files.at("v.vgm").substr(0, 4), "Vgm ");
}

INSTANTIATE_TEST_SUITE_P(
    FrontEnds, StalledTerminal,
    ::testing::Values(TerminalCase{"Headless",
                                   {"--headless", "--clock", "12:00:00.00", "--keys", "esc@20",
                                    "--wav", "/dev/stdout", "--vgm", "v.vgm"},
                                   {}},
                      TerminalCase{"TheWindow",
                                   {"--clock", "12:00:00.00", "--seconds", "3600", "--wav",
                                    "/dev/stdout", "--vgm", "v.vgm"},
                                   {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}}),
    [](const auto& p) { return std::string(p.param.name); });

// At the user's limit of processes no thread can be started to hear signals: the run is refused
// with a message, and leaves nothing. Run as an ordinary user, whose limit counts (root's does
// not): the unprivileged user when the test runs as root.
TEST_F(Outputs, GivenTheLimitOfProcessesReachedThenTheRunIsRefusedAndLeavesNothing) {
    std::string as;
    if (::geteuid() == 0) {
        if (std::system("id -u nobody >/dev/null 2>&1 && command -v setpriv >/dev/null") != 0)
            GTEST_SKIP() << "as root, with no user nobody or no setpriv to run as an ordinary user";
        as = "env HOME=\"$PWD\" setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        fs::permissions(Work(), fs::perms::all);
        fs::permissions(scratch_.Path(), fs::perms::all);
    }
    if (std::system("command -v prlimit >/dev/null") != 0) GTEST_SKIP() << "no prlimit";
    // The leak checker of the sanitizer build needs a thread of its own at the end.
    const ShellRun r =
        Shell("ASAN_OPTIONS=detect_leaks=0 timeout -s KILL 30 prlimit --nproc=1 -- " + as +
              "\"$P\" $H --seconds 86400 --wav w.wav --vgm v.vgm");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_NE(r.err.find("ulimit -u"), std::string::npos) << r.err;
    EXPECT_TRUE(Listing().empty()) << "a file or a temporary was left";
}

// A user-dirs.dirs that is a FIFO holds no run up: a headless run never reads it, and a window
// run reads it only for its first screenshot, and then without waiting.
TEST_F(Outputs, GivenUserDirsAsAFifoThenRunsStartAndEndAsUsual) {
    const ShellRun r = Shell(
        "mkdir -p home/.config && mkfifo home/.config/user-dirs.dirs\n"
        "export HOME=\"$PWD/home\" XDG_CONFIG_HOME=\n"
        "T $H --keys esc@1 --vgm h.vgm || exit 3\n"
        "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy T --clock 12:00:00.00 --keys esc@1 "
        "--vgm w.vgm",
        20);
    if (r.err.find("cannot open a window") != std::string::npos) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(testing_support::ReadFile(Work() / "h.vgm").substr(0, 4), "Vgm ");
    EXPECT_EQ(testing_support::ReadFile(Work() / "w.vgm").substr(0, 4), "Vgm ");
}

// A file past the user's size limit (ulimit -f) fails its write with "File too large" and ends
// the run at once, as any failed write does: all or none, so no file replaces its old one.
TEST_F(Outputs, GivenAWritePastTheSizeLimitThenTheRunEndsAtOnceAndNoFileIsReplaced) {
    Put("old.vgm", "an old VGM");
    const ShellRun longer = Shell("T $H --seconds 100 --wav /dev/null");
    ASSERT_EQ(longer.code, 0) << longer.err;
    const auto before = Listing();
    const ShellRun r = Shell("ulimit -f 1000; T $H --seconds 1500 --wav w.wav --vgm old.vgm");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write w.wav: File too large"), std::string::npos) << r.err;
    EXPECT_EQ(Listing(), before) << "a file was replaced or a temporary left";
    // 1,500 virtual seconds run to their end would take fifteen times the 100 s run.
    EXPECT_LT(r.seconds, longer.seconds) << "the run went on after its WAV failed";
}

// A dump whose output waits for its reader ends at once on a signal, as the program does by
// default: the dump has nothing to finish.
TEST_F(Outputs, GivenADumpWaitingOnItsReaderWhenSigtermComesThenItEndsAtOnce) {
    for (const auto& [subject, file] :
         std::vector<std::pair<std::string, std::string>>{{"song", "f.vgm"}, {"roll", "f.png"}}) {
        // The FIFO's buffer filled beforehand by the test, which never reads it.
        const ShellRun r =
            Shell("mkfifo " + file + " && exec 3<>" + file +
                  " && head -c 65000 /dev/zero >&3\n\"$P\" dump " + subject + " " + file +
                  " & p=$!\n" + kStopLater +
                  "listening $p; held $p; t=$(date +%s%N); kill -TERM $p; wait $p; s=$?\n"
                  "echo \"signal-to-exit $(( ($(date +%s%N) - t) / 1000000 )) ms\" >&2\n"
                  "kill $w; exec 3>&-; rm f.*; exit $s");
        EXPECT_EQ(r.code, 128 + SIGTERM) << subject << ": " << r.err;
        const auto at = r.err.find("signal-to-exit ");
        ASSERT_NE(at, std::string::npos) << r.err;
        EXPECT_LT(std::stoi(r.err.substr(at + 15)), 200 * kSlowdown) << subject << ": " << r.err;
        EXPECT_TRUE(Listing().empty()) << subject;
    }
}

// Temporary files with no name until they are put in place leave nothing, even when the run is
// killed by a signal no program can catch.
TEST_F(Outputs, GivenARunKilledBySigkillThenNoTemporaryIsLeft) {
    const int probe = ::open(Work().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (probe < 0) GTEST_SKIP() << "this file system has no files without a name (O_TMPFILE)";
    ::close(probe);
    Put("old.vgm", "an old VGM");
    const ShellRun r =
        Shell("\"$P\" $H --seconds 3600 --wav k.wav --vgm old.vgm --png-at 0:p.png & p=$!\n" +
              kStopLater + "listening $p; grown $p 192044; kill -KILL $p; wait $p; kill $w");
    const auto files = Listing();
    EXPECT_EQ(files.size(), 1u) << "a temporary file was left";
    EXPECT_EQ(files.at("old.vgm"), "an old VGM");
}

// In a folder others write in, names a user could work out beforehand can be taken first: the
// run's temporary names are unguessable, so a hundred files named after its process number
// keep nothing from it.
TEST_F(Outputs, GivenNamesTakenInAdvanceBesideTheOutputThenTheRunWritesItsFile) {
    const ShellRun r = Shell(
        "sh -c 'for i in $(seq 0 99); do : > .v.vgm.$$-$i.part; : > .v.vgm.$$-old.part; done; "
        "exec \"$0\" --headless --clock 12:00:00.00 --keys esc@1 --vgm v.vgm' \"$P\"");
    EXPECT_EQ(r.code, 0) << r.err;
    const auto files = Listing();
    EXPECT_EQ(files.size(), 102u) << "a temporary file was left, or one taken was removed";
    EXPECT_EQ(files.at("v.vgm").substr(0, 4), "Vgm ");
}

// A stop of the whole process group (a service manager's, or a kill of the run and its ffmpeg)
// still finishes every file: ffmpeg does not die of it, and finishes the video.
TEST_F(Outputs, GivenSigtermToTheRunAndItsFfmpegThenTheVideoAndTheOtherFilesAreFinished) {
    if (std::system("command -v ffmpeg >/dev/null") != 0) GTEST_SKIP() << "ffmpeg is not installed";
    Put("keep.vgm", "an old VGM");
    const ShellRun r =
        Shell("\"$P\" $H --keys esc@60 --video cg.mkv --vgm keep.vgm & p=$!\n" + kStopLater +
              "listening $p; while ! pgrep -P $p ffmpeg >/dev/null; do sleep 0.01; "
              "done; sleep 0.5\n"
              "kill -TERM $p $(pgrep -P $p ffmpeg); wait $p; s=$?; kill $w; exit $s");
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
    const auto files = Listing();
    EXPECT_EQ(files.size(), 2u) << "a temporary file was left";
    EXPECT_EQ(files.at("cg.mkv").substr(0, 4), "\x1A\x45\xDF\xA3") << r.err;
    EXPECT_EQ(files.at("keep.vgm").substr(0, 4), "Vgm ") << r.err;
}

// The file a run replaces keeps its owner's access: its group as it was for a member of that
// group, and for root its owner too. Needs root, to make the users and the files.
struct OwnerCase {
    const char* name;
    const char* as;     // how the run is started: as root, or as another member of the group
    const char* owner;  // owner:group after the run
};

class ReplacedOwner : public Outputs, public ::testing::WithParamInterface<OwnerCase> {};

TEST_P(ReplacedOwner, GivenAFileOfAnotherOwnerWhenItIsReplacedThenItKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users";
    if (std::system("command -v setpriv >/dev/null") != 0) GTEST_SKIP() << "no setpriv";
    // A group-writable folder of group 5000, with a file of user 12345 in it.
    fs::permissions(scratch_.Path(), fs::perms::all);
    Put("v.vgm", "the owner's VGM");
    ASSERT_EQ(::chown(Work().c_str(), 0, 5000), 0);
    fs::permissions(Work(), fs::perms(0775));
    ASSERT_EQ(::chown((Work() / "v.vgm").c_str(), 12345, 5000), 0);
    fs::permissions(Work() / "v.vgm", fs::perms(0660));
    const ShellRun r = Shell(std::string(GetParam().as) +
                             " \"$P\" --headless --clock 12:00:00.00 --keys esc@1 --vgm v.vgm");
    ASSERT_EQ(r.code, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((Work() / "v.vgm").c_str(), &st), 0);
    EXPECT_EQ(std::to_string(st.st_uid) + ":" + std::to_string(st.st_gid), GetParam().owner);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(testing_support::ReadFile(Work() / "v.vgm").substr(0, 4), "Vgm ");
}

INSTANTIATE_TEST_SUITE_P(
    Users, ReplacedOwner,
    ::testing::Values(OwnerCase{"Root", "", "12345:5000"},
                      OwnerCase{"AnotherMemberOfTheGroup",
                                "HOME=\"$PWD\" setpriv --reuid=12346 --regid=12346 --groups=5000",
                                "12346:5000"}),
    [](const auto& p) { return std::string(p.param.name); });

// A reader that takes the stream slower than the run makes it, but takes it, is waited for after
// a signal: the stream ends where the run did, whole, with no message of a reader that stopped.
TEST_F(Outputs, GivenASlowReaderWhenSigtermComesThenItGetsTheWholeStream) {
    const ShellRun r = Shell(
        "mkfifo f\n"
        // 16 KB every 50 ms or so: about 1.5 times real time, far slower than a headless run.
        "{ while [ \"$(dd bs=4096 count=4 iflag=fullblock 2>/dev/null | tee -a got.wav | "
        "wc -c)\" -gt 0 ]; do sleep 0.05; done; } <f & c=$!\n"
        "\"$P\" $H --seconds 3600 --wav /dev/stdout >f & p=$!\n" +
        kStopLater +
        "listening $p; sleep 1.5; kill -TERM $p; wait $p; s=$?; wait $c; kill $w; "
        "rm f; exit $s");
    EXPECT_EQ(r.code, 128 + SIGTERM) << r.err;
    EXPECT_EQ(r.err.find("stopped writing"), std::string::npos) << r.err;
    const auto at = r.err.find("interrupted at ");
    ASSERT_NE(at, std::string::npos) << r.err;
    const double seconds = std::stod(r.err.substr(at + 15));
    const std::string wav = testing_support::ReadFile(Work() / "got.wav");
    ASSERT_GT(wav.size(), 44u);
    EXPECT_NEAR(double(wav.size() - 44) / 4 / 48'000, seconds, 0.02) << "the stream's end is lost";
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
