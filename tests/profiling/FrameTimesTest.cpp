// --frame-times: a row per frame in order, the columns the header names, and a clear refusal of a
// file that cannot be written.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line);
    std::string cell;
    while (std::getline(in, cell, ',')) cells.push_back(cell);
    // getline yields nothing after a final comma, so "1,2," would give two cells; the missing
    // empty one is added here to keep the count equal to the header's.
    if (!line.empty() && line.back() == ',') cells.emplace_back();
    return cells;
}

TEST(FrameTimes, OneRowPerFrameInOrderWithEveryColumn) {
    test::ScratchDir dir;
    const std::string path = dir.Path() + "/times.csv";
    const auto run = test::RunKartline("--headless --sandbox --frames 40 --data-dir " + dir.Path() +
                                       " --frame-times " + path);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    std::ifstream in(path);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    const std::vector<std::string> header = Split(line);
    // The checks below address cells by position, so the exact header is pinned first.
    ASSERT_EQ(
        line,
        "frame,total_us,fixed_us,update_us,tweens_us,late_us,loading_us,render_us,physics_us,pairs,allocs,"
        "scene");
    int frames = 0;
    while (std::getline(in, line)) {
        const std::vector<std::string> cells = Split(line);
        ASSERT_EQ(cells.size(), header.size()) << line;
        ++frames;
        // Frame numbers start at 1 and have no gaps, so the number equals the count of rows read
        // so far.
        EXPECT_EQ(std::stoll(cells[0]), frames) << line;
        double stages = 0;
        // Cells 2 to 7 run from fixed_us to render_us and must add up to total_us. physics_us, in
        // cell 8, stays out of the sum. Rounding to a tenth costs up to 0.05 per value: six stages
        // and the total make 0.35, within the 0.4 allowed.
        for (size_t i = 2; i <= 7; ++i) {
            EXPECT_GE(std::stod(cells[i]), 0) << header[i] << " in " << line;
            stages += std::stod(cells[i]);
        }
        // The stages cover the frame (each is rounded to a tenth).
        EXPECT_NEAR(stages, std::stod(cells[1]), 0.4) << line;
        EXPECT_GE(std::stod(cells[8]), 0) << line;
        EXPECT_EQ(cells[10], "") << "no allocation counter preloaded, so no count: " << line;
    }
    EXPECT_EQ(frames, 40) << "the last frame's row too";
}

TEST(FrameTimes, AFileThatCannotBeWrittenIsRefusedByName) {
    test::ScratchDir dir;
    // The directory "missing" is not created, so opening the file fails whatever rights the user
    // has.
    const std::string path = dir.Path() + "/missing/times.csv";
    const auto run = test::RunKartline("--headless --sandbox --frames 5 --data-dir " + dir.Path() +
                                       " --frame-times " + path);
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("cannot write the frame times to '" + path + "'"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace kl
