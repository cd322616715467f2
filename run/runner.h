// The one sequence every front end runs: the machine from the options, the captures, the one
// sound mix of the run, the show with its scripted keys, the run to its end, the captures finished,
// the errors reported and the exit code. A front end (headless, the SDL window, a web page)
// brings only what is its own, a window, a sound device or a browser, through the hooks that
// the runner calls.
//
// The show runs on the caller's thread inside RunShow; the runner sees the start of each virtual
// vertical retrace (70 a second) and there hands the sound made since the last retrace to the
// captures (the WAV, the video's sound) and then calls the front end's hooks in this order:
// that sound, the frame (the picture and its changed rows, found here once for all of them), the
// input, the pace. A front end that must give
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
#include "capture/frame.h"
#include "platform/pc.h"
#include "run/options.h"
#include "sound/audio_mix.h"

namespace ts {

struct Show;

// The virtual PC's settings from the command line; the DOS clock starts at the host's local time
// unless --clock fixes it.
Pc::Options MachineOptions(const Options& options);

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
    // Whether the front end is handed the frames (Present); headless shows none.
    virtual bool WantsFrames() const { return true; }
    // The retrace's frame: what the monitor shows, and which rows changed since the last frame.
    // It has gone to the captures (the video) already. Its pictures stand until the next.
    virtual void Present(Cycles, const Frame&) {}
    // Host input: keys to the runner's Key, a close to AskToQuit.
    virtual void PollInput(Cycles) {}
    // Waits until the host's clock has caught up with the virtual one, or yields to the host.
    virtual void Pace(Cycles) {}

    // The clock held at --pause-at, at that very virtual time (not the next retrace: the
    // animation may flip in between), so that the picture can be taken from outside. A front
    // end that holds says so in Holds() (headless does not). HoldStarts has the frame then;
    // WhileHeld is called over and over, each turn waiting a little for the host's input and
    // handing it to the runner as usual, until a key (Ctrl alone aside), a close or a stop ends
    // the hold; then HoldEnds.
    virtual bool Holds() const { return false; }
    virtual void HoldStarts(double /*seconds*/, const Frame&) {}
    virtual void WhileHeld() {}
    virtual void HoldEnds() {}

    // After the program, the rest of the sound as the runner makes it (when there is a mix),
    // each piece as soon as it is made, so that a front end can play it and give its host a
    // turn between pieces: first what the mix had made when the run ended (`afterEnd` false),
    // then (`afterEnd` true) the chip's release tail about 21 ms at a time when the show ended
    // by itself, or else the frames the mix's delay still held up to the end. Every piece goes
    // to the WAV too, the first to the video.
    virtual void EndingSound(std::span<const int16_t>, bool /*afterEnd*/) {}
    // After the program and its sound: the last frame, what the monitor shows at the end.
    virtual void Finish(const Frame& /*last*/) {}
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
    // The run's frames, for a capture a front end starts itself.
    FrameMaker& Frames() { return *frames_; }
    // The virtual time now, and a virtual time, in seconds.
    double Seconds() const { return pc_->Seconds(); }
    double Seconds(Cycles when) const { return double(when) / pc_->CpuHz(); }
    const Options& options() const { return options_; }
    // The run's one sound mix, when anything wants sound (a WAV, a video with sound, a front
    // end): every retrace's samples go from it to each capture and the front end.
    AudioMix* Mix() { return mix_ ? &*mix_ : nullptr; }
    // How the sound keeps step with the virtual clock (all 0 without a mix): the frames the
    // mix has made, and how many it stands behind the clock, now or, after the run, at its
    // end (the release tail left out); and how many it stood behind at 5 s of virtual time.
    struct SoundSync {
        uint64_t frames = 0;
        uint64_t behind = 0;
        std::optional<uint64_t> behindAt5s;
    };
    SoundSync Sync() const;
    // For --stats: one line of how much of the run's sound was held at full scale.
    void ReportClamping() const;
    Captures& Capture() { return *captures_; }

    // A host key event, at the present virtual time, to the machine's keyboard. Returns
    // whether the keyboard sent anything: false for a key it does not have, a key coming up
    // that was not down, or a focus lost with no key down.
    bool Key(const KeyEvent& event);
    // Ends the --pause-at hold (a click on the page); nothing when the clock is not held.
    void EndHold() { held_ = false; }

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
    void Hold();
    // The rest of the sound (and the release tail with `tail`), to the captures and, with
    // `frontEnd`, to the front end, then the captures finished. Returns their errors, reported.
    std::vector<std::string> FinishCaptures(bool tail, bool frontEnd);

    const Options options_;
    FrontEnd& frontEnd_;
    std::optional<Pc> pc_;
    std::optional<FrameMaker> frames_;
    std::optional<Captures> captures_;
    std::optional<AudioMix> mix_;
    std::vector<int16_t> samples_;
    bool quitAsked_ = false;
    bool finished_ = false;       // the captures are finished
    bool escWaiting_ = false;     // a quit asked before the show could hear its Esc
    const Show* show_ = nullptr;  // while it runs
    bool stopNow_ = false;
    bool held_ = false;  // the clock stands at --pause-at
    std::optional<uint64_t> behindAt5s_;
    std::optional<uint64_t> framesAtEnd_;  // the mix's frames when the run ended
    int signal_ = 0;
    bool bankNoticed_ = false;
};

}  // namespace ts
