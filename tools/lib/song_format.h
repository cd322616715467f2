// The AdLib ROL song: the score's text form, its compiler to the ROL image, and a reader of ROL
// images for checks.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ts::assets {

struct SongNote {
    uint16_t note = 0;  // 0 rest, otherwise 12 (C0) ... 107; 60 is middle C
    uint16_t duration = 0;
};

struct SongInstrumentEvent {
    uint16_t tick = 0;
    std::array<uint8_t, 9> name{};  // as stored, NUL-filled
};

struct SongValueEvent {
    uint16_t tick = 0;
    float value = 0;
};

struct SongTrack {
    uint16_t length = 0;  // note track length in ticks
    std::vector<SongNote> notes;
    std::vector<SongInstrumentEvent> instruments;
    std::vector<SongValueEvent> volumes;
    std::vector<SongValueEvent> pitches;
};

inline constexpr int kSongVoices = 11;

struct Song {
    uint16_t ticksPerBeat = 4;
    uint16_t beatsPerMeasure = 4;
    uint16_t verticalScale = 48;
    uint16_t horizontalScale = 56;
    uint8_t mode = 0;  // 0 percussive (eleven voices), 1 melodic (nine)
    float baseTempo = 120.0f;
    std::vector<SongValueEvent> tempo;
    std::array<SongTrack, kSongVoices> voices;
    std::array<uint16_t, 45> counters{};  // as read; CompileSong writes its own
};

// Reads the score (see resources/title.score). Throws std::runtime_error naming the line of
// the first fault, including a voice whose durations do not add up to its length.
Song ParseScore(std::string_view text);

// The ROL image of a song, version 0.4.
std::vector<uint8_t> CompileSong(const Song& song);

// Reads a ROL image. Throws std::runtime_error when the walk leaves the image or does not end
// exactly at its last byte.
Song ReadSong(std::span<const uint8_t> bytes);

// A 9-byte instrument name field as text, with any bytes after a NUL shown as \0 and the rest.
std::string NameField(const std::array<uint8_t, 9>& name);

}  // namespace ts::assets
