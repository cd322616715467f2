// titleshow dump WHAT: the diagnostic dumps of the music tables, run on a virtual PC after the
// show's own start-up steps, and the text screen they print on copied out as UTF-8.
#include "host/dump_command.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "diag/dumps.h"
#include "host/piano_roll.h"
#include "shell/show.h"

namespace ts {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Unicode code points of the 256 glyphs of code page 437. Byte 0 is a blank cell.
constexpr char16_t kCp437[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  //
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  //
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  //
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  //
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  //
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  //
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  //
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  //
};

// One row of the text buffer (character, attribute pairs) as a line with its trailing spaces
// trimmed. Only the space glyph and the blank NUL cell count as spaces.
std::string RowText(std::span<const uint8_t> row) {
    std::string line;
    size_t keep = 0;
    for (int c = 0; c < kColumns; ++c) {
        const uint8_t ch = row[size_t(c) * 2];
        line += Cp437ToUtf8(ch);
        if (ch != ' ' && ch != 0) keep = line.size();
    }
    line.resize(keep);
    return line;
}

bool RowBlank(std::span<const uint8_t> row) {
    for (int c = 0; c < kColumns; ++c) {
        const uint8_t ch = row[size_t(c) * 2];
        if (ch != ' ' && ch != 0) return false;
    }
    return true;
}

// A machine for the dumps: the show's directory, and a fixed clock, so two runs print the same.
Pc::Options DumpMachine(const std::filesystem::path& dir) {
    Pc::Options machine;
    machine.directory = dir;
    machine.clock = std::array<uint8_t, 4>{0, 0, 0, 0};
    return machine;
}

bool ParseNumber(const std::string& text, uint32_t& out) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(first, last, out);
    return !text.empty() && ec == std::errc() && ptr == last;
}

}  // namespace

std::string Cp437ToUtf8(uint8_t ch) {
    const char16_t cp = kCp437[ch];
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

ScreenTranscript::ScreenTranscript(Pc& pc) : pc_(pc) {
    pc_.SetScrollRecorder(
        [this](std::span<const uint8_t> row) { scrolled_.push_back(RowText(row)); });
}

ScreenTranscript::~ScreenTranscript() {
    pc_.SetScrollRecorder(nullptr);
}

// The screen's own rows count down to the last one that holds a glyph, or the last one the
// cursor has left or stands in with a column past 0: a line end that moved the cursor down
// shows an empty line, the fresh row under the cursor does not.
std::string ScreenTranscript::Text() {
    std::string text;
    for (const auto& line : scrolled_) text += line + "\n";
    const auto screen = pc_.TextMemory();
    const auto [cursorRow, cursorColumn] = pc_.BiosGetCursor();
    int last = cursorColumn > 0 ? int(cursorRow) : int(cursorRow) - 1;
    for (int r = 0; r < kRows; ++r) {
        if (!RowBlank(screen.subspan(size_t(r) * kColumns * 2, kColumns * 2)))
            last = std::max(last, r);
    }
    for (int r = 0; r <= last && r < kRows; ++r)
        text += RowText(screen.subspan(size_t(r) * kColumns * 2, kColumns * 2)) + "\n";
    return text;
}

std::string DumpUsage() {
    return "usage: titleshow dump bank|words|tempo|events|record N|bytes N|roll FILE.png"
           " [--dir DIR] [--resolved]\n";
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
            error = "dump: unknown option '" + arg + "'";
            return std::nullopt;
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty()) {
        error = "dump needs WHAT: bank, words, tempo, events, record N, bytes N or roll FILE.png";
        return std::nullopt;
    }
    request.what = words[0];
    const bool takesNumber = request.what == "record" || request.what == "bytes";
    const bool takesFile = request.what == "roll";
    const bool plain = request.what == "bank" || request.what == "words" ||
                       request.what == "tempo" || request.what == "events";
    if (!takesNumber && !takesFile && !plain) {
        error = "dump: unknown WHAT '" + request.what +
                "' (bank, words, tempo, events, record N, bytes N, roll FILE.png)";
        return std::nullopt;
    }
    const size_t wanted = plain ? 1 : 2;
    if (words.size() < wanted) {
        error = "dump " + request.what + (takesFile ? " needs a FILE.png" : " needs a number N");
        return std::nullopt;
    }
    if (words.size() > wanted) {
        error = "dump " + request.what + ": unexpected argument '" + words[wanted] + "'";
        return std::nullopt;
    }
    if (takesFile) request.file = words[1];
    if (takesNumber) {
        // Records are numbered 0-479; LoadInstrumentFile names a file only for the digits 1-9.
        const uint32_t low = request.what == "record" ? 0 : 1;
        const uint32_t high = request.what == "record" ? kInstrumentRecords - 1 : 9;
        uint32_t n = 0;
        if (!ParseNumber(words[1], n) || n < low || n > high) {
            error = "dump " + request.what + " takes N from " + std::to_string(low) + " to " +
                    std::to_string(high) + ", not '" + words[1] + "'";
            return std::nullopt;
        }
        request.number = uint16_t(n);
    }
    if (!std::filesystem::is_directory(request.dir)) {
        error = "dump: --dir '" + request.dir.string() + "' is not a directory";
        return std::nullopt;
    }
    return request;
}

// The start-up steps a dump needs: the bank file and its parse, the song-voice enables and the
// song parse, and with --resolved the FM start-up, which resolves the song's instrument names.
std::string RunTextDump(const DumpRequest& request) {
    Pc pc(DumpMachine(request.dir));
    Show show(pc);
    StartupSteps(show, 12, request.resolved ? 15 : 14);
    pc.BiosSetMode(kModeText);
    ScreenTranscript transcript(pc);
    if (request.what == "bank") {
        DumpBankIndex(show);
    } else if (request.what == "words") {
        DumpInstrumentWords(show);
    } else if (request.what == "record") {
        DumpInstrumentRecord(show, request.number);
    } else if (request.what == "bytes") {
        DumpBytes(show, uint16_t(data::kInstrumentTable + (request.number - 1) * 28));
    } else if (request.what == "tempo") {
        DumpTempoEvents(show);
    } else if (request.what == "events") {
        DumpInstrumentEvents(show);
    }
    return transcript.Text();
}

int RunDumpCommand(const std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(DumpUsage().c_str(), stdout);
        return 0;
    }
    std::string error;
    const auto request = ParseDumpArgs(args, error);
    if (!request) {
        std::fprintf(stderr, "titleshow: %s\n", error.c_str());
        return 2;
    }
    if (request->what == "roll") {
        if (!WriteSongRoll(request->dir, request->file, error)) {
            std::fprintf(stderr, "titleshow: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    const std::string text = RunTextDump(*request);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace ts
