// The bot plays every level of the boot scene's list and must finish each with a kart left, with
// the outcomes of the committed table. When a change of the levels or the game is meant to change
// them, write the table anew (see the failure message). The levels are played in a few ranges so
// that they run side by side.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "support/RunKartline.h"

namespace kl {
namespace {

constexpr int kRanges = 3;

class BotRun : public ::testing::TestWithParam<int> {};

TEST_P(BotRun, LevelsAreFinishedAsTheTableExpects) {
    const std::string source = KARTLINE_SOURCE_DIR;
    const std::string table = source + "/tests/bot/expected.json";
    std::ifstream in(table);
    const nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    ASSERT_TRUE(!doc.is_discarded() && doc.contains("levels") && doc["levels"].is_array()) << table;
    // The command itself checks that the table and the boot scene's list hold the same levels.
    const int count = int(doc["levels"].size());
    ASSERT_GT(count, 0) << table << " lists no levels";
    const int first = GetParam() * count / kRanges + 1, last = (GetParam() + 1) * count / kRanges;
    if (first > last) GTEST_SKIP() << "no levels in this range";
    const auto run =
        test::RunKartline("--content " + source + "/content bot --levels " + std::to_string(first) + "-" +
                          std::to_string(last) + " --check " + table);
    EXPECT_EQ(run.exitCode, 0) << run.out
                               << "\nTo pin outcomes that changed on purpose:\n  build/default/kartline bot"
                               << " --write-expected tests/bot/expected.json";
}

INSTANTIATE_TEST_SUITE_P(Ranges, BotRun, ::testing::Range(0, kRanges));

}  // namespace
}  // namespace kl
