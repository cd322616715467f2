// The one sequence every front end runs: the machine from the options, the captures, the one
// sound mix of the run, the show with its scripted keys, the run to its end, the captures finished,
// the errors reported and the exit code. A front end (headless, the SDL window, a web page)
// brings only what is its own, a window, a sound device or a browser, through the hooks that
// the runner calls.
//
// The show runs on the caller's thread inside RunShow; the runner sees the start of each virtual
// vertical retrace (70 a second) and there hands the sound made since the last retrace to the
// captures (the WAV, the video's sound) and then calls the front end's hooks in this order:
// that sound, the picture, the input, the pace. A front end that must give
// the thread back to its host (a browser page) does so in Pace.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/captures.h"
#include "platform/pc.h"
#include "run/options.h"
#include "sound/audio_mix.h"

namespace ts {

struct Show;

// The virtual PC's settings from the command line; the DOS clock starts at the host's local time
// unless --clock fixes it.
Pc::Options MachineOptions(const Options& options);

// What the options ask the captures for.
CaptureRequest CaptureRequestOf(const Options& options);

// The notice for a bank file the show took in place of its built-in bank: which file, its
// size, that --dir chooses the folder, and when the file is not laid out as the show reads a
// bank, that it was used as it is.
std::string BankFileNotice(const std::filesystem::path& file);

// Virtual seconds after which a headless run that nothing ended stops, when --seconds is absent.
inline constexpr double kDefaultHeadlessSeconds = 300;

// How a run of the show ended: the program's own DOS exit with its code, or a stop from outside
// (PowerOff: a time limit, a closed window).
struct RunEnd {
    bool exited = false;
    int code = 0;
};
RunEnd RunUntilExit(Show& show);

// What a front end's host does to the keyboard.
struct KeyEvent {
    enum class Kind {
        kDown,       // a key goes down: its make code, then its repeats while it stays down
        kUp,         // a key comes up
        kPause,      // the Pause key, which sends its whole sequence as it goes down
        kFocusLost,  // every key still down comes up: keys let go of elsewhere must not stay down
    };
    Kind kind;
    Set1Key key{};
};

class Runner;

class FrontEnd {
  public:
    virtual ~FrontEnd() = default;

    // Whether the run mixes sound for the front end (a sound device), with or without a WAV.
    virtual bool WantsSound() const { return false; }
    // Virtual seconds after which the run stops when --seconds is absent; none: never.
    virtual std::optional<double> DefaultSeconds() const { return std::nullopt; }

    // Before the show starts, with the machine, the captures and the mix made: opens what the
    // front end shows the run on. On failure returns false with one sentence in `error`, and
    // the run ends with exit code 2.
    virtual bool Open(Runner&, std::string&) { return true; }
    // The show, made and about to start, for a front end that asks it questions.
    virtual void Watch(const Show&) {}

    // At each retrace, in this order. The sound made since the last retrace (when there is a
    // mix), interleaved by channel; it has already gone to the captures (the WAV, the video).
    virtual void FeedAudio(std::span<const int16_t>) {}
    // What the monitor shows now is the runner's Machine().Vga().MonitorPicture().
    virtual void Present(Cycles) {}
    // Host input: keys to the runner's Key, a close to AskToQuit.
    virtual void PollInput(Cycles) {}
    // Waits until the host's clock has caught up with the virtual one, or yields to the host.
    virtual void Pace(Cycles) {}

    // After the program, while the runner makes the rest of the sound (when there is a mix):
    // the sound up to the end of the run, then the release tail a piece of about 21 ms at a
    // time, or the frames the mix's delay still held, each as soon as it is made, for a front
    // end that plays sound as it is made and gives its host a turn between pieces. Finish has
    // the same sound again, whole.
    virtual void EndingSound(std::span<const int16_t>) {}
    // After the program, the rest of the sound (when there is a mix): what the mix had made
    // when the run ended, and after it the chip's release tail when the show ended by itself,
    // or else the frames its delay still held up to the end. Both have gone to the WAV, the
    // first to the video.
    virtual void Finish(std::span<const int16_t> /*untilEnd*/, std::span<const int16_t> /*tail*/) {}
    // After the captures are finished and their errors reported: the front end's own report.
    virtual void Report() {}
    // A notice for the user, already said on stderr, for a front end that shows it too (the
    // window's title bar).
    virtual void Notice(const std::string&) {}
};

class Runner final : public RetraceObserver {
  public:
    // Keeps its own copy of the options.
    Runner(const Options& options, FrontEnd& frontEnd);
    ~Runner() override;
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs the show from start to end. Returns the process exit code: the show's own, 0 when
    // the run reached the --seconds the user gave, 1 when it stopped at the front end's default
    // limit or a capture failed, 2 when an output or the front end
    // could not be opened, 128 + the signal when a signal stopped it at once.
    int Run();

    // ---- For the front ends -------------------------------------------------------------
    Pc& Machine() { return *pc_; }
    const Options& options() const { return options_; }
    // The run's one sound mix, when anything wants sound (a WAV, a video with sound, a front
    // end): every retrace's samples go from it to each capture and the front end.
    AudioMix* Mix() { return mix_ ? &*mix_ : nullptr; }
    // For --stats: one line of how much of the run's sound was held at full scale.
    void ReportClamping() const;
    Captures& Capture() { return *captures_; }

    // A host key event, at the present virtual time, to the machine's keyboard. Returns
    // whether the keyboard sent anything: false for a key it does not have, a key coming up
    // that was not down, or a focus lost with no key down.
    bool Key(const KeyEvent& event);

    // A close of the window, or a signal: the show is asked to end the way Esc does (one that
    // comes before the show's keyboard handler is in place is kept until it is); the second
    // time the run stops at once.
    void AskToQuit(int signal = 0);
    // Stops the run at the present virtual time; `signal` gives the exit code 128 + signal.
    void StopNow(int signal = 0);
    // For a front end that has lost its host in the middle of a retrace (the window's display):
    // finishes every capture with what the run made up to now and says so with `why`; the
    // caller then ends the process. Nothing, once the run has finished its captures.
    void FinishHere(const std::string& why);
    bool StoppedAtOnce() const { return stopNow_; }
    bool QuitAsked() const { return quitAsked_; }
    int Signal() const { return signal_; }

    void OnRetrace(Cycles when) override;

  private:
    void SendWaitingEsc();
    void NoteOpened(const std::filesystem::path& file);

    const Options options_;
    FrontEnd& frontEnd_;
    std::optional<Pc> pc_;
    std::optional<Captures> captures_;
    std::optional<AudioMix> mix_;
    std::vector<int16_t> samples_;
    bool quitAsked_ = false;
    bool finished_ = false;       // the captures are finished
    bool escWaiting_ = false;     // a quit asked before the show could hear its Esc
    const Show* show_ = nullptr;  // while it runs
    bool stopNow_ = false;
    int signal_ = 0;
    bool bankNoticed_ = false;
};

}  // namespace ts
