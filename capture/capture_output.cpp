// The kinds of file a run captures.
#include "capture/capture_output.h"

#include <cstdio>
#include <utility>

#include "capture/video_writer.h"
#include "formats/dro_writer.h"
#include "formats/png_writer.h"
#include "formats/vgm_writer.h"
#include "formats/wav_writer.h"
#include "io/messages.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

// An output written through one OutputFile of its own.
class FileCapture : public CaptureOutput {
  public:
    FileCapture(std::string_view option, fs::path path) : option_(option), path_(std::move(path)) {}

    std::string_view Option() const override { return option_; }
    const fs::path& Path() const override { return path_; }
    bool Open(std::string& error, const AudioMix*) override { return file_.Open(path_, error); }
    bool Finish(std::string& error) override { return file_.Finish(error); }
    bool Lost() const override { return file_.Lost(); }
    bool Failed() const override { return WriteFailed(file_); }
    std::string LostReason() const override { return file_.Lost() ? file_.Error() : ""; }
    OutputFile& File() override { return file_; }
    std::vector<TemporaryFile> Temporaries() const override { return TemporaryOf(file_); }
    void Discard() override { file_.Discard(); }
    void SetKeepWaiting(const KeepWaiting* keep) override { file_.SetKeepWaiting(keep); }

  protected:
    static bool WriteFailed(const OutputFile& file) {
        return !file.Lost() && !file.Error().empty();
    }
    static std::vector<TemporaryFile> TemporaryOf(const OutputFile& file) {
        if (TemporaryFile t = file.Temporary(); !t.name.empty()) return {t};
        return {};
    }

    std::string_view option_;
    fs::path path_;
    OutputFile file_;
};

// The picture the monitor shows at a virtual time; the final screen when the run ends first.
class PictureCapture final : public FileCapture {
  public:
    PictureCapture(Pc& pc, FrameMaker& frames, const PngAt& at, PictureFormat format)
        : FileCapture("--png-at", at.file), pc_(pc), frames_(frames), at_(at.at), format_(format) {}

    void Start() override {
        pc_.At(pc_.CyclesFor(at_), [this] {
            // At the very virtual time asked for, which need not be a retrace's.
            const std::vector<uint8_t> png = EncodeMonitorPng(frames_.Now(), format_);
            if (png.empty()) error_ = "cannot make the picture for " + ShownPath(path_.string());
            file_.Write(png);
            written_ = true;
        });
    }
    void End(std::vector<std::string>& errors, std::vector<std::string>& notices) override {
        if (!written_) {
            // A picture asked for after the run ended shows the screen as the program left it.
            notices.push_back("the run ended at " + SecondsText(pc_.Seconds()) + " s, before " +
                              SecondsText(at_) + " s; " + ShownPath(path_.string()) +
                              " shows the final screen");
            file_.Write(EncodeMonitorPng(frames_.Now(), format_));
            written_ = true;
        }
        if (!error_.empty()) errors.push_back(std::move(error_));
        error_.clear();
    }

    bool Failed() const override { return WriteFailed(file_) || !error_.empty(); }

  private:
    Pc& pc_;
    FrameMaker& frames_;
    double at_;
    PictureFormat format_;
    bool written_ = false;
    std::string error_;
};

// The run's sound, written as it comes once the mix's format is known.
class WavCapture final : public FileCapture {
  public:
    explicit WavCapture(fs::path path) : FileCapture("--wav", std::move(path)) {}

    bool WantsSound() const override { return true; }
    void StartSound(uint32_t rate, int channels, std::optional<uint64_t> mostFrames) override {
        if (!file_.IsOpen()) return;
        wav_.emplace();
        wav_->Start(std::move(file_), rate, channels, mostFrames);
    }
    void Retrace(const Frame*, std::span<const int16_t> sound) override {
        if (wav_) wav_->Write(sound);
    }
    void TakeLastSound(std::span<const int16_t> untilEnd, std::span<const int16_t> after) override {
        if (!wav_) return;
        wav_->Write(untilEnd);
        wav_->Write(after);
    }
    bool Written() const override { return wav_.has_value(); }
    bool Finish(std::string& error) override { return wav_->Finish(error); }
    bool Lost() const override { return Live().Lost(); }
    bool Failed() const override {
        return WriteFailed(file_) || (wav_ && WriteFailed(wav_->Output()));
    }
    std::string LostReason() const override {
        // The file before the sound starts, and the writer's after.
        if (file_.Lost()) return file_.Error();
        if (wav_ && wav_->Output().Lost()) return wav_->Output().Error();
        return {};
    }
    OutputFile& File() override { return wav_ ? wav_->Output() : file_; }
    std::vector<TemporaryFile> Temporaries() const override {
        std::vector<TemporaryFile> files;
        if (wav_) files = TemporaryOf(wav_->Output());
        for (const TemporaryFile& t : TemporaryOf(file_)) files.push_back(t);
        return files;
    }
    void Discard() override {
        if (wav_) wav_->Discard();
        file_.Discard();
    }

  private:
    const OutputFile& Live() const { return wav_ ? wav_->Output() : file_; }

    std::optional<WavWriter> wav_;
};

// The chip's writes in a register log format, made whole at the end of the run.
template <class Writer>
class ChipLogCapture final : public FileCapture {
  public:
    // `tooMuch`: the sentence after the file's name when the format cannot hold the run's
    // writes, which empty bytes say; none when it always can. `args`: the writer's.
    template <class... Args>
    ChipLogCapture(Pc& pc, std::string_view option, fs::path path, std::string_view tooMuch,
                   Args&&... args)
        : FileCapture(option, std::move(path)),
          pc_(pc),
          writer_(std::forward<Args>(args)...),
          tooMuch_(tooMuch) {}
    ~ChipLogCapture() override {
        if (attached_) pc_.AdLib().RemoveSink(&writer_);
    }

    void Start() override {
        pc_.AdLib().AddSink(&writer_);
        attached_ = true;
    }
    void End(std::vector<std::string>& errors, std::vector<std::string>&) override {
        const std::vector<uint8_t> bytes = writer_.Bytes(pc_.Now());
        if (bytes.empty() && !tooMuch_.empty())
            errors.push_back(ShownPath(path_.string()) + std::string(tooMuch_));
        file_.Write(bytes);
    }

  private:
    Pc& pc_;
    Writer writer_;
    std::string_view tooMuch_;
    bool attached_ = false;
};

// The pictures and the sound through ffmpeg, which writes the file.
class VideoCapture final : public CaptureOutput {
  public:
    explicit VideoCapture(fs::path path) : path_(std::move(path)), video_(path_) {}

    std::string_view Option() const override { return "--video"; }
    const fs::path& Path() const override { return path_; }
    bool Open(std::string& error, const AudioMix* mix) override {
        return video_.Open(path_, mix ? mix->Rate() : 0, mix ? mix->Channels() : 0, error);
    }
    bool WantsSound() const override { return video_.WantsSound(); }
    bool WantsFrames() const override { return true; }
    bool WantsIndexed() const override { return video_.WantsIndexed(); }
    void Retrace(const Frame* frame, std::span<const int16_t> sound) override {
        if (frame) video_.Retrace(*frame, sound);
    }
    // The video ends with its last picture: the sound until the end, not the tail after it.
    void TakeLastSound(std::span<const int16_t> untilEnd, std::span<const int16_t>) override {
        video_.AddSound(untilEnd);
    }
    bool Finish(std::string& error) override { return video_.Finish(error); }
    bool Lost() const override { return video_.Lost(); }
    bool Failed() const override { return video_.Failed(); }
    OutputFile& File() override { return video_.Output(); }
    std::vector<TemporaryFile> Temporaries() const override {
        if (TemporaryFile t = video_.Output().Temporary(); !t.name.empty()) return {t};
        return {};
    }
    void Discard() override { video_.Discard(); }
    void SetKeepWaiting(const KeepWaiting* keep) override { video_.SetKeepWaiting(keep); }

  private:
    fs::path path_;
    VideoWriter video_;
};

}  // namespace

std::vector<std::unique_ptr<CaptureOutput>> CaptureOutputsFor(Pc& pc, const CaptureRequest& request,
                                                              FrameMaker& frames) {
    std::vector<std::unique_ptr<CaptureOutput>> outputs;
    for (const PngAt& at : request.pngAt)
        outputs.push_back(std::make_unique<PictureCapture>(pc, frames, at, request.pngAtFormat));
    if (request.wav) outputs.push_back(std::make_unique<WavCapture>(*request.wav));
    if (request.vgm) {
        // The run as it happened, Esc and fade included: a player must not loop it
        // (`titleshow dump song` writes the song that loops).
        VgmTag tag;
        tag.notes = "A run of the show, as it happened.";
        outputs.push_back(std::make_unique<ChipLogCapture<VgmWriter>>(pc, "--vgm", *request.vgm, "",
                                                                      pc.CpuHz(), tag));
    }
    if (request.dro) {
        outputs.push_back(std::make_unique<ChipLogCapture<DroWriter>>(
            pc, "--dro", *request.dro, ": the run wrote more registers than a DRO file can name",
            pc.CpuHz()));
    }
    if (request.video) outputs.push_back(std::make_unique<VideoCapture>(*request.video));
    return outputs;
}

}  // namespace ts
