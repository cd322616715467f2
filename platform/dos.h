// DOS: the int 21h services the show uses. Vectors (25h, 35h), time of day (2Ch), files by handle
// (3Dh open, 3Eh close, 3Fh read, 42h seek), character output (02h), terminate (4Ch).
//
// Files are looked up in one directory, the show's current directory; a name with a path
// separator or a drive is refused like a file that is not there.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>

#include "platform/memory.h"

namespace ts {

class Pc;
class Bios;

// Result of a DOS call, as the registers hold it on return.
struct DosResult {
    bool carry = false;
    uint16_t ax = 0;
    uint16_t dx = 0;
};

// DOS terminate unwinds the show's call stack with this; the front end catches it.
struct ProgramExit {
    uint8_t code;
};

class Dos {
  public:
    // `clock` is the time of day (hours, minutes, seconds, hundredths) at virtual time 0;
    // midnight when not given (nothing in the machine reads the host's clock).
    Dos(Pc& pc, Bios& bios, std::filesystem::path directory,
        std::optional<std::array<uint8_t, 4>> clock);
    ~Dos();
    Dos(const Dos&) = delete;
    Dos& operator=(const Dos&) = delete;

    FarPtr GetVector(uint8_t n);               // AH=35h
    void SetVector(uint8_t n, FarPtr target);  // AH=25h
    // AH=2Ch: CH hours, CL minutes, DH seconds, DL hundredths.
    struct Time {
        uint8_t hours, minutes, seconds, hundredths;
    };
    Time GetTime();
    DosResult Open(FarPtr asciizName, uint8_t accessMode);               // AH=3Dh
    DosResult Close(uint16_t handle);                                    // AH=3Eh
    DosResult Read(uint16_t handle, uint16_t count, FarPtr dest);        // AH=3Fh
    DosResult Seek(uint16_t handle, uint8_t whence, uint32_t distance);  // AH=42h
    void CharOut(uint8_t ch);                                            // AH=02h
    [[noreturn]] void Terminate(uint8_t code);                           // AH=4Ch
    // Files the program opened and has not closed.
    size_t OpenFileCount() const { return files_.size(); }
    // The show's current directory, where its files are looked up.
    const std::filesystem::path& Directory() const { return directory_; }
    // Called with the host's file each time the program opens one: for a front end that tells
    // the user which file the program took.
    void SetOpenObserver(std::function<void(const std::filesystem::path&)> observer) {
        openObserver_ = std::move(observer);
    }

  private:
    Pc& pc_;
    Bios& bios_;
    std::filesystem::path directory_;
    int64_t clockStartHundredths_ = 0;
    std::unordered_map<uint16_t, std::FILE*> files_;
    uint16_t nextHandle_ = 5;
    std::function<void(const std::filesystem::path&)> openObserver_;
};

}  // namespace ts
