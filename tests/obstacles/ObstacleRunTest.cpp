// The shipped level 2 run by the game binary: held through, the train loses karts at the bowling
// ball and the boxing arm; lifted at the right moments, it keeps every kart to the road's end.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace {

class LevelTwoRun : public ::testing::Test {
protected:
    struct Road {
        float travelled = -1;
        int karts = -1;
        bool levelCompleted = false;
    };
    /// The summary's road after `frames` frames of level 2 driven by the script.
    Road At(int frames, const std::string& script) {
        const std::string path = scratch_ / "input.txt";
        std::ofstream(path) << script;
        const std::string data = scratch_ / ("data" + std::to_string(runs_++));
        const auto r = kl::test::RunKartline("--headless --scene level2 --data-dir '" + data + "' --frames " +
                                             std::to_string(frames) + " --input '" + path + "'");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        Road road;
        if (const size_t at = r.out.find("\"travelled\":"); at != std::string::npos)
            road.travelled = std::stof(r.out.substr(at + 12));
        if (const size_t at = r.out.find("\"karts\":"); at != std::string::npos)
            road.karts = std::stoi(r.out.substr(at + 8));
        road.levelCompleted = r.out.find("\"completedThisRun\":1") != std::string::npos;
        return road;
    }
    kl::test::ScratchDir scratch_;
    int runs_ = 0;
};

TEST_F(LevelTwoRun, HeldThroughTheTrainLosesKartsAtTheBowlingBallAndTheBoxingArm) {
    const std::string hold = "60 tap\n90 hold 3000\n";
    struct Check {
        int frame;
        int karts;
        const char* where;
    };
    // The ball crosses the lane at about 240 along the road, the glove at about 565.
    const Check checks[] = {
        {350, 7, "three karts and four picked up, before the ball"},
        {380, 5, "two knocked off by the ball"},
        {750, 7, "two more picked up, before the boxing arm"},
        {780, 1, "six knocked off by the glove"},
    };
    for (const Check& c : checks) {
        const Road road = At(c.frame, hold);
        EXPECT_EQ(road.karts, c.karts)
            << c.where << " (frame " << c.frame << ", at " << road.travelled << ")";
    }
}

TEST_F(LevelTwoRun, LiftingAtTheRightMomentsKeepsEveryKart) {
    // Stop short of the ball while it crosses, and short of the cones while they pop; the fan and
    // the glove are passed in their safe phase.
    const std::string lift = "60 tap\n90 press\n354 release\n434 press\n865 release\n1005 press\n";
    int last = 0;
    for (int frame : {350, 420, 600, 860, 1000}) {
        const Road road = At(frame, lift);
        EXPECT_GE(road.karts, last) << "a kart was lost before frame " << frame << " (at " << road.travelled
                                    << ")";
        last = road.karts;
    }
    const Road end = At(1060, lift);
    EXPECT_EQ(end.karts, 9) << "the three karts of the start and all six waiting ones";
    EXPECT_GT(end.travelled, 620);
    EXPECT_TRUE(end.levelCompleted);
}

}  // namespace
