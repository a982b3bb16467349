// The game binary boots the shipped content: level 1 first, N goes on, and the numbers outlive the
// process.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace {

using kl::testing::RunResult;
constexpr auto Kartline = kl::testing::RunKartline;

bool Has(const std::string& out, const std::string& fragment) {
    return out.find(fragment) != std::string::npos;
}

class HeadlessBoot : public ::testing::Test {
protected:
    std::string Args(const std::string& more) const {
        return "--headless --data-dir '" + (scratch_ / "data") + "' " + more;
    }
    std::string Script(const std::string& text) const {
        const std::string path = scratch_ / "input.txt";
        std::ofstream(path) << text;
        return path;
    }
    kl::testing::ScratchDir scratch_;
};

TEST_F(HeadlessBoot, BootsIntoLevelOneAndGoesOnWithN) {
    const RunResult first = Kartline(Args("--frames 60"));
    ASSERT_EQ(first.exitCode, 0) << first.out;
    EXPECT_TRUE(Has(first.out, R"("scene":"level1")")) << first.out;
    EXPECT_TRUE(
        Has(first.out,
            R"("curLevelNum":1,"curRealLevelNum":1,"nextLevelNum":2,"nextRealLevelNum":2,"booted":true)"))
        << first.out;

    const std::string script = Script("70 key-down n\n71 key-up n\n150 key-down n\n151 key-up n\n");
    const RunResult next = Kartline(Args("--frames 220 --input '" + script + "'"));
    ASSERT_EQ(next.exitCode, 0) << next.out;
    EXPECT_TRUE(Has(next.out, R"("scene":"level3")")) << next.out;
    EXPECT_TRUE(Has(next.out, R"("curLevelNum":3,"curRealLevelNum":3)")) << next.out;

    // A new process goes on where the last one stopped.
    const RunResult again = Kartline(Args("--frames 60"));
    EXPECT_TRUE(Has(again.out, R"("scene":"level3")")) << again.out;
    EXPECT_TRUE(
        Has(again.out, R"("curLevelNum":3,"curRealLevelNum":3,"nextLevelNum":4,"nextRealLevelNum":2)"))
        << again.out;
}

TEST_F(HeadlessBoot, TheShippedContentValidates) {
    const RunResult r = Kartline("validate '" + std::string(KARTLINE_SOURCE_DIR) + "/content'");
    EXPECT_EQ(r.exitCode, 0) << r.out;
}

}  // namespace

// The shipped level 1 played with the finger held: waiting karts join, the test obstacle takes one,
// and the road's end stores the next level and loads it.
TEST_F(HeadlessBoot, HoldingThroughLevelOneGrowsTheTrainAndCompletesTheLevel) {
    const std::string script = Script("60 tap\n90 hold 3000\n");
    const auto karts = [&](int frames) {
        const RunResult r =
            Kartline(Args("--frames " + std::to_string(frames) + " --input '" + script + "'"));
        const size_t at = r.out.find("\"karts\":");
        return at == std::string::npos ? -1 : std::stoi(r.out.substr(at + 8));
    };
    EXPECT_EQ(karts(100), 3) << "the train the level starts with";
    EXPECT_EQ(karts(150), 2) << "one knocked off at the obstacle";
    EXPECT_GT(karts(500), 3) << "waiting karts along the road joined";

    const RunResult end = Kartline(Args("--frames 760 --input '" + script + "'"));
    ASSERT_EQ(end.exitCode, 0) << end.out;
    EXPECT_TRUE(Has(end.out, R"("scene":"level2")")) << end.out;
    EXPECT_TRUE(Has(end.out, R"("curLevelNum":2,"curRealLevelNum":2,"nextLevelNum":3,"nextRealLevelNum":3)"))
        << end.out;
    EXPECT_TRUE(Has(end.out, R"("completedThisRun":1)")) << end.out;
}
