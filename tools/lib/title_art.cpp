// The title screen: a night scene at dusk with a neon floor, the show's lettering, and a framed
// window in which a ringed planet turns. Everything is computed here from a few formulas, so the
// binaries can be rebuilt byte for byte.
#include "tools/lib/title_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/vga.h"

namespace ts::assets {

const SpriteTarget kFrameTargets[kFrameCount] = {
    {.bytes = 7173, .skips = 14, .literals = 407, .fills = 473},
    {.bytes = 7190, .skips = 14, .literals = 392, .fills = 460},
    {.bytes = 7191, .skips = 14, .literals = 391, .fills = 459},
    {.bytes = 7161, .skips = 0, .literals = 408, .fills = 475},
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// Palette layout: which ramp lives where.
constexpr int kBlack = 0;
constexpr int kWhite = 1;
constexpr int kSky = 16;     // 32: night blue through violet to the glow at the horizon
constexpr int kSun = 48;     // 32: deep red to pale yellow
constexpr int kGold = 80;    // 32: the lettering
constexpr int kSteel = 112;  // 32: frames and bevels
constexpr int kTeal = 144;   // 32: the planet's sea bands
constexpr int kAmber = 176;  // 32: the planet's land bands and its ring
constexpr int kDusk = 208;   // 32: mountains and nebula
constexpr int kNeon = 240;   // 8 magenta, then 7 cyan: the floor grid and small lettering
constexpr int kNeonCyan = 248;

struct Rgb {
    int r, g, b;
};

// Ordered-dither threshold, 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

double Threshold(int x, int y) {
    return (kBayer[y & 3][x & 3] + 0.5) / 16.0;
}

// A level between 0 and top, dithered: picks floor or ceiling of v by the threshold matrix.
int Dither(double v, int x, int y, int top) {
    int lo = int(std::floor(v));
    int level = (v - lo) > Threshold(x, y) ? lo + 1 : lo;
    return std::clamp(level, 0, top);
}

void Ramp(std::vector<uint8_t>& pal, int first, int count, std::initializer_list<Rgb> keys) {
    std::vector<Rgb> k(keys);
    for (int i = 0; i < count; ++i) {
        double t = double(i) / double(count - 1) * double(k.size() - 1);
        std::size_t a = std::min(std::size_t(t), k.size() - 2);
        double f = t - double(a);
        auto mix = [&](int p, int q) { return int(std::lround(p + (q - p) * f)); };
        std::size_t at = std::size_t(first + i) * 3;
        pal[at + 0] = uint8_t(mix(k[a].r, k[a + 1].r));
        pal[at + 1] = uint8_t(mix(k[a].g, k[a + 1].g));
        pal[at + 2] = uint8_t(mix(k[a].b, k[a + 1].b));
    }
}

// Integer hash noise in [0, 1).
double Hash(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return double(h & 0xFFFFFF) / double(0x1000000);
}

// Smooth value noise with a cell size in pixels.
double Noise(double x, double y, double cell, int seed) {
    double fx = x / cell, fy = y / cell;
    int ix = int(std::floor(fx)), iy = int(std::floor(fy));
    double tx = fx - ix, ty = fy - iy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    double c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * tx) * (1 - ty) + (c + (d - c) * tx) * ty;
}

double Clouds(double x, double y, int seed) {
    return 0.55 * Noise(x, y, 24, seed) + 0.3 * Noise(x, y, 11, seed + 1) +
           0.15 * Noise(x, y, 5, seed + 2);
}

// ---- The window's deep-space backdrop, shared by the picture and the frames ----

// Pixel (x, y) of the 84 x 106 window: dark space, a violet nebula in a few flat steps, stars.
int SpaceBackdrop(int x, int y) {
    if (y == 0 || x == 0) return kBlack;  // the shadow the frame's lip casts into the window
    double c = Clouds(x + 300, y + 40, 7);
    double v = (c - 0.38) * 30.0;  // nebula steps
    int level;
    if (v < 0) {
        level = -1;
    } else {
        double step = std::floor(v / 3.0) * 3.0;  // flat terraces, dithered at their edges
        double edge = v - step;
        level = int(step / 3.0) + ((edge > 2.4 && edge - 2.4 > Threshold(x, y) * 0.6) ? 1 : 0);
    }
    if (Hash(x, y, 99) < 0.012) return Hash(x, y, 98) < 0.5 ? kWhite : kSteel + 24;
    if (level < 0) return kSky + (y < 53 ? 0 : 1);
    return kDusk + 2 + std::min(level, 9) * 2;
}

// ---- The planet ----

constexpr double kPlanetX = 41.5, kPlanetY = 46.5, kPlanetR = 26.5;
constexpr double kRingOuterA = 41.0, kRingOuterB = 10.5, kRingInnerA = 32.0, kRingInnerB = 8.0;

// The ringed planet over the backdrop, for a phase of its turn (0-3).
int FramePixel(int x, int y, int phase) {
    double px = x + 0.5 - kPlanetX, py = y + 0.5 - kPlanetY;
    const double turn = phase * kPi / 2.0;
    // The ring lies in a plane tilted towards the viewer: an ellipse on screen.
    double ringT =
        (px * px) / (kRingOuterA * kRingOuterA) + (py * py) / (kRingOuterB * kRingOuterB);
    double ringI =
        (px * px) / (kRingInnerA * kRingInnerA) + (py * py) / (kRingInnerB * kRingInnerB);
    bool onRing = ringT <= 1.0 && ringI > 1.0;
    bool ringFront = py > 0;
    double d2 = px * px + py * py;
    bool onPlanet = d2 < kPlanetR * kPlanetR;
    auto ringColour = [&]() {
        double a = std::atan2(py / kRingOuterB, px / kRingOuterA);
        double band = std::sqrt(ringT);  // 0 at the centre, 1 at the outer rim
        int base = band > 0.93 ? 10 : band > 0.86 ? 18 : 14;
        double sparkle = std::cos(16 * a - turn);
        int lift = sparkle > 0.55 ? 6 : 0;
        if (py < 0) base -= 6;  // the far side of the ring lies in the planet's shadow side
        return kAmber + std::clamp(base + lift, 0, 31);
    };
    if (onRing && (ringFront || !onPlanet)) return ringColour();
    if (onPlanet) {
        double nx = px / kPlanetR, ny = py / kPlanetR;
        double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        // Light from the upper left, a little in front.
        double lit = std::max(0.0, -0.55 * nx - 0.5 * ny + 0.67 * nz);
        double shade = 0.12 + 0.88 * lit;
        double lon = std::atan2(nx, nz);
        double band = std::sin(4 * lon + turn);  // eight bands, a quarter band further each phase
        // The band edges are dithered from one colour to the other, so a quarter band's turn
        // from frame to frame reads as a roll rather than a jump.
        double mixT = std::clamp((band + 0.3) / 0.6, 0.0, 1.0);
        int ramp = mixT > Threshold(x + 1, y + 2) ? kTeal : kAmber;
        double v = shade * 29.0;
        return ramp + Dither(v, x, y, 31);
    }
    return SpaceBackdrop(x, y);
}

// The frames leave a strip of the backdrop to the picture, which holds the same pixels there.
bool InSkipStrip(int x, int y) {
    return y >= 88 && y < 102 && x >= 4 && x < 16;
}

// ---- The picture ----

// 5 x 7 letters of the lettering.
struct Glyph {
    char c;
    std::array<std::string_view, 7> rows;
};
constexpr Glyph kFont[] = {
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'C', {".####", "#....", "#....", "#....", "#....", "#....", ".####"}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

const Glyph& Find(char c) {
    for (const Glyph& g : kFont)
        if (g.c == c) return g;
    throw std::logic_error("no glyph");
}

// Is (x, y) inside the text drawn with its top-left at (x0, y0), each font pixel scale wide?
bool TextCovers(std::string_view text, int x0, int y0, int scale, int gap, int x, int y) {
    if (y < y0 || y >= y0 + 7 * scale || x < x0) return false;
    int cell = 5 * scale + gap;
    int i = (x - x0) / cell;
    if (i >= int(text.size())) return false;
    int cx = (x - x0) % cell;
    if (cx >= 5 * scale) return false;
    return Find(text[std::size_t(i)])
               .rows[std::size_t((y - y0) / scale)][std::size_t(cx / scale)] == '#';
}

constexpr int kHorizon = 140;
constexpr int kPanelL = kFrameX - 6, kPanelT = kFrameY - 6;
constexpr int kPanelR = kFrameX + kFrameWidth + 5, kPanelB = kFrameY + kFrameHeight + 5;

struct Line {
    std::string_view text;
    int x, y, scale, gap;
};
constexpr Line kTitle[] = {{"TITLE", 148, 18, 5, 5}, {"SHOW", 163, 60, 5, 5}};
constexpr Line kPrompt = {"PRESS ESC", 173, 184, 1, 2};

int SkyPixel(int x, int y) {
    // Night above, violet, then the glow of the sunken sun at the horizon; black at the very top.
    double t = double(y) / kHorizon;
    double v = -4.0 + std::pow(t, 1.2) * 35.5;
    if (v < 0) {
        return Hash(x, y, 5) * 4.0 < v + 4.0 ? kSky : kBlack;
    }
    // A few stars where the sky is still dark.
    if (v < 10 && Hash(x, y, 77) < 0.0035) return Hash(x, y, 78) < 0.4 ? kWhite : kSteel + 22;
    return kSky + Dither(v, x, y, 31);
}

int SunPixel(int x, int y, bool& covered) {
    const double cx = 222, cy = kHorizon - 2, r = 34;
    double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
    covered = false;
    if (dx * dx + dy * dy > r * r || y >= kHorizon) return 0;
    // Bands cut from the lower half, thicker towards the horizon.
    double below = (y - (cy - r * 0.8));
    if (below > 0) {
        double period = 6.0;
        double gapWidth = 0.8 + below / 9.0;
        if (std::fmod(below, period) < std::min(gapWidth, 4.5)) return 0;
    }
    covered = true;
    double t = (y - (cy - r)) / r;  // 0 at the top, 1 at the horizon
    return kSun + Dither(31 - t * 24.0, x, y, 31);
}

double Ridge(double x, int seed, double base, double height) {
    return base - height * (0.6 * Noise(x, 0, 38, seed) + 0.3 * Noise(x, 0, 13, seed + 1) +
                            0.1 * Noise(x, 0, 5, seed + 2));
}

int GroundPixel(int x, int y) {
    // A black floor with a glowing grid running to a vanishing point on the horizon.
    const double vx = 160;
    double depth = double(y - kHorizon) + 0.5;  // rows below the horizon
    int glow = std::clamp(int(depth / 7.5), 0, 7);
    if (depth < 2.5) return kNeon + 1;  // the horizon line itself
    // Cross lines every 10 units of distance, from the bottom of the screen to 100 units out.
    double z = 1200.0 / depth, zNext = 1200.0 / (depth + 1.0);
    if (std::floor(z / 10.0) != std::floor(zNext / 10.0) && z < 100) return kNeon + glow;
    // Long lines, 40 pixels apart on the bottom row, meeting at the vanishing point, on either
    // side of the centre. The centre line itself runs exactly between columns 159 and 160, half a
    // pixel from both, so it has no pixels of its own; by rounding it came out a hair under half
    // a pixel on a few rows, as stray two-pixel dashes, so it is left out by name.
    double spacing = depth * 40.0 / 60.0;
    double across = (x + 0.5 - vx) / spacing;
    double k = std::round(across);
    double halfWidth =
        0.5 + std::fabs(k) * (40.0 / 60.0) / 2.0;  // a row's share of a slanting line
    if (k != 0 && std::fabs(k) <= 12 && spacing >= 2.0 &&
        std::fabs(across - k) * spacing < halfWidth) {
        return kNeon + std::max(glow - (depth < 9 ? 1 : 0), 0);
    }
    return kBlack;
}

bool InFrameBorder(int x, int y) {
    return x < 4 || x >= 316 || y < 4 || y >= 196;
}

int BevelPixel(int x, int y, int l, int t, int r, int b, int width) {
    // A raised steel frame: light on its top and left faces, dark on its bottom and right.
    int dl = x - l, dt = y - t, dr = r - x, db = b - y;
    int m = std::min({dl, dt, dr, db});
    int face = 16;
    if (m == dt || m == dl) face = 26 - m * 2;
    if (m == db || m == dr) face = 8 + m;
    if (m == width - 1) face = 4;  // the inner lip
    return kSteel + std::clamp(face, 0, 31);
}

}  // namespace

std::vector<uint8_t> MakePalette() {
    std::vector<uint8_t> pal(768, 0);
    const Rgb accents[14] = {{8, 8, 12},   {40, 0, 0},   {63, 16, 0},  {63, 40, 0},  {63, 63, 0},
                             {0, 32, 0},   {16, 63, 16}, {0, 32, 32},  {16, 63, 63}, {48, 0, 48},
                             {63, 32, 63}, {32, 32, 32}, {48, 48, 48}, {21, 21, 21}};
    for (int i = 0; i < 14; ++i) {
        pal[std::size_t(2 + i) * 3 + 0] = uint8_t(accents[i].r);
        pal[std::size_t(2 + i) * 3 + 1] = uint8_t(accents[i].g);
        pal[std::size_t(2 + i) * 3 + 2] = uint8_t(accents[i].b);
    }
    pal[3] = pal[4] = pal[5] = 63;
    Ramp(pal, kSky, 32,
         {{0, 0, 6},
          {4, 2, 18},
          {14, 4, 28},
          {30, 8, 34},
          {46, 14, 30},
          {58, 26, 20},
          {63, 44, 14},
          {63, 58, 32}});
    Ramp(pal, kSun, 32, {{24, 2, 8}, {63, 16, 4}, {63, 44, 8}, {63, 63, 40}});
    Ramp(pal, kGold, 32, {{10, 4, 0}, {36, 18, 2}, {56, 38, 6}, {63, 56, 20}, {63, 63, 52}});
    Ramp(pal, kSteel, 32, {{4, 5, 9}, {20, 24, 31}, {44, 48, 55}, {60, 62, 63}});
    Ramp(pal, kTeal, 32, {{0, 5, 9}, {2, 22, 28}, {12, 42, 44}, {44, 63, 58}});
    Ramp(pal, kAmber, 32, {{9, 3, 1}, {34, 16, 5}, {56, 40, 18}, {63, 60, 44}});
    Ramp(pal, kDusk, 32, {{3, 1, 8}, {11, 3, 18}, {25, 7, 32}, {42, 16, 46}});
    Ramp(pal, kNeon, 8, {{20, 0, 24}, {63, 10, 50}});
    Ramp(pal, kNeonCyan, 7, {{0, 24, 32}, {40, 63, 63}});
    pal[765] = pal[766] = pal[767] = 3;
    // Entries 12-15 are spare: they repeat black, white, the darkest grey and the night sky, so
    // the palette holds 252 different colours.
    const int spares[4][2] = {{12, kBlack}, {13, kWhite}, {14, 255}, {15, kSky}};
    for (const auto& [slot, from] : spares) {
        for (int c = 0; c < 3; ++c) pal[std::size_t(slot * 3 + c)] = pal[std::size_t(from * 3 + c)];
    }
    return pal;
}

std::vector<uint8_t> MakePicture() {
    std::vector<uint8_t> pic(std::size_t(kScreenWidth) * kScreenHeight, 0);
    auto at = [&](int x, int y) -> uint8_t& {
        return pic[std::size_t(y) * kScreenWidth + std::size_t(x)];
    };
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            int c;
            if (y < kHorizon) {
                c = SkyPixel(x, y);
                bool sun = false;
                int s = SunPixel(x, y, sun);
                if (sun) c = s;
                double far = Ridge(x, 11, kHorizon + 1, 34);
                double nearR = Ridge(x + 500, 21, kHorizon + 2, 20);
                if (y >= far) c = kDusk + Dither(10 - (y - far) * 0.25, x, y, 31);
                if (y >= nearR) c = kDusk + Dither(4.5 - (y - nearR) * 0.3, x, y, 31);
            } else {
                c = GroundPixel(x, y);
            }
            at(x, y) = uint8_t(c);
        }
    }
    // The lettering: gold, a dark outline and a drop shadow.
    for (const Line& line : kTitle) {
        for (int y = line.y - 2; y < line.y + 7 * line.scale + 6; ++y) {
            for (int x = line.x - 2;
                 x < line.x + int(line.text.size()) * (5 * line.scale + line.gap) + 6; ++x) {
                auto in = [&](int xx, int yy) {
                    return TextCovers(line.text, line.x, line.y, line.scale, line.gap, xx, yy);
                };
                if (in(x, y)) {
                    double t = double(y - line.y) / (7.0 * line.scale);
                    // Metal: bright top, a dark waist, glowing again towards the foot.
                    double v = t < 0.5 ? 30 - t * 40 : 4 + (t - 0.5) * 40;
                    if (!in(x, y - 1) || !in(x - 1, y)) v = 31;
                    if (!in(x, y + 1) || !in(x + 1, y)) v = std::min(v, 6.0);
                    at(x, y) = uint8_t(kGold + Dither(v, x, y, 31));
                } else if (in(x - 1, y - 1) || in(x + 1, y + 1) || in(x, y - 1) || in(x - 1, y) ||
                           in(x + 1, y) || in(x, y + 1)) {
                    at(x, y) = uint8_t(kGold);
                } else if (in(x - 4, y - 4) || in(x - 3, y - 3)) {
                    at(x, y) = uint8_t(kDusk + 1);
                }
            }
        }
    }
    // The prompt on a dark plate.
    for (int y = kPrompt.y - 3; y < kPrompt.y + 10; ++y) {
        for (int x = kPrompt.x - 5; x < kPrompt.x + 9 * 7 + 3; ++x) {
            bool edge = y == kPrompt.y - 3 || y == kPrompt.y + 9 || x == kPrompt.x - 5 ||
                        x == kPrompt.x + 9 * 7 + 2;
            int c = edge ? kNeonCyan + 2 : kSky + 1;
            if (TextCovers(kPrompt.text, kPrompt.x, kPrompt.y, 1, 2, x, y)) c = kNeonCyan + 6;
            at(x, y) = uint8_t(c);
        }
    }
    // The window: the backdrop the frames are drawn on, in a steel frame with a shadow.
    for (int y = kPanelT; y <= kPanelB + 3; ++y) {
        for (int x = kPanelL; x <= kPanelR + 3; ++x) {
            if (x > kPanelR || y > kPanelB) {
                if (x >= kPanelL + 3 && y >= kPanelT + 3) at(x, y) = uint8_t(kBlack);
                continue;
            }
            bool inside = x >= kFrameX && x < kFrameX + kFrameWidth && y >= kFrameY &&
                          y < kFrameY + kFrameHeight;
            at(x, y) = uint8_t(inside ? SpaceBackdrop(x - kFrameX, y - kFrameY)
                                      : BevelPixel(x, y, kPanelL, kPanelT, kPanelR, kPanelB, 6));
        }
    }
    // The screen's frame.
    for (int y = 0; y < kScreenHeight; ++y) {
        for (int x = 0; x < kScreenWidth; ++x) {
            if (InFrameBorder(x, y)) at(x, y) = uint8_t(BevelPixel(x, y, 0, 0, 319, 199, 4));
        }
    }
    // Transparent pixels: black pixels of the night sky and of the floor, spread over the rows
    // that have them, which show the cleared back buffer, black, through the picture.
    const int wanted = 967;
    const std::vector<uint8_t> pal = MakePalette();
    auto dark = [&](uint8_t c) { return pal[c * 3u] + pal[c * 3u + 1] + pal[c * 3u + 2] <= 24; };
    std::vector<std::vector<std::size_t>> rows(kScreenHeight);
    for (int y = 14; y < kScreenHeight; ++y) {
        for (int x = 6; x < kScreenWidth; ++x) {
            if (InFrameBorder(x, y)) continue;
            if (x >= kPanelL && x <= kPanelR + 3 && y >= kPanelT && y <= kPanelB + 3) continue;
            if (at(x, y) != kBlack) continue;
            int darkAround = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    darkAround += (dx || dy) && dark(at(x + dx, y + dy));
            if (darkAround >= 6)
                rows[std::size_t(y)].push_back(std::size_t(y) * kScreenWidth + std::size_t(x));
        }
    }
    uint32_t seed = 12345;
    int placed = 0;
    while (placed < wanted) {
        bool any = false;
        for (auto& row : rows) {
            if (row.empty() || placed == wanted) continue;
            seed = seed * 1103515245u + 12345u;
            std::size_t k = (seed >> 8) % row.size();
            pic[row[k]] = kTransparent;
            row.erase(row.begin() + std::ptrdiff_t(k));
            ++placed;
            any = true;
        }
        if (!any) throw std::logic_error("too few black pixels for the transparent ones");
    }
    return pic;
}

SpriteImage MakeFrameImage(int frame) {
    SpriteImage img{kFrameWidth, kFrameHeight, {}};
    img.pixels.resize(std::size_t(kFrameWidth) * kFrameHeight);
    for (int y = 0; y < kFrameHeight; ++y) {
        for (int x = 0; x < kFrameWidth; ++x) {
            int c = FramePixel(x, y, frame);
            if (frame < 3 && InSkipStrip(x, y)) c = kSkipPixel;
            img.pixels[std::size_t(y) * kFrameWidth + std::size_t(x)] = c;
        }
    }
    return img;
}

std::vector<uint8_t> MakeAnimation() {
    std::vector<uint8_t> seg;
    for (int f = 0; f < kFrameCount; ++f) {
        std::vector<uint8_t> bytes = EncodeSprite(MakeFrameImage(f), kFrameTargets[f]);
        seg.insert(seg.end(), bytes.begin(), bytes.end());
    }
    seg.resize(kAnimationSegmentSize, 0);
    return seg;
}

namespace {

// The icon's drawing: the ringed planet of the animation, alone on a transparent ground, each
// part edged in near-black so that it stands out on a light panel and a dark one alike. Sizes up
// to 24 pixels are drawn with a plainer design (no bands, a thicker ring and wider edges,
// everything on whole pixels) rather than made smaller; 32 and up carry the planet's bands.
struct IconDesign {
    double planetR;       // radius, in icon widths
    double ringA, ringB;  // the ring's outer ellipse, in icon widths
    double ringInner;     // the inner edge, as a share of the outer ellipse
    double edge;          // the dark edge, in pixels
    bool bands;
};

IconDesign DesignFor(int size) {
    if (size <= 24) return {0.27, 0.48, 0.17, 0.66, 1.0, false};
    return {0.26, 0.455, 0.15, 0.74, std::max(1.0, size / 48.0), true};
}

// The ring's tilt, a little up to the right, as a rotation of the plane.
constexpr double kIconRingTilt = -0.32;  // radians

struct Rgba {
    double r, g, b, a;
};

Rgba FromPalette(const std::vector<uint8_t>& pal, int index, double alpha = 1) {
    return {double(DacTo8Bits(uint8_t(pal[size_t(index) * 3] & 63))),
            double(DacTo8Bits(uint8_t(pal[size_t(index) * 3 + 1] & 63))),
            double(DacTo8Bits(uint8_t(pal[size_t(index) * 3 + 2] & 63))), alpha};
}

// The colour at a point of the icon (x, y in icon widths, the centre at 0.5, 0.5), the parts
// painted back to front: the ring behind the planet, the planet, the ring in front of it, each
// with its dark edge first.
Rgba IconPoint(const IconDesign& d, const std::vector<uint8_t>& pal, double x, double y,
               double pixel) {
    const double px = x - 0.5, py = y - 0.5;
    const double c = std::cos(kIconRingTilt), s = std::sin(kIconRingTilt);
    const double rx = c * px - s * py, ry = s * px + c * py;  // in the ring's frame
    const double edge = d.edge * pixel;
    // Distances to each part's outline, negative inside (the ellipse's approximately).
    const double planet = std::sqrt(px * px + py * py) - d.planetR;
    const double n = std::sqrt((rx * rx) / (d.ringA * d.ringA) + (ry * ry) / (d.ringB * d.ringB));
    const double toOuter = (n - 1) * d.ringB;
    const double toInner = (d.ringInner - n) * d.ringB;
    const double ring = std::max(toOuter, toInner);
    const Rgba dark = FromPalette(pal, kBlack);
    Rgba out{0, 0, 0, 0};
    const auto ringColour = [&](bool front) {
        // Lighter towards its rim and on the near side.
        const double across = std::clamp((n - d.ringInner) / (1 - d.ringInner), 0.0, 1.0);
        int level = 16 + int(across * 10);
        if (!front) level -= 7;
        return FromPalette(pal, kAmber + std::clamp(level, 0, 31));
    };
    // The ring behind.
    if (ring < edge) out = dark;
    if (ring < 0) out = ringColour(false);
    // The planet, lit from the upper left.
    if (planet < edge) out = dark;
    if (planet < 0) {
        const double nx = px / d.planetR, ny = py / d.planetR;
        const double nz = std::sqrt(std::max(0.0, 1 - nx * nx - ny * ny));
        const double lit = std::max(0.0, -0.55 * nx - 0.5 * ny + 0.67 * nz);
        const double shade = 0.2 + 0.8 * lit;
        int ramp = kTeal;
        if (d.bands) {
            const double lon = std::atan2(nx, nz);
            ramp = std::sin(4 * lon + 0.6) > 0 ? kTeal : kAmber;
        }
        out = FromPalette(pal, ramp + std::clamp(int(shade * 29.0), 0, 31));
    }
    // The ring in front: its near half, which crosses the planet.
    if (ry > 0) {
        if (ring < edge && (planet < edge || ring > 0)) {
            // Its edge over the planet, and round it where it leaves the planet's edge.
            if (ring >= 0 && planet < edge) out = dark;
        }
        if (ring < 0) out = ringColour(true);
    }
    return out;
}

}  // namespace

std::vector<uint8_t> MakeIcon(int size) {
    const std::vector<uint8_t> pal = MakePalette();
    const IconDesign design = DesignFor(size);
    // Each pixel is the average of 8 x 8 points of the drawing at that size, alpha weighted.
    constexpr int kSamples = 8;
    std::vector<uint8_t> rgba(std::size_t(size) * std::size_t(size) * 4);
    const double pixel = 1.0 / size;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double sum[4] = {0, 0, 0, 0};
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgba c = IconPoint(design, pal, (x + (sx + 0.5) / kSamples) * pixel,
                                             (y + (sy + 0.5) / kSamples) * pixel, pixel);
                    sum[0] += c.r * c.a;
                    sum[1] += c.g * c.a;
                    sum[2] += c.b * c.a;
                    sum[3] += c.a;
                }
            }
            uint8_t* out = &rgba[(std::size_t(y) * std::size_t(size) + std::size_t(x)) * 4];
            for (int k = 0; k < 3; ++k)
                out[k] = sum[3] > 0 ? uint8_t(std::lround(sum[k] / sum[3])) : 0;
            out[3] = uint8_t(std::lround(255.0 * sum[3] / (kSamples * kSamples)));
        }
    }
    return rgba;
}

}  // namespace ts::assets
