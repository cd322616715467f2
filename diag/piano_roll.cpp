// The piano roll: the song played by its own sequencer on a virtual PC with nothing else
// running, the chip's key-ons and key-offs per voice heard through an OPL sink, and the picture
// drawn from them.
#include "diag/piano_roll.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

#include "music/music.h"
#include "platform/opl_registers.h"
#include "state/show.h"

namespace ts {
namespace {

constexpr int kVoices = opl::kVoices;

// Watches the voices' keys on the chip (opl::KeyDecoder: the key-on bits of B0h-B8h, and in
// rhythm mode the drum bits of BDh for voices 7-11). Collects, per voice, whether a key went on
// or off since the last song tick.
class KeyWatcher : public OplSink {
  public:
    void OplWrite(Cycles, uint8_t reg, uint8_t value) override {
        const opl::KeyChange change = decoder_.Write(reg, value);
        for (int v = 1; v <= kVoices; ++v) {
            if (change.WentDown(v)) went_[size_t(v)] = rose_[size_t(v)] = true;
            if (change.WentUp(v)) went_[size_t(v)] = true;
        }
    }

    struct Change {
        bool on = false;    // the key is down now
        bool went = false;  // it went down or up at least once since the last look
        bool rose = false;  // it went down at least once since the last look
    };
    Change Take(int voice) {
        Change c{decoder_.Down(voice), went_[size_t(voice)], rose_[size_t(voice)]};
        went_[size_t(voice)] = false;
        rose_[size_t(voice)] = false;
        return c;
    }

  private:
    opl::KeyDecoder decoder_;
    std::array<bool, kVoices + 1> went_{};
    std::array<bool, kVoices + 1> rose_{};
};

// An instrument name as the song spells it: its bytes up to the first NUL, anything outside
// printable ASCII as "?".
std::string NameText(const SegmentRef& song, uint16_t offset) {
    std::string name;
    for (uint16_t i = 0; i < 9; ++i) {
        const uint8_t c = song.Get(uint16_t(offset + i));
        if (c == 0) break;
        name += (c >= 0x20 && c < 0x7F) ? char(c) : '?';
    }
    return name;
}

// ---- Drawing -----------------------------------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

constexpr Rgb kVoiceColours[kVoices] = {
    {230, 80, 80},   {240, 160, 60}, {230, 220, 70},  {120, 210, 80},
    {60, 200, 170},  {80, 160, 240}, {160, 120, 250}, {235, 100, 200},
    {205, 205, 205}, {180, 130, 85}, {120, 230, 240},
};
constexpr Rgb kBackground{18, 18, 26};
constexpr Rgb kGrid{34, 34, 46};
constexpr Rgb kOctave{58, 58, 78};
constexpr Rgb kText{200, 200, 210};
constexpr Rgb kPassEnd{255, 255, 255};

Rgb Dim(Rgb c) {
    return {uint8_t(c.r / 3), uint8_t(c.g / 3), uint8_t(c.b / 3)};
}

class Canvas {
  public:
    Canvas(int width, int height) {
        picture_.width = width;
        picture_.height = height;
        picture_.rgb.resize(size_t(width) * size_t(height) * 3);
        Fill(0, 0, width, height, kBackground);
    }
    void Pixel(int x, int y, Rgb c) {
        if (x < 0 || y < 0 || x >= picture_.width || y >= picture_.height) return;
        uint8_t* p = &picture_.rgb[(size_t(y) * size_t(picture_.width) + size_t(x)) * 3];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
    }
    void Fill(int x, int y, int w, int h, Rgb c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) Pixel(i, j, c);
    }
    // Text in the 8 x 16 text-mode font, cut off at `clipRight`.
    void Text(int x, int y, const std::string& text, Rgb c, int clipRight = 1 << 30) {
        for (size_t k = 0; k < text.size(); ++k) {
            const uint8_t* glyph = TextGlyph(uint8_t(text[k]));
            const int left = x + int(k) * 8;
            for (int row = 0; row < 16; ++row)
                for (int bit = 0; bit < 8; ++bit)
                    if ((glyph[row] << bit) & 0x80 && left + bit < clipRight)
                        Pixel(left + bit, y + row, c);
        }
    }
    int Width() const { return picture_.width; }
    int Height() const { return picture_.height; }
    Picture Take() { return std::move(picture_); }

  private:
    Picture picture_;
};

// The percussive mode's drums on voices 7-11: the band's short label and the legend's name.
struct Drum {
    const char* label;
    const char* name;
};
constexpr Drum kDrums[5] = {
    {"BD", "bass drum"}, {"SD", "snare"}, {"TT", "tom"}, {"CY", "cymbal"}, {"HH", "hi-hat"},
};

const char* DrumLabel(int voice) {
    return voice >= 7 && voice <= 11 ? kDrums[voice - 7].label : "";
}

}  // namespace

std::string NoteName(int note) {
    static constexpr const char* kNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    return kNames[note % 12] + std::to_string(note / 12 - 1);
}

std::string TickSeconds(uint32_t tick) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", double(tick) * 2 * 65'536 / 1'193'182);
    return text;
}

SongRoll RecordSongRoll(Show& show, const std::function<void()>& fmStartup, uint32_t tickLimit) {
    // The names as the song spells them, before the resolution writes record references over
    // their first two bytes.
    std::map<uint16_t, std::string> names;
    for (const SongVoice& r : show.music.songVoices)
        for (int16_t i = 0; i < r.instrumentCount; ++i) {
            const uint16_t event = uint16_t(r.firstInstrument + i * kInstrumentEventSize);
            names.emplace(event, NameText(show.songSegment, uint16_t(event + 2)));
        }

    SongRoll roll;
    roll.songMode = show.music.songMode;
    KeyWatcher keys;
    show.pc.AdLib().AddSink(&keys);
    fmStartup();
    // The FM start-up keys every voice off; what counts starts with the first song tick.
    for (int v = 1; v <= kVoices; ++v) keys.Take(v);

    MusicState& m = show.music;
    m.musicRunning = 1;
    std::array<std::optional<RollNote>, kVoices + 1> sounding;
    std::array<int16_t, kVoices> applied{};
    uint32_t tick = 0;
    while (tick < tickLimit) {
        const uint16_t before = m.currentSongTick;
        TimerTickHandler(show);
        const bool ran = m.currentSongTick != before || m.songFinished == 1;
        if (!ran) continue;
        for (int v = 1; v <= kVoices; ++v) {
            const SongVoice& r = m.songVoices[size_t(v - 1)];
            const auto change = keys.Take(v);
            if (change.went && sounding[size_t(v)]) {
                sounding[size_t(v)]->end = tick;
                roll.notes.push_back(*sounding[size_t(v)]);
                sounding[size_t(v)].reset();
            }
            // A key-on in this tick is the note event the voice's note step has just taken.
            if (change.rose && change.on) {
                const uint16_t note = show.songSegment.GetWord(uint16_t(r.nextNote - 4));
                sounding[size_t(v)] = RollNote{v, note, tick, tick};
            }
            if (m.songFinished == 1) continue;  // the rewind has reset the cursors
            if (r.instrumentsApplied != applied[size_t(v - 1)]) {
                applied[size_t(v - 1)] = r.instrumentsApplied;
                const uint16_t event = uint16_t(r.nextInstrument - kInstrumentEventSize);
                const bool resolved = event < m.eventRecord.size() && m.eventRecord[event] != 0;
                roll.instruments.push_back({v, tick, names[event], resolved});
            }
        }
        ++tick;
        if (m.songFinished == 1) {
            roll.passEnd = tick - 1;
            break;
        }
    }
    for (auto& s : sounding)
        if (s) {
            s->end = tick;
            roll.notes.push_back(*s);
        }
    roll.ticks = tick;
    show.pc.AdLib().RemoveSink(&keys);
    std::stable_sort(roll.notes.begin(), roll.notes.end(),
                     [](const RollNote& a, const RollNote& b) { return a.start < b.start; });
    return roll;
}

Picture DrawSongRoll(const SongRoll& roll) {
    // Time: whole pixels per song tick, about 1800 pixels for the pass.
    const uint32_t span = std::max<uint32_t>(roll.passEnd ? *roll.passEnd + 1 : roll.ticks, 1);
    const int perTick = int(std::clamp<uint32_t>(1800 / span, 1, 4));
    // Notes: the range played, with two semitones of room, 6 pixels a semitone.
    // A note number beyond 127 has no row: the picture stops there.
    constexpr int kTopNote = 127;
    int low = 107, high = 12;
    for (const RollNote& n : roll.notes) {
        if (n.note > kTopNote) continue;
        low = std::min<int>(low, n.note);
        high = std::max<int>(high, n.note);
    }
    if (low > high) std::swap(low, high);
    low = std::max(0, low - 2);
    high = std::min(kTopNote, high + 2);
    constexpr int kRowPx = 6;
    constexpr int kLeft = 64;
    constexpr int kRight = 24;
    constexpr int kTitle = 24;
    constexpr int kBandRow = 18;
    const int voices = roll.songMode == 1 ? 9 : kVoices;
    const int bandTop = kTitle;
    const int rollTop = bandTop + voices * kBandRow + 8;
    const int rollHeight = (high - low + 1) * kRowPx;
    const int rollWidth = int(span) * perTick;
    const int axisTop = rollTop + rollHeight + 4;
    // Below the roll: the ticks, the same times in seconds, and in percussive mode the drums'
    // legend.
    const int secondsTop = axisTop + 16;
    const int legendTop = secondsTop + 20;
    Canvas canvas(kLeft + rollWidth + kRight, (roll.songMode == 0 ? legendTop : secondsTop) + 20);
    auto X = [&](uint32_t tick) { return kLeft + int(tick) * perTick; };
    auto Y = [&](int note) { return rollTop + (high - note) * kRowPx; };

    // Grid: a line every 16 ticks, labels where they do not crowd, a brighter line at every C.
    uint32_t labelStep = 16;
    while (int(labelStep) * perTick < 64) labelStep *= 2;
    for (uint32_t t = 0; t <= span; t += 16) {
        canvas.Fill(X(t), rollTop, 1, rollHeight, t % labelStep == 0 ? kOctave : kGrid);
        if (t % labelStep != 0) continue;
        canvas.Text(X(t), axisTop, std::to_string(t), kText);
        canvas.Text(X(t), secondsTop, TickSeconds(t), kText);
    }
    canvas.Text(4, axisTop, "tick", kText);
    canvas.Text(4, secondsTop, "time", kText);
    if (roll.songMode == 0) {
        std::string legend = "drums:";
        for (int v = 7; v <= 11; ++v)
            legend += std::string(v == 7 ? " " : ", ") + std::to_string(v) + " " +
                      kDrums[v - 7].label + " " + kDrums[v - 7].name;
        canvas.Text(kLeft, legendTop, legend, kText);
    }
    for (int note = low; note <= high; ++note) {
        if (note % 12 != 0) continue;
        canvas.Fill(kLeft, Y(note) + kRowPx - 1, rollWidth, 1, kOctave);
        canvas.Text(4, Y(note) + kRowPx - 12, NoteName(note), kText);
    }

    // The band: one row per voice, its number and colour at the left, each instrument change
    // as a mark with the song's name for it (a "?" after a name the bank lacks).
    for (int v = 1; v <= voices; ++v) {
        const int y = bandTop + (v - 1) * kBandRow;
        const Rgb c = kVoiceColours[v - 1];
        canvas.Fill(4, y + 4, 8, 8, c);
        // Appended piece by piece: GCC 12 warns of an overlap that cannot happen (-Wrestrict, a
        // known false positive) in " " + a string.
        std::string label = std::to_string(v);
        if (roll.songMode == 0) {
            label += ' ';
            label += DrumLabel(v);
        }
        canvas.Text(16, y, label, c);
    }
    for (size_t k = 0; k < roll.instruments.size(); ++k) {
        const RollInstrument& e = roll.instruments[k];
        if (e.voice < 1 || e.voice > voices) continue;
        const int y = bandTop + (e.voice - 1) * kBandRow;
        const Rgb c = kVoiceColours[e.voice - 1];
        int clip = kLeft + rollWidth + kRight;
        for (size_t j = k + 1; j < roll.instruments.size(); ++j)
            if (roll.instruments[j].voice == e.voice) {
                clip = X(roll.instruments[j].tick) - 1;
                break;
            }
        canvas.Fill(X(e.tick), y, 1, kBandRow - 2, c);
        canvas.Text(X(e.tick) + 3, y, e.name + (e.resolved ? "" : "?"), c, clip);
        for (int j = rollTop; j < rollTop + rollHeight; j += 3) canvas.Pixel(X(e.tick), j, Dim(c));
    }

    // The notes, in their voice's colour; a pixel column of background ends each one so that
    // repeated notes stay apart. Rests are the gaps between them. Where two voices sound the same
    // note at once, the later one takes only the lower half of the row, so both stay visible.
    std::vector<uint8_t> owner(size_t(canvas.Width()) * size_t(canvas.Height()), 0);
    for (const RollNote& n : roll.notes) {
        if (n.voice < 1 || n.voice > kVoices || n.note < low || n.note > high) continue;
        const int x = X(n.start);
        int w = int(n.end - n.start) * perTick;
        if (w > 1) w -= 1;
        if (w < 1) w = 1;
        const int y = Y(n.note);
        for (int j = y; j < y + kRowPx - 1; ++j)
            for (int i = x; i < x + w; ++i) {
                if (i < 0 || j < 0 || i >= canvas.Width() || j >= canvas.Height()) continue;
                uint8_t& o = owner[size_t(j) * size_t(canvas.Width()) + size_t(i)];
                const bool upper = j < y + (kRowPx - 1) / 2;
                if (o != 0 && o != n.voice && upper) continue;
                o = uint8_t(n.voice);
                canvas.Pixel(i, j, kVoiceColours[n.voice - 1]);
            }
    }

    std::string title = "song pass: ";
    title += roll.passEnd ? std::to_string(*roll.passEnd) + " ticks"
                          : "no end within " + std::to_string(roll.ticks) + " ticks";
    title += roll.songMode == 0 ? ", percussive mode" : ", melodic mode";
    canvas.Text(kLeft, 4, title, kText);
    if (roll.passEnd) {
        canvas.Fill(X(*roll.passEnd), bandTop, 1, axisTop - bandTop, kPassEnd);
        const std::string label = "pass end " + std::to_string(*roll.passEnd);
        const int right = X(*roll.passEnd) - 4;
        canvas.Text(std::max(kLeft, right - int(label.size()) * 8), 4, label, kPassEnd);
    }
    return canvas.Take();
}

}  // namespace ts
