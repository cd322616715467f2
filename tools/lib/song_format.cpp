// ROL compiler and reader, and the score notation.
//
// The score is read line by line. Blank lines and comments (from a '#' that begins a word)
// are ignored.
//   song ticks-per-beat 4 beats-per-measure 4 scales 48 56 mode percussive tempo 120
//   tempo TICK MULTIPLIER
//   voice N length TICKS          starts voice N (1-11)
//   instrument TICK NAME          NAME as stored; "\0" stands for a NUL byte
//   volume TICK VALUE, pitch TICK VALUE
//   notes ... end                 the note track: tokens NOTE/DURATION or r/DURATION,
//                                 NOTE a letter A-G, '#' or 'b', an octave (C4 is middle C);
//                                 [ ... ]xN repeats what it encloses N times ([ ... ] alone
//                                 once); '|' is ignored.
#include "tools/lib/song_format.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace ts::assets {
namespace {

constexpr int kHeaderSize = 201;

[[noreturn]] void Fail(int line, const std::string& why) {
    throw std::runtime_error("score line " + std::to_string(line) + ": " + why);
}

int ToInt(const std::string& s, int line) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) Fail(line, "not a number: " + s);
    return v;
}

float ToFloat(const std::string& s, int line) {
    try {
        std::size_t used = 0;
        float v = std::stof(s, &used);
        if (used != s.size()) Fail(line, "not a number: " + s);
        return v;
    } catch (const std::logic_error&) {
        Fail(line, "not a number: " + s);
    }
}

// NOTE/DURATION or r/DURATION.
SongNote ParseNote(const std::string& tok, int line) {
    auto slash = tok.find('/');
    if (slash == std::string::npos || slash == 0) Fail(line, "expected NOTE/DURATION: " + tok);
    SongNote n;
    int d = ToInt(tok.substr(slash + 1), line);
    if (d < 1 || d > 32767) Fail(line, "duration out of range: " + tok);
    n.duration = uint16_t(d);
    std::string p = tok.substr(0, slash);
    if (p == "r") return n;
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    char letter = p[0];
    if (letter < 'A' || letter > 'G') Fail(line, "not a note: " + tok);
    int semi = kSemitone[letter - 'A'];
    std::size_t i = 1;
    if (i < p.size() && p[i] == '#')
        ++semi, ++i;
    else if (i < p.size() && p[i] == 'b')
        --semi, ++i;
    int octave = ToInt(p.substr(i), line);
    int note = 12 * (octave + 1) + semi;
    if (note < 12 || note > 107) Fail(line, "note out of range: " + tok);
    n.note = uint16_t(note);
    return n;
}

// A word of a note track and the line it is on.
struct NoteToken {
    std::string text;
    int line;
};

// Expands [ ... ]xN groups.
void Expand(const std::vector<NoteToken>& toks, std::size_t& i, std::vector<SongNote>& out,
            bool nested, int openLine) {
    while (i < toks.size()) {
        const NoteToken& t = toks[i++];
        if (t.text == "|") continue;
        if (t.text == "[") {
            std::vector<SongNote> group;
            Expand(toks, i, group, true, t.line);
            int times = 1;  // a group without a count is played once
            if (i < toks.size() && toks[i].text.size() >= 2 && toks[i].text[0] == 'x') {
                times = ToInt(toks[i].text.substr(1), toks[i].line);
                ++i;
            }
            for (int k = 0; k < times; ++k) out.insert(out.end(), group.begin(), group.end());
            continue;
        }
        if (t.text == "]") {
            if (!nested) Fail(t.line, "']' without '['");
            return;
        }
        out.push_back(ParseNote(t.text, t.line));
    }
    if (nested) Fail(openLine, "'[' without ']'");
}

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\r') {
            if (!cur.empty()) out.push_back(cur), cur.clear();
        } else if (c == '[' || c == '|') {
            if (!cur.empty()) out.push_back(cur), cur.clear();
            out.push_back(std::string(1, c));
        } else if (c == ']') {
            if (!cur.empty()) out.push_back(cur), cur.clear();
            out.push_back("]");
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

struct Writer {
    std::vector<uint8_t> b;
    void U8(unsigned v) { b.push_back(uint8_t(v)); }
    void U16(unsigned v) { U8(v & 0xFF), U8(v >> 8); }
    void F32(float f) {
        uint32_t u = std::bit_cast<uint32_t>(f);
        for (int i = 0; i < 4; ++i) U8((u >> (8 * i)) & 0xFF);
    }
    void Text(std::string_view s, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) U8(i < s.size() ? uint8_t(s[i]) : 0);
    }
};

struct Reader {
    std::span<const uint8_t> b;
    std::size_t pos = 0;
    void Need(std::size_t n) const {
        if (pos + n > b.size()) throw std::runtime_error("song: the walk runs past the image");
    }
    unsigned U16() {
        Need(2);
        unsigned v = b[pos] | (b[pos + 1] << 8);
        pos += 2;
        return v;
    }
    float F32() {
        Need(4);
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i) u |= uint32_t(b[pos + std::size_t(i)]) << (8 * i);
        pos += 4;
        return std::bit_cast<float>(u);
    }
    void Skip(std::size_t n) { Need(n), pos += n; }
};

}  // namespace

Song ParseScore(std::string_view text) {
    Song song;
    int voice = -1;
    bool inNotes = false;
    int notesLine = 0;
    std::vector<NoteToken> noteToks;
    std::istringstream in{std::string(text)};
    std::string raw;
    int line = 0;
    auto finishNotes = [&]() {
        std::size_t i = 0;
        SongTrack& t = song.voices[std::size_t(voice)];
        Expand(noteToks, i, t.notes, false, notesLine);
        noteToks.clear();
        unsigned sum = 0;
        for (const SongNote& n : t.notes) sum += n.duration;
        if (sum != t.length) {
            Fail(notesLine, "voice " + std::to_string(voice + 1) + " lasts " + std::to_string(sum) +
                                " ticks, not " + std::to_string(t.length));
        }
    };
    while (std::getline(in, raw)) {
        ++line;
        // A comment starts with a '#' that begins a word ('#' inside a word is a sharp).
        for (std::size_t h = 0; h < raw.size(); ++h) {
            if (raw[h] == '#' && (h == 0 || raw[h - 1] == ' ' || raw[h - 1] == '\t')) {
                raw.resize(h);
                break;
            }
        }
        std::vector<std::string> w = Words(raw);
        if (w.empty()) continue;
        if (inNotes) {
            if (w.size() == 1 && w[0] == "end") {
                inNotes = false;
                finishNotes();
            } else {
                for (const std::string& word : w) noteToks.push_back({word, line});
            }
            continue;
        }
        const std::string& k = w[0];
        if (k == "song") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                auto need = [&](std::size_t n) {
                    if (i + n >= w.size()) Fail(line, "missing value after " + w[i]);
                };
                if (w[i] == "ticks-per-beat")
                    need(1), song.ticksPerBeat = uint16_t(ToInt(w[++i], line));
                else if (w[i] == "beats-per-measure")
                    need(1), song.beatsPerMeasure = uint16_t(ToInt(w[++i], line));
                else if (w[i] == "scales") {
                    need(2);
                    song.verticalScale = uint16_t(ToInt(w[++i], line));
                    song.horizontalScale = uint16_t(ToInt(w[++i], line));
                } else if (w[i] == "mode") {
                    need(1);
                    ++i;
                    if (w[i] == "percussive")
                        song.mode = 0;
                    else if (w[i] == "melodic")
                        song.mode = 1;
                    else
                        Fail(line, "mode is percussive or melodic");
                } else if (w[i] == "tempo")
                    need(1), song.baseTempo = ToFloat(w[++i], line);
                else
                    Fail(line, "unknown song setting " + w[i]);
            }
        } else if (k == "tempo" && w.size() == 3) {
            song.tempo.push_back({uint16_t(ToInt(w[1], line)), ToFloat(w[2], line)});
        } else if (k == "voice" && w.size() == 4 && w[2] == "length") {
            voice = ToInt(w[1], line) - 1;
            if (voice < 0 || voice >= kSongVoices) Fail(line, "voices are 1-11");
            song.voices[std::size_t(voice)].length = uint16_t(ToInt(w[3], line));
        } else if (voice < 0) {
            Fail(line, "expected a voice first");
        } else if (k == "instrument" && w.size() == 3) {
            SongInstrumentEvent e;
            e.tick = uint16_t(ToInt(w[1], line));
            std::string name;
            for (std::size_t i = 0; i < w[2].size(); ++i) {
                if (w[2][i] == '\\' && i + 1 < w[2].size() && w[2][i + 1] == '0')
                    name += '\0', ++i;
                else
                    name += w[2][i];
            }
            if (name.size() > 9) Fail(line, "instrument names have at most 9 bytes");
            std::memcpy(e.name.data(), name.data(), name.size());
            song.voices[std::size_t(voice)].instruments.push_back(e);
        } else if ((k == "volume" || k == "pitch") && w.size() == 3) {
            SongValueEvent e{uint16_t(ToInt(w[1], line)), ToFloat(w[2], line)};
            auto& list = k == "volume" ? song.voices[std::size_t(voice)].volumes
                                       : song.voices[std::size_t(voice)].pitches;
            list.push_back(e);
        } else if (k == "notes" && w.size() == 1) {
            inNotes = true;
            notesLine = line;
        } else {
            Fail(line, "cannot read: " + raw);
        }
    }
    if (inNotes) Fail(notesLine, "notes without end");
    return song;
}

std::vector<uint8_t> CompileSong(const Song& s) {
    Writer w;
    w.U16(0);
    w.U16(4);
    w.Text("\\roll\\default", 40);
    w.U16(s.ticksPerBeat);
    w.U16(s.beatsPerMeasure);
    w.U16(s.verticalScale);
    w.U16(s.horizontalScale);
    w.U8(0);
    w.U8(s.mode);
    // The editor's counters: note-track lengths, then instrument, volume and pitch event counts
    // per voice, then the tempo event count.
    for (const SongTrack& t : s.voices) w.U16(t.length);
    for (const SongTrack& t : s.voices) w.U16(unsigned(t.instruments.size()));
    for (const SongTrack& t : s.voices) w.U16(unsigned(t.volumes.size()));
    for (const SongTrack& t : s.voices) w.U16(unsigned(t.pitches.size()));
    w.U16(unsigned(s.tempo.size()));
    w.Text("", 38);
    w.Text("Tempo", 15);
    w.F32(s.baseTempo);
    w.U16(unsigned(s.tempo.size()));
    for (const SongValueEvent& e : s.tempo) w.U16(e.tick), w.F32(e.value);
    for (int v = 0; v < kSongVoices; ++v) {
        const SongTrack& t = s.voices[std::size_t(v)];
        std::string n = std::to_string(v);
        w.Text("Voix  " + n, 15);
        w.U16(t.length);
        for (const SongNote& e : t.notes) w.U16(e.note), w.U16(e.duration);
        w.Text("Timbre  " + n, 15);
        w.U16(unsigned(t.instruments.size()));
        for (const SongInstrumentEvent& e : t.instruments) {
            w.U16(e.tick);
            for (uint8_t c : e.name) w.U8(c);
            w.U8(0);
            w.U16(0);
        }
        w.Text("Volume  " + n, 15);
        w.U16(unsigned(t.volumes.size()));
        for (const SongValueEvent& e : t.volumes) w.U16(e.tick), w.F32(e.value);
        w.Text("Pitch  " + n, 15);
        w.U16(unsigned(t.pitches.size()));
        for (const SongValueEvent& e : t.pitches) w.U16(e.tick), w.F32(e.value);
    }
    return w.b;
}

Song ReadSong(std::span<const uint8_t> bytes) {
    Reader r{bytes};
    Song s;
    r.Need(kHeaderSize);
    if (std::memcmp(&bytes[4], "\\roll\\default", 13) != 0) {
        throw std::runtime_error("song: no ROL signature");
    }
    r.pos = 44;
    s.ticksPerBeat = uint16_t(r.U16());
    s.beatsPerMeasure = uint16_t(r.U16());
    s.verticalScale = uint16_t(r.U16());
    s.horizontalScale = uint16_t(r.U16());
    s.mode = bytes[53];
    r.pos = 54;
    for (uint16_t& c : s.counters) c = uint16_t(r.U16());
    r.pos = 197;
    s.baseTempo = r.F32();
    unsigned tempoCount = r.U16();
    for (unsigned i = 0; i < tempoCount; ++i) {
        SongValueEvent e;
        e.tick = uint16_t(r.U16());
        e.value = r.F32();
        s.tempo.push_back(e);
    }
    for (SongTrack& t : s.voices) {
        r.Skip(15);
        t.length = uint16_t(r.U16());
        unsigned sum = 0;
        while (t.length != 0 && t.length < 0x8000 && sum < t.length) {
            SongNote n;
            n.note = uint16_t(r.U16());
            n.duration = uint16_t(r.U16());
            sum += n.duration;
            t.notes.push_back(n);
        }
        r.Skip(15);
        unsigned count = r.U16();
        for (unsigned i = 0; i < count; ++i) {
            SongInstrumentEvent e;
            e.tick = uint16_t(r.U16());
            r.Need(12);
            std::memcpy(e.name.data(), &bytes[r.pos], 9);
            r.pos += 12;
            t.instruments.push_back(e);
        }
        for (auto* list : {&t.volumes, &t.pitches}) {
            r.Skip(15);
            count = r.U16();
            for (unsigned i = 0; i < count; ++i) {
                SongValueEvent e;
                e.tick = uint16_t(r.U16());
                e.value = r.F32();
                list->push_back(e);
            }
        }
    }
    if (r.pos != bytes.size()) throw std::runtime_error("song: bytes left after the last track");
    return s;
}

std::string NameField(const std::array<uint8_t, 9>& name) {
    std::size_t end = 9;
    while (end > 0 && name[end - 1] == 0) --end;
    std::string out;
    for (std::size_t i = 0; i < end; ++i) {
        if (name[i] == 0)
            out += "\\0";
        else
            out += char(name[i]);
    }
    return out;
}

}  // namespace ts::assets
