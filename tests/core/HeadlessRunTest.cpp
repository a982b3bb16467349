/*
 * Runs the game program without a window and judges it by its exit code and printed output. One
 * test compares whole runs to show that the result depends on the seed and the input script and on
 * nothing that varies between runs. The other passes bad arguments and bad scripts and expects a
 * refusal that names the problem. Scripts are written to the test temp folder first and passed by
 * path.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "support/RunKartline.h"

namespace {

using kl::test::RunKartline;
using kl::test::RunResult;

// The stream is a temporary, so the file is flushed and closed at the end of that statement,
// before the path reaches the program. Reusing a name overwrites the earlier script, so cases in
// one table need different names.
std::string WriteScript(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace

TEST(HeadlessRun, SameSeedAndInputGiveTheSameStateHash) {
    // The presses and releases all fall inside the 240 frames: the last hold starts on frame 140
    // and lets go on 170.
    const std::string input = WriteScript("hold.txt", "10 press\n100 release\n140 hold 30\n");
    const std::string args = "--sandbox --headless --frames 240 --seed 5 --input " + input;
    const RunResult first = RunKartline(args), second = RunKartline(args);
    ASSERT_EQ(first.exitCode, 0) << first.out;
    // The full output is compared, not just the hash, so printing a time or a duration in this
    // mode would break the test.
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("\"frames\":240"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("\"hash\":\""), std::string::npos);
    // The input and the seed both reach the state.
    EXPECT_NE(RunKartline("--sandbox --headless --frames 240 --seed 5").out, first.out);
    // Differs from the first run in the seed alone, as the run above differs in the input alone.
    EXPECT_NE(RunKartline("--sandbox --headless --frames 240 --seed 6 --input " + input).out, first.out);
}

TEST(HeadlessRun, BadArgumentsSayWhatIsWrong) {
    struct Case {
        std::string args, message;
    };
    const std::string badScript = WriteScript("bad.txt", "3 jump\n");
    const Case cases[] = {
        {"--headless --frames 0", "--frames: must be 1 or more"},
        {"--headless --frames ten", "--frames: must be a whole number"},
        {"--headless --input /nonexistent/file", "--input"},
        {"--headless --input " + badScript, "bad.txt:1: unknown action 'jump'"},
        {"--wat", "--wat"},
        // An empty value would quietly mean "not given": the home data folder, the boot, a window.
        {"--headless --frames 5 --data-dir ''", "--data-dir: must not be empty"},
        {"--headless --frames 5 --scene ''", "--scene: must not be empty"},
        {"--screenshot '' --frames 5", "--screenshot: must not be empty"},
        // Scripts that overflowed a frame number or fed the game positions no screen has.
        {"--sandbox --headless --input " + WriteScript("huge.txt", "9223372036854775807 tap\n"),
         "huge.txt:1: frame"},
        {"--sandbox --headless --input " + WriteScript("long.txt", "5 hold 9223372036854775806\n"),
         "long.txt:1: 'hold 9223372036854775806' releases past the last frame"},
        {"--sandbox --headless --input " + WriteScript("nan.txt", "\n5 press nan 3\n"),
         "nan.txt:2: 'press' takes an optional position 'x y'"},
        {"--sandbox --headless --input " + WriteScript("off.txt", "5 move 1e9 3\n"),
         "off.txt:1: position 1e9 3 is off the screen"},
        {"--sandbox --headless --input " + WriteScript("bytes.txt", "5 \x1b]0;x\x07\n"),
         "bytes.txt:1: unknown action '\\x1b]0;x\\x07'"},
    };
    for (const auto& c : cases) {
        const RunResult r = RunKartline(c.args);
        // Bad arguments exit with 2, which sets them apart from the 1 that a run on broken content
        // gives.
        EXPECT_EQ(r.exitCode, 2) << c.args << " -> " << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << " -> " << r.out;
    }
}
