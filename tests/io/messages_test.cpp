// The program's messages: outside text quoted and shown on one line, and every line said with the
// program's name.
#include "io/messages.h"

#include <gtest/gtest.h>

#include <string>

namespace ts {
namespace {

TEST(QuoteValue, GivenLongOrOddTextThenAtMost60CharactersShowOnOneLine) {
    EXPECT_EQ(QuoteValue("abc"), "'abc'");
    EXPECT_EQ(QuoteValue(std::string(60, 'a')), "'" + std::string(60, 'a') + "'");
    EXPECT_EQ(QuoteValue(std::string(61, 'a')), "'" + std::string(60, 'a') + "...'");
    EXPECT_EQ(QuoteValue("a\nb\tc"), "'a?b?c'");
    // Bytes that are not UTF-8 (a name in another encoding) show as '?', never as themselves;
    // characters that are stay whole.
    EXPECT_EQ(QuoteValue("Bilder-\xE9t\xE9"), "'Bilder-?t?'");
    EXPECT_EQ(QuoteValue("caf\xC3\xA9 \xE2\x82\xAC"), "'caf\xC3\xA9 \xE2\x82\xAC'");
    EXPECT_EQ(QuoteValue("\xC0\xAF\xED\xA0\x80\xF4\x90\x80\x80"), "'" + std::string(9, '?') + "'")
        << "an overlong form, a surrogate and a code past U+10FFFF are no characters";
    EXPECT_EQ(ShownPath("/home/u/\xFFpics"), "/home/u/?pics");
    // A cut never splits a character: 59 bytes and then a two-byte one that would straddle 60.
    EXPECT_EQ(QuoteValue(std::string(59, 'a') + "\xC3\xA9zz"), "'" + std::string(59, 'a') + "...'");
}

TEST(SecondsText, GivenATimeThenTheRunsShowItToTheMillisecondAndTheAskedForAsWritten) {
    const struct {
        double seconds;
        const char* run;    // SecondsText: a time the run reached
        const char* asked;  // AskedSecondsText: a time the user gave
    } cases[] = {
        {10, "10", "10.000"},
        {0.5, "0.5", "0.500"},
        {1.799, "1.799", "1.799"},
        {12.3456, "12.346", "12.3456"},
        {0.0001, "under 0.001", "0.0001"},
        {0, "0", "0.000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SecondsText(c.seconds), c.run) << c.seconds;
        EXPECT_EQ(AskedSecondsText(c.seconds), c.asked) << c.seconds;
    }
}

TEST(Say, GivenAnyMessageThenItIsOneLineWithTheProgramsNameAndNothingIsCut) {
    // Longer than any buffer a line could be formatted into in one go.
    const std::string longPath = "/" + std::string(5000, 'd') + "/f.wav";
    testing::internal::CaptureStderr();
    SayFormatted("cannot write %s: %s (%d)", longPath.c_str(), "No space left on device", 28);
    Say("stopped at 3 s, as --seconds asked");
    SayFormatted("%s", "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "titleshow: cannot write " + longPath + ": No space left on device (28)\n" +
                  "titleshow: stopped at 3 s, as --seconds asked\ntitleshow: \n");
    EXPECT_EQ(ProgramMessage("paused at 2 s"), "titleshow: paused at 2 s");
}

}  // namespace
}  // namespace ts
