// The game binary boots the shipped content: level 1 first, N goes on, and the numbers outlive the
// process.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace {

using kl::test::RunResult;
constexpr auto Kartline = kl::test::RunKartline;

bool Has(const std::string& out, const std::string& fragment) {
    return out.find(fragment) != std::string::npos;
}

class HeadlessBoot : public ::testing::Test {
protected:
    std::string Args(const std::string& more, const std::string& data = "data") const {
        return "--headless --data-dir '" + (scratch_ / data) + "' " + more;
    }
    /// The run's one-line JSON summary.
    static std::string Summary(const RunResult& r) {
        const size_t at = r.out.rfind("{\"frames\":");
        return at == std::string::npos ? r.out : r.out.substr(at, r.out.find('\n', at) - at);
    }
    void CopyData(const std::string& from, const std::string& to) const {
        std::filesystem::remove_all(scratch_ / to);
        std::filesystem::copy(scratch_ / from, scratch_ / to, std::filesystem::copy_options::recursive);
    }
    std::string Script(const std::string& text) const {
        const std::string path = scratch_ / "input.txt";
        std::ofstream(path) << text;
        return path;
    }
    kl::test::ScratchDir scratch_;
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
        Has(again.out, R"("curLevelNum":3,"curRealLevelNum":3,"nextLevelNum":4,"nextRealLevelNum":4)"))
        << again.out;
}

// A level opened by name is the level that booting reaches: the same frames, objects and train as
// a booted run, and the player's stored progress stays where it was.
TEST_F(HeadlessBoot, ALevelOpenedByNameIsTheLevelBootingReaches) {
    const std::string hold = "--input '" + Script("60 tap\n90 hold 3000\n") + "'";
    // Level 1, from an empty store both ways: past the first obstacle, and on into level 2.
    for (const char* frames : {"150", "760"}) {
        SCOPED_TRACE(frames);
        std::filesystem::remove_all(scratch_ / "booted");
        std::filesystem::remove_all(scratch_ / "named");
        const RunResult booted = Kartline(Args("--frames " + std::string(frames) + " " + hold, "booted"));
        const RunResult named =
            Kartline(Args("--frames " + std::string(frames) + " " + hold + " --scene level1", "named"));
        ASSERT_EQ(booted.exitCode, 0) << booted.out;
        ASSERT_EQ(named.exitCode, 0) << named.out;
        EXPECT_FALSE(Has(Summary(booted), R"("road":null)")) << booted.out;
        EXPECT_EQ(Summary(named), Summary(booted));
    }

    // Level 2: a store left there by play, against one that has gone on to level 3.
    const std::string n =
        "--input '" + Script("70 key-down n\n71 key-up n\n150 key-down n\n151 key-up n\n") + "'";
    ASSERT_EQ(Kartline(Args("--frames 120 " + n, "at2")).exitCode, 0);
    ASSERT_EQ(Kartline(Args("--frames 220 " + n, "at3")).exitCode, 0);
    CopyData("at2", "booted");
    CopyData("at3", "named");
    const std::string later = Script("60 tap\n90 hold 3000\n");
    const RunResult booted = Kartline(Args("--frames 400 --input '" + later + "'", "booted"));
    const RunResult named = Kartline(Args("--frames 400 --input '" + later + "' --scene level2", "named"));
    EXPECT_TRUE(Has(Summary(booted), R"("scene":"level2")")) << booted.out;
    EXPECT_EQ(Summary(named), Summary(booted));
    // The train grew from karts waiting along the road: they were spread along it, not piled up.
    const size_t at = Summary(named).find("\"karts\":");
    ASSERT_NE(at, std::string::npos) << named.out;
    EXPECT_GT(std::stoi(Summary(named).substr(at + 8)), 3) << named.out;
    const RunResult after = Kartline(Args("--frames 60", "named"));
    EXPECT_TRUE(Has(after.out, R"("scene":"level3")")) << after.out;
    EXPECT_TRUE(Has(after.out, R"("curLevelNum":3,"curRealLevelNum":3)")) << after.out;

    // A scene that is no level still opens alone.
    const RunResult demo = Kartline(Args("--frames 30 --scene demo", "demo"));
    EXPECT_EQ(demo.exitCode, 0) << demo.out;
    EXPECT_TRUE(Has(demo.out, R"("scene":"demo")")) << demo.out;
    EXPECT_TRUE(Has(demo.out, R"("manager":false)")) << demo.out;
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

    // The level-complete panel's NEXT (270, 260) lets the next level in.
    const RunResult end =
        Kartline(Args("--frames 1100 --input '" + Script("60 tap\n90 hold 3000\n1030 tap 270 260\n") + "'"));
    ASSERT_EQ(end.exitCode, 0) << end.out;
    EXPECT_TRUE(Has(end.out, R"("scene":"level2")")) << end.out;
    EXPECT_TRUE(Has(end.out, R"("curLevelNum":2,"curRealLevelNum":2,"nextLevelNum":3,"nextRealLevelNum":3)"))
        << end.out;
    EXPECT_TRUE(Has(end.out, R"("completedThisRun":1)")) << end.out;
}
