// dump_song: prints the voice table of a ROL song: note-track length, note events, sounding
// notes and their range, instrument events, volume and pitch event counts.
//
//   dump_song SONG.rol
#include <algorithm>
#include <cstdio>
#include <exception>

#include "tools/lib/asset_build.h"
#include "tools/lib/song_format.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_song SONG.rol\n");
        return 2;
    }
    try {
        std::vector<uint8_t> bytes = ts::assets::ReadFileBytes(argv[1]);
        ts::assets::Song s = ts::assets::ReadSong(bytes);
        std::printf("%zu bytes, mode %d, %d ticks a beat, tempo %.1f\n", bytes.size(), s.mode,
                    s.ticksPerBeat, double(s.baseTempo));
        int total = 0;
        for (int v = 0; v < ts::assets::kSongVoices; ++v) {
            const ts::assets::SongTrack& t = s.voices[std::size_t(v)];
            int sounding = 0, lo = 999, hi = 0;
            for (const auto& n : t.notes) {
                if (n.note == 0) continue;
                ++sounding;
                lo = std::min<int>(lo, n.note);
                hi = std::max<int>(hi, n.note);
            }
            total += sounding;
            std::printf(
                "voice %2d: length %3d, %3zu events, %3d sounding (%d-%d), volume %zu, "
                "pitch %zu:",
                v + 1, t.length, t.notes.size(), sounding, sounding ? lo : 0, hi, t.volumes.size(),
                t.pitches.size());
            for (const auto& e : t.instruments)
                std::printf(" %d \"%s\"", e.tick, ts::assets::NameField(e.name).c_str());
            std::printf("\n");
        }
        std::printf("%d sounding notes\n", total);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dump_song: %s\n", e.what());
        return 1;
    }
}
