// The web page's address options and its browser key codes.
#include "web/private/web_options.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace ts {
namespace {

TEST(WebOptions, GivenTheAddressOptionsWhenParsedThenTheShowGetsTheCommandLinesMeaning) {
    std::string error;
    const auto options = WebOptionsFromQuery({{"keys", "p@2,esc@9.5"},
                                              {"pause-at", "3"},
                                              {"opl", "woody"},
                                              {"cpu-speed", "16"},
                                              {"scale", "2"},
                                              {"filter", "nearest"}},
                                             error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(options->keys.size(), 2u);
    EXPECT_EQ(options->keys[1].name, "esc");
    EXPECT_DOUBLE_EQ(options->keys[1].at, 9.5);
    EXPECT_EQ(options->pauseAt, 3.0);
    EXPECT_EQ(options->opl, OplCore::kWoody);
    EXPECT_DOUBLE_EQ(options->cpuMhz, 16);
    EXPECT_EQ(options->scale, 2);
    EXPECT_EQ(options->filter, Filter::kNearest);
}

TEST(WebOptions, GivenNoAddressOptionsThenThePageRunsTheShowsDefaults) {
    std::string error;
    const auto options = WebOptionsFromQuery({}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->keys.empty());
    EXPECT_FALSE(options->pauseAt);
    EXPECT_EQ(options->audioRate, 48'000u);
}

TEST(WebOptions, GivenABadAddressOptionThenThePageGetsOneSentenceNamingIt) {
    struct Case {
        QueryParameters query;
        std::string says;
    };
    const Case cases[] = {
        {{{"opl", "adlib"}}, "opl takes nuked, woody or mame"},
        {{{"keys", "esc"}}, "keys: 'esc' is not KEY@SECONDS"},
        {{{"keys", "warp@3"}}, "unknown key 'warp'"},
        {{{"pause-at", "soon"}}, "pause-at takes a number of seconds"},
        {{{"cpu-speed", "0"}}, "cpu-speed takes a number of MHz"},
        {{{"scale", "17"}}, "scale takes 1 to 16"},
        {{{"filter", "blur"}}, "filter takes sharp, nearest or linear"},
        // Options of the program's files and window have no place in a page.
        {{{"dir", "/etc"}}, "the page has no option 'dir'"},
        {{{"wav", "out.wav"}}, "the page has no option 'wav'"},
        {{{"headless", ""}}, "the page has no option 'headless'"},
        // An address can carry any byte: a name shows quoted, its control bytes as '?'.
        {{{"x\x1b[31mRED", "1"}}, "the page has no option 'x?[31mRED'"},
        // A later bad one is found behind a good one.
        {{{"opl", "woody"}, {"cpu", "68000"}}, "cpu takes 8086 or 286"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WebOptionsFromQuery(c.query, error)) << c.says;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.rfind("--", 0), 0u) << "the address has no --: " << error;
    }
}

// One rule for the whole address: an option once, with a value, and no control character in
// it; names and values in any letter case alike.
TEST(WebOptions, GivenAnOptionTwiceEmptyOrWithAControlCharacterThenThePageRefusesItByName) {
    struct Case {
        const char* search;  // location.search
        std::string says;
    };
    const Case cases[] = {
        // The audio context and the mix would each take one of the two.
        {"?audio-rate=44100&audio-rate=48000", "option 'audio-rate' is given twice"},
        {"?scale=2&scale=3", "option 'scale' is given twice"},
        {"?scale=2&SCALE=3", "option 'scale' is given twice"},
        {"?keys=", "option 'keys' needs a value"},
        // A NUL would end the value early, a line end start another option.
        {"?keys=%00&seconds=2", "option 'keys' has a control character"},
        {"?keys=esc@1&opl=woody%00bogus", "option 'opl' has a control character"},
        {"?keys=esc@1%0Ax=1", "option 'keys' has a control character"},
        {"?clock=12:00:00.00%09", "option 'clock' has a control character"},
        {"?x%0Ay=1", "the page has no option 'x?y'"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(WebOptionsFromQuery(DecodeQuery(c.search), error)) << c.search;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.search << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.search << ": " << error;
    }
    std::string error;
    const auto options = WebOptionsFromQuery(DecodeQuery("?OPL=Woody&SCALE=2&keys=ESC@1"), error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->opl, OplCore::kWoody);
    EXPECT_EQ(options->scale, 2);
    ASSERT_EQ(options->keys.size(), 1u);
    EXPECT_EQ(options->keys[0].name, "esc");
}

// The query as a browser decodes it, with every byte of a value kept.
TEST(WebQuery, GivenAnAddressesQueryThenItsParametersAreDecodedInOrder) {
    struct Case {
        std::string search;
        QueryParameters query;
    };
    const Case cases[] = {
        {"", {}},
        {"?", {}},
        {"?keys=esc%4010&opl=woody", {{"keys", "esc@10"}, {"opl", "woody"}}},
        {"keys=p+1", {{"keys", "p 1"}}},
        {"?a&&b=", {{"a", ""}, {"b", ""}}},
        {"?k=a=b", {{"k", "a=b"}}},
        {"?k=%zz%4", {{"k", "%zz%4"}}},
        {"?k=%00%0a%0D", {{"k", std::string("\0\n\r", 3)}}},
        {"?%6Beys=x", {{"keys", "x"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeQuery(c.search), c.query) << c.search;
}

// A page has no --help: the message itself names every key, the sets of them as ranges.
TEST(WebOptions, GivenAnUnknownKeyNameThenTheMessageListsTheKeyNames) {
    std::string error;
    EXPECT_FALSE(WebOptionsFromQuery({{"keys", "warp@3"}}, error));
    EXPECT_EQ(error.find("--help"), std::string::npos) << error;
    const size_t list = error.find("(the keys are esc, 0-9, minus, ");
    ASSERT_NE(list, std::string::npos) << error;
    for (const std::string_view range : {", a-z,", ", f1-f12,", ", kp0-kp9,"})
        EXPECT_NE(error.find(range, list), std::string::npos) << range << " in " << error;
    for (const auto& key : Set1Keys()) {
        const std::string name(key.name);
        const bool inRange = name.size() == 1 || name.find_first_of("0123456789") != name.npos;
        if (inRange) continue;
        EXPECT_NE(error.find(" " + name + (name == "menu" ? ")" : ",")), std::string::npos)
            << name << " in " << error;
    }
    EXPECT_EQ(error.back(), ')');
}

TEST(WebKeys, GivenABrowserKeyCodeThenItHasTheKeyTablesNameAndItsSet1Bytes) {
    struct Case {
        std::string_view code;
        std::string_view name;
        std::vector<uint8_t> make;
    };
    const Case cases[] = {
        {"Escape", "esc", {0x01}},
        {"KeyA", "a", {0x1E}},
        {"KeyP", "p", {0x19}},
        {"KeyZ", "z", {0x2C}},
        {"Digit1", "1", {0x02}},
        {"Digit0", "0", {0x0B}},
        {"F1", "f1", {0x3B}},
        {"F10", "f10", {0x44}},
        {"F12", "f12", {0x58}},
        {"ShiftLeft", "lshift", {0x2A}},
        {"ShiftRight", "rshift", {0x36}},
        {"Slash", "slash", {0x35}},
        {"Space", "space", {0x39}},
        {"Numpad8", "kp8", {0x48}},
        {"Numpad0", "kp0", {0x52}},
        {"Minus", "minus", {0x0C}},
        {"Quote", "apostrophe", {0x28}},
        {"IntlBackslash", "intlbackslash", {0x56}},
        {"NumpadEnter", "kpenter", {0xE0, 0x1C}},
        {"ContextMenu", "menu", {0xE0, 0x5D}},
        // The cursor block sends E0h before its codes; the keypad's own arrows do not.
        {"ArrowUp", "up", {0xE0, 0x48}},
        {"ArrowLeft", "left", {0xE0, 0x4B}},
        {"ControlRight", "rctrl", {0xE0, 0x1D}},
        {"AltRight", "ralt", {0xE0, 0x38}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KeyNameForCode(c.code), c.name) << c.code;
        EXPECT_EQ(MakeCodesForKeyName(std::string(KeyNameForCode(c.code))), c.make) << c.code;
    }
}

// Every key of the table but the Windows keys, which the page leaves to the browser, has its
// browser code.
TEST(WebKeys, GivenTheKeyTableThenEveryKeyButTheWindowsKeysHasABrowserCode) {
    std::vector<std::string> codes = {"Escape",         "Backspace",      "Tab",
                                      "Enter",          "ControlLeft",    "ControlRight",
                                      "ShiftLeft",      "ShiftRight",     "AltLeft",
                                      "AltRight",       "Space",          "Slash",
                                      "ArrowUp",        "ArrowDown",      "ArrowLeft",
                                      "ArrowRight",     "Home",           "End",
                                      "PageUp",         "PageDown",       "Insert",
                                      "Delete",         "Minus",          "Equal",
                                      "BracketLeft",    "BracketRight",   "Semicolon",
                                      "Quote",          "Backquote",      "Backslash",
                                      "IntlBackslash",  "Comma",          "Period",
                                      "CapsLock",       "NumLock",        "ScrollLock",
                                      "NumpadMultiply", "NumpadSubtract", "NumpadAdd",
                                      "NumpadDecimal",  "NumpadEnter",    "NumpadDivide",
                                      "ContextMenu"};
    for (char c = 'A'; c <= 'Z'; ++c) codes.push_back(std::string("Key") + c);
    for (int n = 0; n <= 9; ++n) codes.push_back("Digit" + std::to_string(n));
    for (int n = 0; n <= 9; ++n) codes.push_back("Numpad" + std::to_string(n));
    for (int n = 1; n <= 12; ++n) codes.push_back("F" + std::to_string(n));
    std::vector<std::string> reached;
    for (const auto& code : codes) reached.emplace_back(KeyNameForCode(code));
    for (const auto& key : Set1Keys()) {
        if (key.name == "lwin" || key.name == "rwin") continue;
        EXPECT_NE(std::find(reached.begin(), reached.end(), key.name), reached.end()) << key.name;
    }
}

TEST(WebKeys, GivenAKeyThePcKeyboardLacksThenItHasNoName) {
    for (const std::string_view code : {"", "F13", "F0", "Key", "KeyAB", "Keya", "Digit", "Digit10",
                                        "Numpad", "Numpad10", "MetaLeft", "Fn", "f1"}) {
        EXPECT_EQ(KeyNameForCode(code), "") << code;
    }
}

}  // namespace
}  // namespace ts
