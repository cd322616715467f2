// The page's address options and key codes.
#include "web/web_options.h"

#include <algorithm>

namespace ts {

const std::vector<std::string_view>& WebOptionNames() {
    // Window, file and process options (dir, wav, fullscreen, speed, help...) have no meaning
    // in a page: its captures are buttons, its size the browser's.
    static const std::vector<std::string_view> names = {
        "keys",    "pause-at", "opl",    "cpu",    "cpu-speed",  "clock",
        "seconds", "scale",    "filter", "aspect", "audio-rate",
    };
    return names;
}

std::optional<Options> WebOptionsFromQuery(const QueryParameters& query, std::string& error) {
    std::vector<std::string> args;
    for (const auto& [name, value] : query) {
        const auto& names = WebOptionNames();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            std::string list;
            for (const auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
            error = "the page has no option '" + name + "' (it takes " + list + ")";
            return std::nullopt;
        }
        args.push_back("--" + name + "=" + value);
    }
    auto options = ParseOptions(args, error);
    // The parser speaks of --name; the address has name=.
    if (!options && error.rfind("--", 0) == 0) error.erase(0, 2);
    return options;
}

std::string_view KeyNameForCode(std::string_view code) {
    struct Entry {
        std::string_view code;
        std::string_view name;
    };
    static constexpr Entry kNamed[] = {
        {"Escape", "esc"},       {"Backspace", "backspace"}, {"Tab", "tab"},
        {"Enter", "enter"},      {"ControlLeft", "lctrl"},   {"ControlRight", "rctrl"},
        {"ShiftLeft", "lshift"}, {"ShiftRight", "rshift"},   {"AltLeft", "lalt"},
        {"AltRight", "ralt"},    {"Space", "space"},         {"Slash", "slash"},
        {"ArrowUp", "up"},       {"ArrowDown", "down"},      {"ArrowLeft", "left"},
        {"ArrowRight", "right"}, {"Home", "home"},           {"End", "end"},
        {"PageUp", "pgup"},      {"PageDown", "pgdn"},       {"Insert", "insert"},
        {"Delete", "delete"},    {"Numpad8", "kp8"},         {"Numpad2", "kp2"},
        {"Numpad4", "kp4"},      {"Numpad6", "kp6"},
    };
    for (const auto& e : kNamed)
        if (e.code == code) return e.name;
    // "KeyA".."KeyZ", "Digit0".."Digit9", "F1".."F12": the table's names are the same letters,
    // digits and function keys in lower case.
    static constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyz";
    static constexpr std::string_view kDigits = "0123456789";
    if (code.size() == 4 && code.starts_with("Key") && code[3] >= 'A' && code[3] <= 'Z')
        return kLetters.substr(size_t(code[3] - 'A'), 1);
    if (code.size() == 6 && code.starts_with("Digit") && code[5] >= '0' && code[5] <= '9')
        return kDigits.substr(size_t(code[5] - '0'), 1);
    static constexpr std::string_view kFunctionKeys[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                                         "f7", "f8", "f9", "f10", "f11", "f12"};
    for (const auto name : kFunctionKeys)
        if (code.size() == name.size() && code[0] == 'F' && code.substr(1) == name.substr(1))
            return name;
    return {};
}

}  // namespace ts
