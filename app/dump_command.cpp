// titleshow dump WHAT: the diagnostic dumps of the music tables, run on a virtual PC after the
// show's own start-up steps, and the text screen they print on copied out as UTF-8.
#include "app/private/dump_command.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "app/command_line.h"
#include "app/song_vgm.h"
#include "capture/captures.h"
#include "diag/dumps.h"
#include "diag/piano_roll.h"
#include "diag/screen_transcript.h"
#include "formats/png_writer.h"
#include "io/file_output.h"
#include "io/messages.h"
#include "io/signal_watch.h"
#include "shell/shell.h"

namespace ts {
namespace {

// The subjects in the order of DumpSubject: the word that names each and what follows it.
struct SubjectWords {
    std::string_view name;
    std::string_view argument;  // "N", a file, or none
};
// The row index is cast to DumpSubject and back, so a row added or moved here needs the same
// change in the enum. The argument text also steers ParseDumpArgs: "N" asks for a number, any
// other non-empty text asks for a file, and an empty one allows no further word.
constexpr std::array<SubjectWords, 8> kSubjects = {{
    {"bank", ""},
    {"words", ""},
    {"tempo", ""},
    {"events", ""},
    {"record", "N"},
    {"bytes", "N"},
    {"roll", "FILE.png"},
    {"song", "FILE.vgm"},
}};

// The match is exact and case-sensitive, so "Bank" is not found.
std::optional<DumpSubject> DumpSubjectByName(std::string_view name) {
    for (size_t i = 0; i < kSubjects.size(); ++i)
        if (name == kSubjects[i].name) return DumpSubject(i);
    return std::nullopt;
}

// Every subject with its argument: "bank", ..., "record N", ..., "song FILE.vgm".
std::vector<std::string> SubjectList() {
    std::vector<std::string> list;
    for (const SubjectWords& s : kSubjects) {
        std::string item(s.name);
        // Appended piece by piece: GCC 12 warns of an overlap that cannot happen (-Wrestrict, a
        // known false positive) in " " + a string.
        if (!s.argument.empty()) {
            item += ' ';
            item += s.argument;
        }
        list.push_back(item);
    }
    return list;
}
// The items joined with `between`, the last two with `last`.
std::string Joined(const std::vector<std::string>& items, std::string_view between,
                   std::string_view last) {
    std::string s;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) s += i + 1 == items.size() ? last : between;
        s += items[i];
    }
    return s;
}

// Takes the whole text as decimal digits or fails: from_chars skips no spaces and accepts no sign
// here, the end check refuses "12x", and a value too large for 32 bits reports an error. Leading
// zeros pass, so "007" is 7. `out` may be changed even on failure, as "12x" stores 12.
bool ParseNumber(const std::string& text, uint32_t& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, out);
    return !text.empty() && ec == std::errc() && ptr == last;
}

// The exit code of a command that printed its text: 0, or 1 with the reason said.
int Written(bool written, const std::string& error) {
    if (written) return 0;
    Say(error);
    return 1;
}

}  // namespace

// Indexes the table without a range check, so `subject` must be one of the enumerators. The view
// points at a string literal and stays valid for the whole run.
std::string_view DumpSubjectName(DumpSubject subject) {
    return kSubjects[size_t(subject)].name;
}

// The subjects joined by "|", cut before a "|" where a line would pass 79 columns and carried on
// under the first subject.
std::string DumpUsage() {
    const std::string head = "usage: titleshow dump ";
    std::string usage = head;
    size_t column = head.size();
    const std::vector<std::string> items = SubjectList();
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string item = (i > 0 ? "|" : "") + items[i];
        // The head is 22 columns wide and the items up to "|roll FILE.png" reach column 76. "|song
        // FILE.vgm" would make that 90, so it starts the second line, indented by 22. The options
        // appended at the end are not counted here.
        if (i > 0 && column + item.size() > 79) {
            usage += "\n" + std::string(head.size(), ' ');
            column = head.size();
        }
        usage += item;
        column += item.size();
    }
    return usage + " [--dir DIR] [--resolved]\n";
}

std::optional<DumpRequest> ParseDumpArgs(const std::vector<std::string>& args, std::string& error) {
    DumpRequest request;
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--resolved") {
            request.resolved = true;
        } else if (arg == "--dir") {
            if (i + 1 >= args.size()) {
                error = "--dir needs a value: DIR";
                return std::nullopt;
            }
            request.dir = args[++i];
        } else if (arg.rfind("--dir=", 0) == 0) {
            request.dir = arg.substr(6);
        } else if (arg.rfind("--", 0) == 0) {
            error = "dump: unknown option " + QuoteValue(arg);
            return std::nullopt;
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) {
        error = "dump needs WHAT: " + Joined(SubjectList(), ", ", " or ");
        return std::nullopt;
    }
    const auto subject = DumpSubjectByName(words[0]);
    if (!subject) {
        error = "dump: unknown WHAT " + QuoteValue(words[0]) + " (" +
                Joined(SubjectList(), ", ", ", ") + ")";
        return std::nullopt;
    }
    request.subject = *subject;
    const std::string name(DumpSubjectName(request.subject));
    const std::string_view argument = kSubjects[size_t(request.subject)].argument;
    const bool takesNumber = argument == "N";
    const bool takesFile = !argument.empty() && !takesNumber;
    const size_t wanted = argument.empty() ? 1 : 2;
    if (words.size() < wanted) {
        error = "dump " + name +
                (takesNumber ? " needs a number N" : " needs a " + std::string(argument));
        return std::nullopt;
    }
    if (words.size() > wanted) {
        error = "dump " + name + ": unexpected argument " + QuoteValue(words[wanted]);
        return std::nullopt;
    }
    if (takesFile) {
        request.file = words[1];
        std::string suffix = request.file.extension().string();
        for (char& c : suffix) c = char(std::tolower(uint8_t(c)));
        const bool roll = request.subject == DumpSubject::kRoll;
        if (suffix != (roll ? ".png" : ".vgm")) {
            error = roll ? "dump roll writes a PNG picture: give a name that ends in .png, not "
                         : "dump song writes a VGM chip log: give a name that ends in .vgm, not ";
            error += QuoteValue(words[1]);
            return std::nullopt;
        }
    }
    if (takesNumber) {
        // Records are numbered 0-479; LoadInstrumentFile names a file only for the digits 1-9.
        const bool record = request.subject == DumpSubject::kRecord;
        const uint32_t low = record ? 0 : 1;
        const uint32_t high = record ? kInstrumentRecords - 1 : 9;
        uint32_t n = 0;
        if (!ParseNumber(words[1], n) || n < low || n > high) {
            error = "dump " + name + " takes N from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not " + QuoteValue(words[1]);
            return std::nullopt;
        }
        request.number = uint16_t(n);
    }
    if (!CheckShowDirectory(request.dir, error)) return std::nullopt;
    return request;
}

// The start-up steps a dump needs: the bank file and its parse, the song-voice enables and the
// song parse, and with --resolved the FM start-up, which resolves the song's instrument names.
std::string RunTextDump(const DumpRequest& request) {
    Pc pc(DumpMachine(request.dir));
    Show show(pc);
    RunStartupStages(show, StartupStage::kBank,
                     request.resolved ? StartupStage::kFm : StartupStage::kSong);
    pc.Bios().SetMode(kModeText);
    ScreenTranscript transcript(pc);
    switch (request.subject) {
        case DumpSubject::kBank:
            DumpBankIndex(show);
            break;
        case DumpSubject::kWords:
            DumpInstrumentWords(show);
            break;
        case DumpSubject::kRecord:
            DumpInstrumentRecord(show, request.number);
            break;
        case DumpSubject::kBytes:
            DumpBytes(show, uint16_t(data::kInstrumentTable + (request.number - 1) * 28));
            break;
        case DumpSubject::kTempo:
            DumpTempoEvents(show);
            break;
        case DumpSubject::kEvents:
            DumpInstrumentEvents(show);
            break;
        case DumpSubject::kRoll:
        case DumpSubject::kSong:
            break;  // not text: RunDumpCommand writes their files
    }
    return transcript.Text();
}

int RunDumpCommand(const std::vector<std::string>& args) {
    std::string error;
    const bool help = args.size() == 1 && (args[0] == "--help" || args[0] == "-h");
    if (help && !CheckStandardOutput(error)) {
        Say(error);
        return 2;
    }
    if (help) return Written(WriteStandardOutput(DumpUsage(), error), error);
    const auto request = ParseDumpArgs(args, error);
    if (!request) {
        Say(error);
        return 2;
    }
    const bool roll = request->subject == DumpSubject::kRoll;
    if (roll || request->subject == DumpSubject::kSong) {
        if (NamesShowBank(request->file, request->dir)) {
            SayFormatted("dump %s: %s is the bank the show reads",
                         std::string(DumpSubjectName(request->subject)).c_str(),
                         ShownPath(request->file.string()).c_str());
            return 2;
        }
        // A signal ends the dump at once with nothing left behind: its file is made whole or
        // not at all, and one being put in place is let finish.
        SignalWatch signals;
        InterruptWatch interrupts(signals, true);
        if (!interrupts.Ready(error)) {
            Say(error);
            return 2;
        }
        // An output that cannot be written is a usage error, as for the show's captures. The
        // output is opened once, and written once: a FIFO's reader gets the one picture.
        OutputFile out;
        std::atomic<bool> committing{false};
        if (!out.Open(request->file, error)) {
            Say(error);
            return 2;
        }
        out.SetCommitting(&committing);
        std::vector<TemporaryFile> temporaries;
        if (const TemporaryFile t = out.Temporary(); !t.name.empty()) temporaries.push_back(t);
        interrupts.Start(temporaries, &committing);
        const bool written =
            roll ? WriteSongRoll(request->dir, out, error) : WriteSongVgm(request->dir, out, error);
        if (!written) {
            Say(error);
            return 1;
        }
        SayFormatted("wrote %s", ShownPath(request->file.string()).c_str());
        return 0;
    }
    if (!CheckStandardOutput(error)) {
        Say(error);
        return 2;
    }
    return Written(WriteStandardOutput(RunTextDump(*request), error), error);
}

SongRoll RecordSongRollFromStart(Show& show, uint32_t tickLimit) {
    RunStartupStages(show, StartupStage::kBank, StartupStage::kSong);
    // The FM start-up is handed over as a callback, so RecordSongRoll chooses the moment it runs.
    // The stages up to the song have to be done by then.
    return RecordSongRoll(
        show, [&] { RunStartupStage(show, StartupStage::kFm); }, tickLimit);
}

bool WriteSongRoll(const std::filesystem::path& dir, OutputFile& out, std::string& error) {
    Pc pc(DumpMachine(dir));
    Show show(pc);
    const SongRoll roll = RecordSongRollFromStart(show);
    const std::vector<uint8_t> png = EncodePng(DrawSongRoll(roll));
    // An empty result means the encoding failed. The output is already open, so it is discarded
    // rather than committed without a picture.
    if (png.empty()) {
        error = "cannot make the picture for " + ShownPath(out.Path().string());
        out.Discard();
        return false;
    }
    return WriteAndCommit(out, png, error);
}

bool WriteSongRoll(const std::filesystem::path& dir, const std::filesystem::path& file,
                   std::string& error) {
    OutputFile out;
    // A failed Open returns at once with its error and nothing is recorded. Passing `out` selects
    // the OutputFile overload above, so this is not a recursion.
    return out.Open(file, error) && WriteSongRoll(dir, out, error);
}

}  // namespace ts
