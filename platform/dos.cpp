// DOS: vectors, time, files, character output, terminate.
#include "platform/dos.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/pc.h"

namespace ts {

namespace {

bool HasDosForbiddenCharacter(const std::string& name) {
    return name.empty() || name.find_first_of("/\\:") != std::string::npos;
}

}  // namespace

Dos::Dos(Pc& pc, Bios& bios, std::filesystem::path directory,
         std::optional<std::array<uint8_t, 4>> clock)
    : pc_(pc), bios_(bios), directory_(std::move(directory)) {
    if (clock) {
        const auto& c = *clock;
        clockStartHundredths_ = ((int64_t(c[0]) * 60 + c[1]) * 60 + c[2]) * 100 + c[3];
    }
}

Dos::~Dos() {
    for (auto& [handle, file] : files_) std::fclose(file);
}

FarPtr Dos::GetVector(uint8_t n) {
    pc_.Spend(cost::kSoftInt);
    return pc_.Vector(n);
}

void Dos::SetVector(uint8_t n, FarPtr target) {
    pc_.Spend(cost::kSoftInt);
    // DOS writes the two words with interrupts off.
    pc_.SetVector(n, target);
}

Dos::Time Dos::GetTime() {
    pc_.Spend(cost::kSoftInt);
    // DOS keeps time in timer ticks; its hundredths move in steps of about 5 or 6.
    const int64_t elapsed =
        int64_t(MulDiv(bios_.TimerTicks(), uint64_t(kPitDivisor) * 100, kPitHz));
    const int64_t t = (clockStartHundredths_ + elapsed) % (24LL * 60 * 60 * 100);
    return {uint8_t(t / 360000), uint8_t(t / 6000 % 60), uint8_t(t / 100 % 60), uint8_t(t % 100)};
}

DosResult Dos::Open(FarPtr asciizName, uint8_t accessMode) {
    pc_.Spend(cost::kSoftInt);
    std::string name;
    for (uint16_t i = 0; i < 128; ++i) {
        const uint8_t c = pc_.Peek({uint16_t(asciizName.offset + i), asciizName.segment});
        if (c == 0) break;
        name.push_back(char(c));
    }
    constexpr uint16_t kFileNotFound = 2, kTooManyFiles = 4, kAccessDenied = 5, kBadAccess = 12;
    if (HasDosForbiddenCharacter(name)) return {true, kFileNotFound, 0};
    if ((accessMode & 0x07) > 2) return {true, kBadAccess, 0};
    // DOS names are case-blind: take the exact name first, then any spelling of it.
    std::filesystem::path path = directory_ / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        bool found = false;
        for (const auto& entry : std::filesystem::directory_iterator(directory_, ec)) {
            const std::string candidate = entry.path().filename().string();
            if (candidate.size() == name.size() &&
                std::equal(candidate.begin(), candidate.end(), name.begin(), [](char a, char b) {
                    return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b));
                })) {
                path = entry.path();
                found = true;
                break;
            }
        }
        if (!found) return {true, kFileNotFound, 0};
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {true, kFileNotFound, 0};
    if (!S_ISREG(st.st_mode)) return {true, kAccessDenied, 0};
    // A file without write permission carries DOS's read-only attribute: modes 1 and 2 fail.
    const bool readOnly = (st.st_mode & 0222) == 0;
    if ((accessMode & 0x07) != 0 && readOnly) return {true, kAccessDenied, 0};
    if (files_.size() >= 15) return {true, kTooManyFiles, 0};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {true, kAccessDenied, 0};
    const uint16_t handle = nextHandle_++;
    files_[handle] = file;
    if (openObserver_) openObserver_(path);
    return {false, handle, 0};
}

DosResult Dos::Close(uint16_t handle) {
    pc_.Spend(cost::kSoftInt);
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, 6, 0};  // invalid handle
    std::fclose(it->second);
    files_.erase(it);
    return {false, 0, 0};
}

DosResult Dos::Read(uint16_t handle, uint16_t count, FarPtr dest) {
    pc_.Spend(cost::kSoftInt);
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, 6, 0};
    // DOS transfers into DS:DX onward; the memory beyond 1 MB wraps as on the 8086.
    std::vector<uint8_t> buffer(count);
    const size_t got = std::fread(buffer.data(), 1, count, it->second);
    const uint32_t base = dest.Linear();
    for (size_t i = 0; i < got; ++i) *pc_.Mem(uint32_t(base + i)) = buffer[i];
    pc_.Spend(got * cost::kRamByteMove * 4);
    return {false, uint16_t(got), 0};
}

DosResult Dos::Seek(uint16_t handle, uint8_t whence, uint32_t distance) {
    pc_.Spend(cost::kSoftInt);
    auto it = files_.find(handle);
    if (it == files_.end()) return {true, 6, 0};
    if (whence > 2) return {true, 1, 0};  // invalid function
    const int origin = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
    if (std::fseek(it->second, long(int32_t(distance)), origin) != 0) return {true, 25, 0};
    const long pos = std::ftell(it->second);
    return {false, uint16_t(pos & 0xFFFF), uint16_t((pos >> 16) & 0xFFFF)};
}

void Dos::CharOut(uint8_t ch) {
    pc_.Spend(cost::kSoftInt);
    if (ch == 9) {  // DOS expands a tab to the next multiple of 8 columns
        do {
            bios_.Teletype(' ');
        } while (bios_.CursorColumn() % 8 != 0);
        return;
    }
    bios_.Teletype(ch);
}

void Dos::Terminate(uint8_t code) {
    pc_.Spend(cost::kSoftInt);
    for (auto& [handle, file] : files_) std::fclose(file);
    files_.clear();
    throw ProgramExit{code};
}

}  // namespace ts
