// The web page's address options and its browser key codes.
#include "web/web_options.h"

#include <gtest/gtest.h>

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

TEST(WebKeys, GivenAKeyThePcKeyboardLacksThenItHasNoName) {
    for (const std::string_view code :
         {"", "F13", "F0", "Key", "KeyAB", "Keya", "Digit", "Digit10", "MetaLeft", "Fn", "f1"}) {
        EXPECT_EQ(KeyNameForCode(code), "") << code;
    }
}

}  // namespace
}  // namespace ts
