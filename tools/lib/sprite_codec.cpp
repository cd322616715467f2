// Run-length sprite writer: cuts each row into Skip, Literal and Fill runs that meet given
// counts, and the matching reader.
#include "tools/lib/sprite_codec.h"

#include <algorithm>
#include <stdexcept>

namespace ts::assets {
namespace {

// These values are the kind bytes of the stream: Write stores them as they are, and DecodeSprite
// rejects anything above kFill, so kFill has to stay the largest.
enum Kind : uint8_t { kSkip = 0, kLiteral = 1, kFill = 2 };

// Runs in a Row lie side by side from column 0 to the image width. The start is kept only for
// looking up pixels and is never written, so a gap or overlap would shift the rest of the row when
// read.
struct Run {
    Kind kind;
    int start;   // first column
    int length;  // pixels
};

using Row = std::vector<Run>;

// Skip pixels are left out because they add nothing to the size beyond their run's two bytes.
struct Totals {
    int skips = 0, literals = 0, fills = 0, fillPixels = 0, literalPixels = 0;
};

// Recounts from scratch. EncodeSprite calls it after each change in its first three steps instead
// of adjusting the totals by hand.
Totals Count(const std::vector<Row>& rows) {
    Totals t;
    for (const Row& row : rows) {
        for (const Run& run : row) {
            if (run.kind == kSkip) ++t.skips;
            if (run.kind == kLiteral) ++t.literals, t.literalPixels += run.length;
            if (run.kind == kFill) ++t.fills, t.fillPixels += run.length;
        }
    }
    return t;
}

// Appends literal pixels [start, start + length) as runs of at most `longest` pixels.
void PushLiteral(Row& row, int start, int length, int longest) {
    // A length of 0 adds no run, which NaturalRow relies on when a Fill follows directly on
    // another run. With longest 66, 150 pixels become 66, 66 and 18.
    while (length > 0) {
        int n = std::min(length, longest);
        row.push_back({kLiteral, start, n});
        start += n;
        length -= n;
    }
}

// The natural cut of one row: every stretch of one colour of at least minFill pixels is a Fill
// (pieces of at most `longest`), everything else joins the Literal between them.
Row NaturalRow(const SpriteImage& img, int y, const SpriteTarget& t) {
    Row row;
    int x = 0;
    while (x < img.width) {
        if (img.At(x, y) == kSkipPixel) {
            int e = x;
            while (e < img.width && img.At(e, y) == kSkipPixel) ++e;
            row.push_back({kSkip, x, e - x});
            x = e;
            continue;
        }
        // Marks the first column not yet covered by a run. Short stretches move only x, so they
        // pile up behind it until a Fill, a Skip or the row's end flushes them.
        int litStart = x;
        while (x < img.width && img.At(x, y) != kSkipPixel) {
            int e = x;
            while (e < img.width && img.At(e, y) == img.At(x, y)) ++e;
            if (e - x >= t.minFill) {
                PushLiteral(row, litStart, x - litStart, t.longestRun);
                int s = x;
                while (e - s >= t.minFill) {
                    int n = std::min(e - s, t.longestRun);
                    // Shortens this piece when the rest would be too short to be a Fill. With 68
                    // pixels, longest 66 and minFill 3, a piece of 66 would leave 2, so it takes
                    // 65 and leaves 3.
                    if (e - s - n > 0 && e - s - n < t.minFill) n = e - s - t.minFill;
                    row.push_back({kFill, s, n});
                    s += n;
                }
                litStart = s;
                x = e;
            } else {
                x = e;
            }
        }
        PushLiteral(row, litStart, x - litStart, t.longestRun);
    }
    return row;
}

[[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error("sprite encoding: " + why);
}

// Turns the Fill at row[i] into literal pixels, merging with Literal neighbours.
void Demote(Row& row, std::size_t i) {
    // The right neighbour is absorbed first because erasing it leaves index i valid; the left one
    // then takes the whole. The length is not checked here, so the caller must test MergedLength
    // beforehand.
    row[i].kind = kLiteral;
    if (i + 1 < row.size() && row[i + 1].kind == kLiteral) {
        row[i].length += row[i + 1].length;
        row.erase(row.begin() + std::ptrdiff_t(i) + 1);
    }
    if (i > 0 && row[i - 1].kind == kLiteral) {
        row[i - 1].length += row[i].length;
        row.erase(row.begin() + std::ptrdiff_t(i));
    }
}

int MergedLength(const Row& row, std::size_t i) {
    int n = row[i].length;
    if (i + 1 < row.size() && row[i + 1].kind == kLiteral) n += row[i + 1].length;
    if (i > 0 && row[i - 1].kind == kLiteral) n += row[i - 1].length;
    return n;
}

// The result tells how Demote changes the Literal count: 0 neighbours add one Literal, 1 leaves
// the count alone, 2 remove one. The Fill count drops by one in each case.
int LiteralNeighbours(const Row& row, std::size_t i) {
    int n = 0;
    if (i + 1 < row.size() && row[i + 1].kind == kLiteral) ++n;
    if (i > 0 && row[i - 1].kind == kLiteral) ++n;
    return n;
}

// Each run is a kind byte and a length byte, followed by one byte a pixel for a Literal, one
// colour for a Fill and nothing for a Skip.
void Write(const SpriteImage& img, const std::vector<Row>& rows, std::vector<uint8_t>& out) {
    out.push_back(uint8_t(img.width));
    out.push_back(uint8_t(img.height));
    for (int y = 0; y < img.height; ++y) {
        for (const Run& run : rows[std::size_t(y)]) {
            out.push_back(run.kind);
            out.push_back(uint8_t(run.length));
            if (run.kind == kLiteral) {
                for (int x = run.start; x < run.start + run.length; ++x) {
                    out.push_back(uint8_t(img.At(x, y)));
                }
            } else if (run.kind == kFill) {
                out.push_back(uint8_t(img.At(run.start, y)));
            }
        }
    }
}

}  // namespace

// Starts from the natural cut and only moves, merges or splits run boundaries, so the picture
// stays the same while the counts approach the target. The order matters: the first two steps
// settle the Fill pixels, and the last two change no pixel totals. The finished bytes are then
// read back and measured.
std::vector<uint8_t> EncodeSprite(const SpriteImage& img, const SpriteTarget& t) {
    // Width, height and run lengths are stored in one byte each, hence the limit of 255.
    if (img.width < 1 || img.width > 255 || img.height < 1 || img.height > 255 ||
        img.pixels.size() != std::size_t(img.width) * std::size_t(img.height)) {
        Fail("image size out of range");
    }
    for (int p : img.pixels) {
        if (p != kSkipPixel && (p < 0 || p > 255)) Fail("pixel is not a palette index");
    }
    std::vector<Row> rows;
    for (int y = 0; y < img.height; ++y) rows.push_back(NaturalRow(img, y, t));

    Totals tot = Count(rows);
    // No later step touches Skip runs, so a mismatch here is final.
    if (tot.skips != t.skips) Fail("the image has " + std::to_string(tot.skips) + " skip runs");
    // The size fixes the literal pixels: 2 header bytes, 2 a run, one colour byte a Fill and
    // one byte a literal pixel. The rest of the drawn pixels are Fill pixels.
    const int literalPixelsWanted = t.bytes - 2 - 2 * (t.skips + t.literals + t.fills) - t.fills;
    // With 7173 bytes, 14 skips, 407 literals and 473 fills, the Literal pixels come to 7173 - 2 -
    // 2 * 894 - 473 = 4910, and all other drawn pixels must be in Fills.
    const int wantFillPixels = tot.fillPixels + tot.literalPixels - literalPixelsWanted;

    // Runs of exactly the longest length are left alone, because the final check demands that one
    // such run exists. Steps 2 and 4 also keep the runs they lengthen below that length.
    auto protectedRun = [&](const Run& r) { return r.length == t.longestRun; };

    // 1. Give up Fills, shortest first, until neither the Fill nor the Literal count is above
    //    its target. A Fill between two Literals lowers both counts.
    while (tot.fills > t.fills || tot.literals > t.literals) {
        // While there are too many Literals, only Fills between two Literals qualify, even if that
        // takes the Fill count below its target; step 3 can make up the shortage by cutting.
        bool wantFewerLiterals = tot.literals > t.literals;
        int best = -1;
        std::size_t bestRow = 0, bestRun = 0;
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t i = 0; i < rows[y].size(); ++i) {
                const Run& r = rows[y][i];
                if (r.kind != kFill || protectedRun(r)) continue;
                if (MergedLength(rows[y], i) > t.longestRun) continue;
                int nb = LiteralNeighbours(rows[y], i);
                if (wantFewerLiterals && nb < 2) continue;
                // Without a Literal beside it, the Fill would become a new Literal and raise that
                // count.
                if (!wantFewerLiterals && nb == 0) continue;
                int score = r.length;
                // The strict comparison keeps the first of equally short Fills, so the same input
                // gives the same bytes.
                if (best < 0 || score < best) best = score, bestRow = y, bestRun = i;
            }
        }
        if (best < 0) Fail("no Fill can be given up");
        Demote(rows[bestRow], bestRun);
        tot = Count(rows);
    }
    // The steps below never turn Literal pixels into Fill pixels, so a shortage cannot be made up.
    if (tot.fillPixels < wantFillPixels) {
        Fail("too few Fill pixels: " + std::to_string(tot.fillPixels) + " of " +
             std::to_string(wantFillPixels));
    }

    // 2. Hand Fill pixels to a neighbouring Literal, longest Fill first.
    while (tot.fillPixels > wantFillPixels) {
        int best = -1;
        std::size_t by = 0, bi = 0;
        for (std::size_t y = 0; y < rows.size(); ++y) {
            for (std::size_t i = 0; i < rows[y].size(); ++i) {
                const Run& r = rows[y][i];
                // A Fill already at minFill has nothing to spare.
                if (r.kind != kFill || protectedRun(r) || r.length <= t.minFill) continue;
                bool left = i > 0 && rows[y][i - 1].kind == kLiteral &&
                            rows[y][i - 1].length < t.longestRun - 1;
                bool right = i + 1 < rows[y].size() && rows[y][i + 1].kind == kLiteral &&
                             rows[y][i + 1].length < t.longestRun - 1;
                if (!left && !right) continue;
                if (r.length > best) best = r.length, by = y, bi = i;
            }
        }
        if (best < 0) Fail("no Fill can give up a pixel");
        Row& row = rows[by];
        // Takes no more than the surplus and leaves minFill pixels. A Fill of 10 with minFill 3
        // and a surplus of 12 offers 7; beside a Literal of 60, with longest 66, that drops to 5.
        int give = std::min(tot.fillPixels - wantFillPixels, row[bi].length - t.minFill);
        // The right neighbour is preferred. The else branch may use row[bi - 1] unchecked because
        // the search accepted this Fill only with a usable Literal on one side.
        if (bi + 1 < row.size() && row[bi + 1].kind == kLiteral &&
            row[bi + 1].length < t.longestRun - 1) {
            give = std::min(give, t.longestRun - 1 - row[bi + 1].length);
            give = std::max(give, 1);
            row[bi].length -= give;
            row[bi + 1].start -= give;
            row[bi + 1].length += give;
        } else {
            give = std::min(give, t.longestRun - 1 - row[bi - 1].length);
            give = std::max(give, 1);
            row[bi - 1].length += give;
            // The start moves along with the boundary but stays inside the same colour, which
            // Write reads from the Fill's first pixel.
            row[bi].start += give;
            row[bi].length -= give;
        }
        tot = Count(rows);
    }

    // 3. Cut runs in two, longest first, in rows that have room, until the counts are met.
    //    The busiest row takes the cuts first, up to the most runs a row may have.
    std::size_t busiest = 0;
    for (std::size_t y = 0; y < rows.size(); ++y)
        if (rows[y].size() > rows[busiest].size()) busiest = y;
    // Callers pass twice the shortest length allowed for a half, so both halves are valid runs. A
    // cut adds to the count of its kind and leaves the pixel totals as they are.
    auto split = [&](Kind kind, int minLength) {
        int best = -1;
        std::size_t by = 0, bi = 0;
        // The first pass looks only at the busiest row if it has room; the second opens the search
        // to every row below the limit.
        for (int pass = 0; pass < 2 && best < 0; ++pass) {
            bool onlyBusiest = pass == 0 && int(rows[busiest].size()) < t.maxRunsPerRow;
            for (std::size_t y = 0; y < rows.size(); ++y) {
                if (int(rows[y].size()) >= t.maxRunsPerRow) continue;
                if (onlyBusiest && y != busiest) continue;
                for (std::size_t i = 0; i < rows[y].size(); ++i) {
                    const Run& r = rows[y][i];
                    if (r.kind != kind || protectedRun(r) || r.length < minLength) continue;
                    if (r.length > best) best = r.length, by = y, bi = i;
                }
            }
        }
        if (best < 0) Fail("no run can be cut");
        Run& r = rows[by][bi];
        // The second half takes the odd pixel: 7 becomes 3 and 4.
        int a = r.length / 2;
        Run second{kind, r.start + a, r.length - a};
        r.length = a;
        // The insertion can move the row's storage, so r must not be used after it.
        rows[by].insert(rows[by].begin() + std::ptrdiff_t(bi) + 1, second);
    };
    while (tot.fills < t.fills) split(kFill, 2 * t.minFill), tot = Count(rows);
    while (tot.literals < t.literals) split(kLiteral, 2), tot = Count(rows);

    // 4. Give the busiest row the most runs a row may have, taking each run it gains from a
    //    pair of neighbouring runs of the same kind elsewhere, so the counts stay as they are.
    auto runsIn = [](const Row& r) { return int(r.size()); };
    // Each turn cuts one run here and joins one pair elsewhere, so a row of 15 with a limit of 18
    // needs three exchanges.
    while (runsIn(rows[busiest]) < t.maxRunsPerRow) {
        // A run of the busiest row to cut.
        Row& row = rows[busiest];
        // The row's size stands for "none found".
        std::size_t cut = row.size();
        for (std::size_t i = 0; i < row.size(); ++i) {
            const Run& r = row[i];
            bool ok = (r.kind == kLiteral && r.length >= 2) ||
                      (r.kind == kFill && r.length >= 2 * t.minFill);
            if (ok && !protectedRun(r) && (cut == row.size() || r.length > row[cut].length))
                cut = i;
        }
        if (cut == row.size()) Fail("the busiest row cannot take another run");
        Kind kind = row[cut].kind;
        // A pair to join in another row: same kind, same colour for Fills, not too long.
        bool joined = false;
        for (std::size_t y = 0; y < rows.size() && !joined; ++y) {
            // Rows already at the minimum give up nothing, so a join cannot take a row below it.
            if (y == busiest || runsIn(rows[y]) <= t.minRunsPerRow) continue;
            Row& other = rows[y];
            for (std::size_t i = 0; i + 1 < other.size(); ++i) {
                const Run& a = other[i];
                const Run& b = other[i + 1];
                if (a.kind != kind || b.kind != kind || a.length + b.length >= t.longestRun)
                    continue;
                // A Fill stores a single colour, so joining two colours would change the picture.
                if (kind == kFill && img.At(a.start, int(y)) != img.At(b.start, int(y))) continue;
                other[i].length += b.length;
                other.erase(other.begin() + std::ptrdiff_t(i) + 1);
                joined = true;
                break;
            }
        }
        if (!joined) Fail("no runs to join for the busiest row");
        // The index is still good, since the search for a pair skipped the busiest row.
        Run& r = row[cut];
        int a = r.length / 2;
        Run second{kind, r.start + a, r.length - a};
        r.length = a;
        row.insert(row.begin() + std::ptrdiff_t(cut) + 1, second);
    }

    std::vector<uint8_t> out;
    Write(img, rows, out);
    SpriteStats s = DecodeSprite(out);
    if (s.bytes != t.bytes || s.skips != t.skips || s.literals != t.literals ||
        s.fills != t.fills) {
        Fail("counts not met: " + std::to_string(s.bytes) + " bytes, " + std::to_string(s.skips) +
             "/" + std::to_string(s.literals) + "/" + std::to_string(s.fills));
    }
    // Must match exactly: an image that yields no run of this length is refused.
    if (s.longestRun != t.longestRun) Fail("longest run " + std::to_string(s.longestRun));
    if (s.fills > 0 && s.shortestFill < t.minFill) Fail("a Fill is too short");
    // Both ends must be reached exactly, not merely respected. No step works towards the minimum,
    // so some row has to arrive at it by itself.
    if (s.minRunsPerRow != t.minRunsPerRow || s.maxRunsPerRow != t.maxRunsPerRow) {
        Fail("runs per row " + std::to_string(s.minRunsPerRow) + ".." +
             std::to_string(s.maxRunsPerRow));
    }
    if (s.skipAtRowEdge) Fail("a Skip run touches a row's end");
    return out;
}

// Rows have no end marker: one is complete when its run lengths add up to the width. Bytes after
// the last row are ignored, and the returned byte count tells where they begin.
SpriteStats DecodeSprite(std::span<const uint8_t> bytes) {
    SpriteStats s;
    std::size_t pos = 0;
    auto next = [&]() -> uint8_t {
        // Every read goes through this check, so truncated data throws.
        if (pos >= bytes.size()) throw std::runtime_error("sprite: data ends inside the sprite");
        return bytes[pos++];
    };
    s.width = next();
    s.height = next();
    // Starting with everything skipped means that Skip runs need no writes.
    s.pixels.assign(std::size_t(s.width) * std::size_t(s.height), kSkipPixel);
    s.minRunsPerRow = 1 << 30;
    for (int y = 0; y < s.height; ++y) {
        int x = 0, runs = 0;
        while (x < s.width) {
            uint8_t kind = next();
            int length = next();
            ++runs;
            if (kind > kFill) throw std::runtime_error("sprite: unknown run kind");
            // Checked before any pixel is stored, so a run cannot spill into the next row or past
            // the buffer.
            if (x + length > s.width) throw std::runtime_error("sprite: run overshoots the row");
            // Noted for runs of every kind and not refused. Such a run leaves x where it is but
            // still consumes bytes, so the loop cannot go on past the end of the data.
            if (length == 0) s.literalZero = true;
            s.longestRun = std::max(s.longestRun, length);
            std::size_t at = std::size_t(y) * std::size_t(s.width) + std::size_t(x);
            if (kind == kSkip) {
                ++s.skips;
                if (x == 0 || x + length == s.width) s.skipAtRowEdge = true;
            } else if (kind == kLiteral) {
                ++s.literals;
                for (int i = 0; i < length; ++i) s.pixels[at + std::size_t(i)] = next();
            } else {
                ++s.fills;
                uint8_t c = next();
                for (int i = 0; i < length; ++i) s.pixels[at + std::size_t(i)] = c;
                // Zero means that no Fill has been seen yet, so the first one sets the value.
                if (s.shortestFill == 0 || length < s.shortestFill) s.shortestFill = length;
            }
            x += length;
        }
        s.minRunsPerRow = std::min(s.minRunsPerRow, runs);
        s.maxRunsPerRow = std::max(s.maxRunsPerRow, runs);
    }
    // Without rows the starting value of 1 << 30 would remain.
    if (s.height == 0) s.minRunsPerRow = 0;
    s.bytes = int(pos);
    return s;
}

}  // namespace ts::assets
