// The web page's settings from its address, and the browser's key codes: the command line's
// options that make sense in a page, and each KeyboardEvent.code of the PC keyboard's keys by the
// key table's name. Plain C++, free of the browser, so it is built and tested natively too.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/options.h"

namespace ts {

// The address's parameters, decoded, in order: ?keys=esc@10&opl=woody gives
// {{"keys", "esc@10"}, {"opl", "woody"}}.
using QueryParameters = std::vector<std::pair<std::string, std::string>>;

// The parameters of an address's query ("?keys=esc%4010&opl=woody"), decoded as a browser's
// URLSearchParams decodes them: split at '&', each at its first '=', '+' a space and %XX a
// byte; a '%' not followed by two hex digits stays as it is. Every byte decoded is kept, NUL
// and line ends too, for the options to refuse.
QueryParameters DecodeQuery(std::string_view search);

// The options of the page's address (keys, pause-at, opl, cpu, cpu-speed, clock, seconds, scale,
// filter, aspect, audio-rate), through the command line's own parser. Names and values are
// matched in any letter case alike (?OPL=Woody as ?opl=woody, as the key names always were). A
// parameter the page does not take, one given twice, one with no value or with a control
// character in its value, or a bad value, returns nullopt with one sentence for the page in
// `error`.
std::optional<Options> WebOptionsFromQuery(const QueryParameters& query, std::string& error);

// The names WebOptionsFromQuery takes, for the page's message on a bad one.
const std::vector<std::string_view>& WebOptionNames();

// The key table's name ("esc", "p", "up", "lshift", ...) of a KeyboardEvent.code ("Escape",
// "KeyP", "ArrowUp", "ShiftLeft", ...); empty for a key the table does not have, and for the
// Windows keys, which the page leaves to the browser with every key pressed with them.
std::string_view KeyNameForCode(std::string_view code);

}  // namespace ts
