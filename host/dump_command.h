// titleshow dump WHAT: runs the show's start-up as far as a dump needs, prints the dump on the
// virtual PC's text screen and writes everything the screen showed to stdout as UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace ts {

// One glyph of code page 437 as UTF-8: the ASCII range as itself, the control bytes as the
// symbols the screen shows for them, a NUL cell as a space.
std::string Cp437ToUtf8(uint8_t ch);

// Everything the text screen shows from now on: the rows that scroll off the top, in order, and
// then the rows of the screen itself down to the last one written or passed by the cursor. Each
// row becomes a line of UTF-8 with its trailing spaces trimmed.
class ScreenTranscript {
  public:
    explicit ScreenTranscript(Pc& pc);
    ~ScreenTranscript();
    ScreenTranscript(const ScreenTranscript&) = delete;
    ScreenTranscript& operator=(const ScreenTranscript&) = delete;

    std::string Text();

  private:
    Pc& pc_;
    std::vector<std::string> scrolled_;
};

// What `titleshow dump` was asked for.
struct DumpRequest {
    std::string what;            // bank, record, words, tempo, events, bytes, roll
    uint16_t number = 0;         // the record or file number of "record N" and "bytes N"
    std::filesystem::path file;  // the picture of "roll FILE.png"
    std::filesystem::path dir = ".";
    bool resolved = false;
};

// Parses the words after "dump". On a usage error returns nullopt with one sentence in `error`.
std::optional<DumpRequest> ParseDumpArgs(const std::vector<std::string>& args, std::string& error);

// Runs one text dump on a fresh virtual PC and returns what the screen showed.
std::string RunTextDump(const DumpRequest& request);

// The whole sub-command: the words after "dump" in, an exit code out (2 for a usage error).
int RunDumpCommand(const std::vector<std::string>& args);

// The usage lines of the sub-command, for the help text.
std::string DumpUsage();

}  // namespace ts
