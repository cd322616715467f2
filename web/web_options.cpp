// The page's address options and key codes.
#include "web/private/web_options.h"

#include <algorithm>
#include <cctype>

#include "app/command_line.h"
#include "io/messages.h"
#include "platform/keyboard.h"

namespace ts {
namespace {

// The key table's names in one line: the letters, the digits and each numbered set of keys as
// a range ("a-z", "0-9", "f1-f12", "kp0-kp9"), where its first key comes in the table, and the
// rest by name.
std::string KeyNameList() {
    struct Group {
        std::string prefix;  // "" for the letters, "#" for the digits, else "f", "kp"
        int low = 0, high = 0, count = 0;
        size_t at = 0;  // where in the list it goes
    };
    std::vector<std::string> items;
    std::vector<Group> groups;
    for (const auto& named : Set1Keys()) {
        const std::string name(named.name);
        std::string prefix;
        int number = -1;
        if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
            number = name[0];
        } else {
            const size_t digits = name.find_first_of("0123456789");
            if (digits != std::string::npos &&
                name.find_first_not_of("0123456789", digits) == std::string::npos) {
                prefix = digits == 0 ? "#" : name.substr(0, digits);
                number = std::stoi(name.substr(digits));
            }
        }
        if (number < 0) {
            items.push_back(name);
            continue;
        }
        auto g = std::find_if(groups.begin(), groups.end(),
                              [&](const Group& x) { return x.prefix == prefix; });
        if (g == groups.end()) {
            groups.push_back({prefix, number, number, 0, items.size()});
            items.emplace_back();
            g = groups.end() - 1;
        }
        g->low = std::min(g->low, number);
        g->high = std::max(g->high, number);
        ++g->count;
    }
    for (const auto& g : groups) {
        const auto shown = [&](int n) {
            if (g.prefix.empty()) return std::string(1, char(n));
            return (g.prefix == "#" ? "" : g.prefix) + std::to_string(n);
        };
        // Every key of the set is there, or the set would be no range.
        items[g.at] = g.count == g.high - g.low + 1 ? shown(g.low) + "-" + shown(g.high)
                                                    : shown(g.low) + "...";
    }
    std::string list;
    for (const auto& item : items) list += (list.empty() ? "" : ", ") + item;
    return list;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Decoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += char(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

QueryParameters DecodeQuery(std::string_view search) {
    if (!search.empty() && search.front() == '?') search.remove_prefix(1);
    QueryParameters query;
    for (size_t start = 0; start <= search.size();) {
        const size_t end = std::min(search.find('&', start), search.size());
        const std::string_view part = search.substr(start, end - start);
        start = end + 1;
        if (part.empty()) continue;
        const size_t eq = part.find('=');
        query.emplace_back(Decoded(part.substr(0, eq)),
                           eq == std::string_view::npos ? "" : Decoded(part.substr(eq + 1)));
    }
    return query;
}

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
    std::vector<std::string> seen;
    for (const auto& [given, value] : query) {
        const std::string name = Lower(given);
        const auto& names = WebOptionNames();
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            std::string list;
            for (const auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
            error = "the page has no option " + QuoteValue(given) + " (it takes " + list + ")";
            return std::nullopt;
        }
        // One value an option: the first and the last would each have its reader.
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            error = "the page's option '" + name + "' is given twice; give it once";
            return std::nullopt;
        }
        seen.push_back(name);
        if (std::any_of(value.begin(), value.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            error = "the page's option '" + name +
                    "' has a control character in its value (a NUL or a line end, say)";
            return std::nullopt;
        }
        if (value.empty()) {
            error = "the page's option '" + name + "' needs a value";
            return std::nullopt;
        }
        args.push_back("--" + name + "=" + Lower(value));
    }
    auto options = ParseOptions(args, error);
    // The parser speaks of --name; the address has name=, and a page has no --help to send the
    // visitor to.
    if (!options && error.rfind("--", 0) == 0) error.erase(0, 2);
    constexpr std::string_view kSeeHelp = "(see --help for the key names)";
    if (const size_t at = error.find(kSeeHelp); at != std::string::npos)
        error.replace(at, kSeeHelp.size(), "(the keys are " + KeyNameList() + ")");
    return options;
}

std::string_view KeyNameForCode(std::string_view code) {
    struct Entry {
        std::string_view code;
        std::string_view name;
    };
    static constexpr Entry kNamed[] = {
        {"Escape", "esc"},
        {"Backspace", "backspace"},
        {"Tab", "tab"},
        {"Enter", "enter"},
        {"ControlLeft", "lctrl"},
        {"ControlRight", "rctrl"},
        {"ShiftLeft", "lshift"},
        {"ShiftRight", "rshift"},
        {"AltLeft", "lalt"},
        {"AltRight", "ralt"},
        {"Space", "space"},
        {"Slash", "slash"},
        {"ArrowUp", "up"},
        {"ArrowDown", "down"},
        {"ArrowLeft", "left"},
        {"ArrowRight", "right"},
        {"Home", "home"},
        {"End", "end"},
        {"PageUp", "pgup"},
        {"PageDown", "pgdn"},
        {"Insert", "insert"},
        {"Delete", "delete"},
        {"Minus", "minus"},
        {"Equal", "equals"},
        {"BracketLeft", "lbracket"},
        {"BracketRight", "rbracket"},
        {"Semicolon", "semicolon"},
        {"Quote", "apostrophe"},
        {"Backquote", "grave"},
        {"Backslash", "backslash"},
        {"IntlBackslash", "intlbackslash"},
        {"Comma", "comma"},
        {"Period", "period"},
        {"CapsLock", "capslock"},
        {"NumLock", "numlock"},
        {"ScrollLock", "scrolllock"},
        {"NumpadMultiply", "kpmultiply"},
        {"NumpadSubtract", "kpminus"},
        {"NumpadAdd", "kpplus"},
        {"NumpadDecimal", "kpperiod"},
        {"NumpadEnter", "kpenter"},
        {"NumpadDivide", "kpdivide"},
        {"ContextMenu", "menu"},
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
    static constexpr std::string_view kKeypad[] = {"kp0", "kp1", "kp2", "kp3", "kp4",
                                                   "kp5", "kp6", "kp7", "kp8", "kp9"};
    if (code.size() == 7 && code.starts_with("Numpad") && code[6] >= '0' && code[6] <= '9')
        return kKeypad[code[6] - '0'];
    static constexpr std::string_view kFunctionKeys[] = {"f1", "f2", "f3", "f4",  "f5",  "f6",
                                                         "f7", "f8", "f9", "f10", "f11", "f12"};
    for (const auto name : kFunctionKeys)
        if (code.size() == name.size() && code[0] == 'F' && code.substr(1) == name.substr(1))
            return name;
    return {};
}

}  // namespace ts
