// The game binary with the desktop's test network: a scripted run accepts the consent, shows an
// interstitial (closed by a press on its close button) and a rewarded ad, and the outbox holds the
// ad events in order. Bad --ads values are refused.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace {

TEST(AdsHeadlessRun, ScriptedRunReportsAdEventsInOrder) {
    kl::test::ScratchDir scratch;
    // Screen 540×960, the overlay at half scale: the consent window's accept button is at (270, 300),
    // an ad's close button at (490, 910). I shows an interstitial, V a rewarded ad.
    const std::string script = scratch / "input.txt";
    std::ofstream(script) << "40 tap 270 300\n150 key-down i\n151 key-up i\n400 tap 490 910\n"
                             "480 key-down v\n481 key-up v\n";
    const auto run = kl::test::RunKartline("--headless --frames 1300 --data-dir '" + scratch.Path() +
                                           "' --ads-region consent --input '" + script + "'");
    ASSERT_EQ(run.exitCode, 0) << run.out;

    std::vector<std::string> actions;
    std::vector<int64_t> frames;
    const auto stored = kl::test::RunKartline("analytics --data-dir '" + scratch.Path() + "'");
    ASSERT_EQ(stored.exitCode, 0) << stored.out;
    std::istringstream lines(stored.out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() != '{') continue;  // the closing count line
        const auto r = nlohmann::json::parse(line);
        if (r["name"] != "ad") continue;
        actions.push_back(r["params"]["action"].get<std::string>() + " " +
                          r["params"]["adType"].get<std::string>());
        frames.push_back(r["frame"].get<int64_t>());
    }
    const std::vector<std::string> expected{"Request Banner",
                                            "Request Interstitial",
                                            "Request RewardedVideo",
                                            "Show Banner",
                                            "Loaded Interstitial",
                                            "Loaded RewardedVideo",
                                            "Loaded Banner",
                                            "Show Banner",
                                            "Show Interstitial",
                                            "Request Interstitial",
                                            "Loaded Interstitial",
                                            "Show RewardedVideo",
                                            "RewardReceived RewardedVideo",
                                            "Request RewardedVideo",
                                            "Loaded RewardedVideo"};
    ASSERT_EQ(actions, expected) << run.out;
    // The interstitial was closed by the press (frame 400), not by itself (frame 450).
    EXPECT_GE(frames[9], 400);
    EXPECT_LE(frames[9], 402);
    // A rewarded ad shown at frame 481 earns after 10 s and closes by itself 2 s later.
    EXPECT_NEAR(static_cast<double>(frames[12]), 481 + 600, 3);
    EXPECT_NEAR(static_cast<double>(frames[13]), 481 + 720, 3);
}

TEST(AdsHeadlessRun, BadAdsOptionsAreRefused) {
    for (const char* args :
         {"--ads sometimes", "--ads ''", "--ads-seed many", "--ads-seed -1", "--ads-region moon"}) {
        SCOPED_TRACE(args);
        const auto run = kl::test::RunKartline(std::string("--headless --frames 1 ") + args);
        EXPECT_EQ(run.exitCode, 2) << run.out;
    }
}

}  // namespace
