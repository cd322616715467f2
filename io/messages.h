// Outside text inside the program's one-line messages: bounded in length, and never breaking
// the line.
#pragma once

#include <string>
#include <string_view>

namespace ts {

// The name the program's messages start with, before ": ".
inline constexpr std::string_view kProgramName = "titleshow";

// `message` as the program says it: "titleshow: " and the message.
std::string ProgramMessage(std::string_view message);

// Says `message` on standard error as one line of the program's: "titleshow: message".
void Say(std::string_view message);
// The same for a printf format and its arguments.
[[gnu::format(printf, 1, 2)]] void SayFormatted(const char* format, ...);

// A bad value quoted for a message: at most 60 characters of it between single quotes, cut at a
// character boundary and marked with "..." when cut, control characters and bytes that are not
// UTF-8 shown as '?'.
std::string QuoteValue(std::string_view value);

// A file name as a message shows it: whole up to the longest path the system takes (4,096
// bytes), cut and marked beyond, control characters and bytes that are not UTF-8 shown as '?'.
std::string ShownPath(std::string_view path);

// A time in seconds as a message shows it: to the millisecond, with no trailing zeros ("12.346",
// "10", "0.5"); a time above 0 that would show as 0 shows as "under 0.001".
std::string SecondsText(double seconds);
// A time the user asked for as a message repeats it: to the millisecond with its zeros ("1.000",
// "1.799"), or to as many places as it was written when the millisecond would round it
// ("1.7995").
std::string AskedSecondsText(double seconds);

}  // namespace ts
