// The shipped game run headless on a copy of its content whose level 1 has no waiting karts and no
// speed pad, so its three obstacles take the whole train late on the road: the revive and the
// restart, end to end.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/prefs/Prefs.h"
#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace kl::test {
namespace {

class SessionHeadless : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        content_ = fs::path(scratch_.Path()) / "content";
        fs::copy(fs::path(KARTLINE_SOURCE_DIR) / "content", content_, fs::copy_options::recursive);
        const fs::path level = content_ / "scenes" / "level1.json";
        nlohmann::json doc = nlohmann::json::parse(std::ifstream(level));
        auto& objects = doc["objects"];
        objects.erase(std::remove_if(objects.begin(), objects.end(),
                                     [](const nlohmann::json& o) {
                                         const std::string name = o.value("name", "");
                                         return name.rfind("Waiting Kart", 0) == 0 || name == "Speed Pad";
                                     }),
                      objects.end());
        std::ofstream(level) << doc.dump();
    }

    /// The summary after `frames` of the script.
    nlohmann::json Run(const std::string& script, int frames) {
        const std::string file = scratch_.Path() + "/input.txt";
        std::ofstream(file) << script;
        const std::string data = scratch_.Path() + "/data" + std::to_string(++runs_);
        const RunResult r = RunKartline("--headless --content " + content_.string() + " --data-dir " + data +
                                        " --frames " + std::to_string(frames) + " --input " + file);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        const size_t start = r.out.find("{\"frames\"");
        if (start == std::string::npos) return {};
        return nlohmann::json::parse(r.out.substr(start, r.out.find('\n', start) - start));
    }

    ScratchDir scratch_;
    std::filesystem::path content_;
    int runs_ = 0;
};

// Held from the start, the train is lost at the last obstacle, far past a fifth of the road.
constexpr const char* kRideToDeath = "30 tap\n60 hold 840\n";

TEST_F(SessionHeadless, TheReviveAdBringsTheTrainBackAndTheLevelIsFinished) {
    // The revive button sits at the panel's centre (270, 450 of the 540×960 screen).
    // The test ad plays for some seconds and closes by itself; then the ride goes on to the end.
    const std::string script = std::string(kRideToDeath) + "930 tap 270 450\n1800 hold 600\n";
    const nlohmann::json offered = Run(script, 920);
    EXPECT_EQ(offered["session"]["state"], "reviveOffered");
    EXPECT_EQ(offered["road"]["karts"], 0);

    const nlohmann::json back = Run(script, 1790);
    EXPECT_EQ(back["session"]["state"], "running");
    EXPECT_EQ(back["session"]["revived"], true);
    EXPECT_GT(back["road"]["karts"].get<int>(), 0);

    const nlohmann::json done = Run(script, 2400);
    EXPECT_EQ(done["level"]["completedThisRun"], 1);
    EXPECT_EQ(done["level"]["curLevelNum"], 2);
    EXPECT_EQ(done["session"]["state"], "levelEnd");  // the level-complete panel waits for NEXT
}

TEST_F(SessionHeadless, DecliningShowsTheRestartPromptAndATapReloadsTheLevel) {
    // "No thanks" below the panel (270, 180); the interstitial ends by itself headless.
    const std::string script = std::string(kRideToDeath) + "1000 tap 270 180\n1500 tap\n";
    const nlohmann::json waiting = Run(script, 1400);
    EXPECT_EQ(waiting["session"]["state"], "waitingForRestart");

    const nlohmann::json again = Run(script, 1600);
    EXPECT_EQ(again["session"]["state"], "waitingForTap");
    EXPECT_EQ(again["session"]["levelLoads"], 1);
    EXPECT_EQ(again["level"]["curLevelNum"], 1);
    EXPECT_EQ(again["level"]["completedThisRun"], 0);
    EXPECT_EQ(again["coins"], 0);
}

/// The shipped content run headless (seed 7) with `script` for `frames`, its progress kept in
/// `data`; the summary line, or null when the run failed.
nlohmann::json RunShipped(const ScratchDir& scratch, const std::string& script, int frames,
                          const std::string& data) {
    const std::string input = scratch.Path() + "/input.txt";
    std::ofstream(input) << script;
    const RunResult r = RunKartline("--headless --seed 7 --content " + std::string(KARTLINE_SOURCE_DIR) +
                                    "/content --data-dir " + data + " --frames " + std::to_string(frames) +
                                    " --input " + input);
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const size_t start = r.out.find("{\"frames\"");
    if (r.exitCode != 0 || start == std::string::npos) return {};
    return nlohmann::json::parse(r.out.substr(start, r.out.find('\n', start) - start));
}

// The shipped level 1 ridden to its end: nine karts reach the last block, so the level pays
// 15 + 9 × 2 + 50 = 83 coins. NEXT (270, 260) takes the base; the bonus button (270, 395), pressed as
// the marker crosses the middle, multiplies it by 5 once the test ad closes. The balance is in prefs.db the
// moment it is earned: a run that stops while the coins are still on their way keeps it all.
TEST(SessionLevelEndHeadless, ALevelOneRunEndsWithAKnownBalanceInThePreferenceStore) {
    const struct {
        const char* name;
        std::string script;
        int frames;
        int coins;
        const char* state;
    } cases[] = {
        {"next", "30 tap\n60 hold 800\n1000 tap 270 260\n", 1100, 83, "waitingForTap"},
        {"bonus, stopped as the coins fly", "30 tap\n60 hold 800\n1000 tap 270 395\n", 1760, 83 * 5,
         "levelEnd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string data = scratch.Path() + "/data";
        const nlohmann::json summary = RunShipped(scratch, c.script, c.frames, data);
        ASSERT_FALSE(summary.is_null());
        EXPECT_EQ(summary["session"]["state"], c.state);

        Application::SetPersistentDataPath(data);
        Prefs::Open();
        EXPECT_EQ(Prefs::GetInt("_COIN_", -1), c.coins);
        Prefs::Close();
    }
}

// The shipped level 1 with the unlock-as-you-play bar one step from full: the level end fills it
// and offers the first item (Cart_10) for a rewarded ad. GET IT and CONTINUE share the spot
// (270, 320); "No thanks" appears below (270, 140). NEXT (270, 260) waits for the answer.
TEST(SessionLevelEndHeadless, TheFullBarsOfferIsTakenForAnAdOrDeclined) {
    const struct {
        const char* name;
        std::string script;
        int frames;
        int cartState, firstCartState, gameCart;
        bool acquired;
        const char* state;
    } cases[] = {
        // The test ad closes by itself before frame 2100.
        {"taken", "30 tap\n60 hold 800\n1300 tap 270 320\n2100 tap 270 320\n", 2200, 3, 0, 10, true,
         "levelEnd"},
        {"declined", "30 tap\n60 hold 800\n1420 tap 270 140\n1500 tap 270 260\n", 1600, -1, 3, 1, false,
         "waitingForTap"},
        // Neither does the bonus button (270, 395): no ad is shown, nothing more is paid.
        {"unanswered: NEXT and the bonus wait", "30 tap\n60 hold 800\n1450 tap 270 395\n1500 tap 270 260\n",
         2300, -1, 3, 1, false, "levelEnd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        const std::string data = scratch.Path() + "/data";
        Application::SetPersistentDataPath(data);
        Prefs::Open();
        Prefs::SetInt("_UNLOCK_AS_YOU_GO_INDEX_VAL", 3);
        Prefs::Close();
        const nlohmann::json summary = RunShipped(scratch, c.script, c.frames, data);
        ASSERT_FALSE(summary.is_null());
        EXPECT_EQ(summary["session"]["state"], c.state);
        EXPECT_EQ(summary["coins"], 83);

        Application::SetPersistentDataPath(data);
        Prefs::Open();
        EXPECT_EQ(Prefs::GetInt("_PROD_KEY_Cart_10", -1), c.cartState);
        EXPECT_EQ(Prefs::GetInt("_PROD_KEY_Cart_1", -1), c.firstCartState);
        EXPECT_EQ(Prefs::GetInt("_Game_Cart_No_", -1), c.gameCart);
        EXPECT_EQ(Prefs::GetInt("Cart_10_acquisitionFlag_", -1) >= 0, c.acquired);
        Prefs::Close();
    }
}

}  // namespace
}  // namespace kl::test
