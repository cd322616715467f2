// titleshow dump WHAT: runs the show's start-up as far as a dump needs, prints the dump on the
// virtual PC's text screen and writes everything the screen showed to stdout as UTF-8.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diag/piano_roll.h"
#include "io/file_output.h"

namespace ts {

// What `titleshow dump` prints: one of the text dumps, or the piano roll's picture, or the song's
// VGM.
enum class DumpSubject { kBank, kWords, kTempo, kEvents, kRecord, kBytes, kRoll, kSong };

// The word that names it after "dump".
std::string_view DumpSubjectName(DumpSubject subject);

// What `titleshow dump` was asked for.
struct DumpRequest {
    DumpSubject subject = DumpSubject::kBank;
    uint16_t number = 0;         // the record or file number of "record N" and "bytes N"
    std::filesystem::path file;  // the picture of "roll FILE.png", the log of "song FILE.vgm"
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

// Brings `show` up through the shell's stages for the bank, the song and the FM start-up, and
// records one pass of its song as a piano roll.
SongRoll RecordSongRollFromStart(Show& show, uint32_t tickLimit = kRollTickLimit);

// Records the song of a show whose current directory is `dir` and writes its roll as a PNG.
bool WriteSongRoll(const std::filesystem::path& dir, const std::filesystem::path& file,
                   std::string& error);
// The same into an output already opened (see OutputFile::Open), finished and committed here.
bool WriteSongRoll(const std::filesystem::path& dir, OutputFile& out, std::string& error);

}  // namespace ts
