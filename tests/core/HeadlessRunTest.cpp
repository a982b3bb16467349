#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "support/RunKartline.h"

namespace {

using kl::testing::RunKartline;
using kl::testing::RunResult;

std::string WriteScript(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + name;
    std::ofstream(path) << text;
    return path;
}

}  // namespace

TEST(HeadlessRun, SameSeedAndInputGiveTheSameStateHash) {
    const std::string input = WriteScript("hold.txt", "10 press\n100 release\n140 hold 30\n");
    const std::string args = "--sandbox --headless --frames 240 --seed 5 --input " + input;
    const RunResult first = RunKartline(args), second = RunKartline(args);
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.find("\"frames\":240"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("\"hash\":\""), std::string::npos);
    // The input and the seed both reach the state.
    EXPECT_NE(RunKartline("--sandbox --headless --frames 240 --seed 5").out, first.out);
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
    };
    for (const auto& c : cases) {
        const RunResult r = RunKartline(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << " -> " << r.out;
    }
}
