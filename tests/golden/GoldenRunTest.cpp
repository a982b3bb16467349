// The state hash of one fixed headless run of the shipped level 1, pinned. Any change in what the
// game does (placement, timing, randomness, objects) changes the hash; when the change is meant,
// update the pin as the failure message says.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

const std::string kDir = std::string(KARTLINE_SOURCE_DIR) + "/tests/golden";

std::string ReadTrimmed(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(GoldenRun, LevelOneHashIsPinned) {
    test::ScratchDir data;
    const std::string args = "--headless --frames 1500 --seed 7 --input " + kDir + "/level1-input.txt" +
                             " --content " + std::string(KARTLINE_SOURCE_DIR) + "/content --data-dir " +
                             data.Path();
    const auto run = test::RunKartline(args);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    const std::string hash = test::SummaryHash(run.out);
    ASSERT_FALSE(hash.empty()) << run.out;
    const std::string pinned = ReadTrimmed(kDir + "/level1.hash");
    EXPECT_EQ(hash, pinned)
        << "The pinned level-1 run changed its state hash, so the game behaves differently.\n"
        << "If that is a mistake, find the change that did it. If it is meant, pin the new hash:\n"
        << "  build/default/kartline --headless --frames 1500 --seed 7 --input tests/golden/level1-input.txt"
        << " --data-dir $(mktemp -d)\n"
        << "and write its \"hash\" into tests/golden/level1.hash (say why in the commit message).\n"
        << "Summary of this run: " << run.out;
}

}  // namespace
}  // namespace kl
