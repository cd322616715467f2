// Where the picture goes in the window: the default window size, the picture's rectangle for
// each aspect setting, the whole-number prescale of the sharp filter, and whether OpenGL would
// draw it on the processor. Pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

struct Size {
    int width = 0;
    int height = 0;
    constexpr bool operator==(const Size&) const = default;
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    constexpr bool operator==(const Rect&) const = default;
};

enum class Aspect { kFourThree, kSquare, kStretch };
enum class Filter { kSharp, kNearest, kLinear };
// Their names, in the order of the enums: what --aspect and --filter take.
inline constexpr std::array<std::string_view, 3> kAspectNames = {"4:3", "square", "stretch"};
inline constexpr std::array<std::string_view, 3> kFilterNames = {"sharp", "nearest", "linear"};

// The setting of one of the names; nullopt for any other.
std::optional<Aspect> AspectByName(std::string_view name);
std::optional<Filter> FilterByName(std::string_view name);
inline std::string_view AspectName(Aspect aspect) {
    return kAspectNames[size_t(aspect)];
}
inline std::string_view FilterName(Filter filter) {
    return kFilterNames[size_t(filter)];
}

// The window for `scale` times 200 lines of mode 13h: 4:3 (scale 4 gives 1067 x 800), square
// pixels (1280 x 800) or, for stretch, the 4:3 size to start from.
Size WindowSizeForScale(int scale, Aspect aspect);

// The largest scale whose window fits comfortably on a desktop of `usable` size: at most 85 %
// of its height and 95 % of its width; at least 1.
int DefaultScale(Size usable, Aspect aspect);

// The scale asked for, or the largest one whose window fits on a desktop of `usable` size with
// room for a title bar (its height at most 95 % of the desktop's) when the one asked for does
// not; at least 1.
int FittingScale(int asked, Size usable, Aspect aspect);

// The rectangle of the window that a `picture` (320 x 200 or 720 x 400) fills: the largest one
// of the aspect's shape, centred, with black bars beside or above it; the whole window for
// stretch. A 4:3 picture keeps 4:3 in both video modes, as on a CRT.
Rect PictureRect(Size window, Size picture, Aspect aspect);

// The sharp filter scales the picture by a whole number of times in each direction first,
// nearest neighbour, and leaves only the rest to linear filtering: the smallest multiple at least
// as large as the rectangle, so the linear step only ever shrinks.
Size SharpPrescale(Size picture, Rect target);

// One output pixel of a scaled line: a blend of two neighbouring source pixels, `weight` 256ths of
// the way from `first` to `second`.
struct Tap {
    int first = 0;
    int second = 0;
    int weight = 0;
    constexpr bool operator==(const Tap&) const = default;
};

// The taps that scale a line of `source` pixels to `dest` pixels, sampling at pixel centres:
// nearest neighbour, or linear from the line repeated `factor` times (1 for plain linear, the
// sharp filter's whole multiple for it, where only the seams between source pixels blend).
std::vector<Tap> ScaleTaps(int source, int factor, int dest, bool nearest);

}  // namespace ts
