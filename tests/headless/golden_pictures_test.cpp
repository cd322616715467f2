// Golden pictures of the whole show: what the monitor shows at chosen virtual times of one
// headless run, compared pixel for pixel with the pictures committed in tests/golden. A picture
// that differs is written beside its golden one as NAME.actual.png.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless.h"
#include "formats/png_writer.h"
#include "tests/support/scratch_dir.h"

namespace ts {
namespace {

namespace fs = std::filesystem;

struct GoldenMoment {
    const char* name;  // tests/golden/NAME.png
    const char* at;    // virtual seconds, as --png-at takes them
};

// The run of tests/golden/README.md. The animation shows a new frame every 32 ms (frame 1 from
// 0.046 s to 0.078 s, and in the tenth second frame 1 from 10.124 s); Esc at 10.5 s starts the
// fade, which ends in text mode at 11.43 s. Each time sits well inside its picture's stretch.
constexpr GoldenMoment kMoments[] = {
    {"first-frame", "0.06"}, {"frame1", "10.14"},   {"frame2", "10.17"}, {"frame3", "10.2"},
    {"frame4", "10.235"},    {"mid-fade", "10.95"}, {"text-end", "12"},
};

fs::path GoldenDir() {
    return fs::path(TITLESHOW_SOURCE_DIR) / "tests" / "golden";
}

// "" when the pictures are the same; otherwise what differs, in one sentence.
std::string Difference(const Pc::Picture& golden, const Pc::Picture& actual) {
    if (golden.width != actual.width || golden.height != actual.height) {
        return "the picture is " + std::to_string(actual.width) + " x " +
               std::to_string(actual.height) + ", the golden one " + std::to_string(golden.width) +
               " x " + std::to_string(golden.height);
    }
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < golden.rgb.size(); i += 3) {
        if (golden.rgb[i] != actual.rgb[i] || golden.rgb[i + 1] != actual.rgb[i + 1] ||
            golden.rgb[i + 2] != actual.rgb[i + 2]) {
            if (differing++ == 0) first = i / 3;
        }
    }
    if (differing == 0) return "";
    return (differing == 1 ? std::string("1 pixel differs")
                           : std::to_string(differing) + " pixels differ") +
           ", the first at x " + std::to_string(first % size_t(golden.width)) + ", y " +
           std::to_string(first / size_t(golden.width));
}

TEST(GoldenPictures, TheMonitorShowsTheGoldenPictureAtEachMomentOfTheShow) {
    testing_support::ScratchDir dir("golden");
    const fs::path empty = dir / "show";  // no standard.bnk: the built-in bank
    fs::create_directories(empty);
    std::vector<std::string> args = {"--headless",  "--dir",  empty.string(), "--clock",
                                     "12:00:00.00", "--keys", "esc@10.5"};
    for (const auto& m : kMoments) {
        args.push_back("--png-at");
        args.push_back(std::string(m.at) + ":" + (dir / (std::string(m.name) + ".png")).string());
    }
    std::string error;
    const auto options = ParseOptions(args, error);
    ASSERT_TRUE(options) << error;
    ASSERT_EQ(RunHeadless(*options), 0);

    for (const auto& m : kMoments) {
        SCOPED_TRACE(m.name);
        const fs::path golden = GoldenDir() / (std::string(m.name) + ".png");
        const fs::path actual = GoldenDir() / (std::string(m.name) + ".actual.png");
        Pc::Picture expected, shown;
        ASSERT_TRUE(ReadPng(golden, expected, error)) << error;
        ASSERT_TRUE(ReadPng(dir / (std::string(m.name) + ".png"), shown, error)) << error;
        const std::string difference = Difference(expected, shown);
        if (difference.empty()) {
            fs::remove(actual);  // a mismatch of an earlier run is stale now
            continue;
        }
        // Another build's run of this test may write the same picture at the same time.
        const fs::path partial = actual.string() + "." + std::to_string(::getpid()) + ".part";
        fs::copy_file(dir / (std::string(m.name) + ".png"), partial,
                      fs::copy_options::overwrite_existing);
        fs::rename(partial, actual);
        ADD_FAILURE() << "at " << m.at << " s " << difference << "; the monitor's picture is in "
                      << actual.string() << ", the golden one in " << golden.string();
    }
}

}  // namespace
}  // namespace ts
