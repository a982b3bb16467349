// A recorded run replays to the same state: the recording holds what the game consumed on every
// frame, with the seed, the first level and the length of the run.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/input/InputRecorder.h"
#include "support/RunKartline.h"
#include "support/ScratchDir.h"

namespace kl {
namespace {

TEST(Replay, ARecordedRunReplaysToTheSameHash) {
    test::ScratchDir dir;
    const std::string source = KARTLINE_SOURCE_DIR;
    const std::string script = dir.Path() + "/run.txt";
    {
        // Presses and releases in one frame both ways, moves while held and while up, keys.
        std::ofstream out(script);
        out << "30 tap 270 400\n60 press 100 200\n61 move 300 500\n200 release 300 500\n200 press 10 10\n"
               "400 release 20 20\n401 move 5 5\n450 press 270 480\n450 release 270 480\n"
               "460 key-down space\n460 key-up space\n500 hold 300\n";
    }
    const std::string data = " --content " + source + "/content --data-dir ";
    const auto recorded =
        test::RunKartline("--headless --frames 900 --seed 11 --scene level2 --input " + script +
                          " --record " + dir.Path() + "/rec.txt" + data + dir.Path() + "/a");
    ASSERT_EQ(recorded.exitCode, 0) << recorded.out;
    // The replay names nothing but the script: seed, level and length come from it.
    const auto replayed =
        test::RunKartline("--headless --input " + dir.Path() + "/rec.txt" + data + dir.Path() + "/b");
    ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
    EXPECT_FALSE(test::SummaryHash(recorded.out).empty()) << recorded.out;
    EXPECT_EQ(test::SummaryHash(replayed.out), test::SummaryHash(recorded.out)) << recorded.out << "\n"
                                                                                << replayed.out;
    EXPECT_NE(replayed.out.find("\"frames\":900"), std::string::npos) << replayed.out;
}

TEST(Replay, ACommandLineThatContradictsTheRecordingIsRefused) {
    test::ScratchDir dir;
    const std::string script = dir.Path() + "/rec.txt";
    std::ofstream(script) << "seed 3\nlevel level2\nframes 10\n5 tap\n";
    const auto run = test::RunKartline("--headless --seed 4 --input " + script + " --data-dir " + dir.Path());
    EXPECT_EQ(run.exitCode, 2) << run.out;
    EXPECT_NE(run.out.find("was recorded with seed 3, and --seed 4 was given"), std::string::npos) << run.out;
}

// Every frame folds the same from the recording as from the input it recorded.
TEST(Replay, TheRecordedScriptFoldsEveryFrameAlike) {
    std::string error;
    auto original = InputScript::Parse(
        "2 press 10 20\n3 move 30 40\n5 release 30 40\n5 press 50 60\n7 press 1 1\n7 release 2 2\n"
        "8 key-down a\n8 key-up a\n9 key-down left\n12 key-up left\n12 key-down left\n",
        "s", error);
    ASSERT_TRUE(original) << error;
    InputState a;
    InputRecorder recorder(ScriptHeader{});
    std::vector<uint64_t> folds;
    std::vector<Vector2> positions;
    for (int f = 1; f <= 14; ++f) {
        original->Feed(a, f);
        a.BeginFrame();
        recorder.Observe(f, a);
        folds.push_back(a.StateHash() * 8 + a.KeyDown(KeyCode::LeftArrow) * 2 + a.KeyUp(KeyCode::LeftArrow));
        positions.push_back(a.PointerPosition());
    }
    auto replay = InputScript::Parse(recorder.Text(), "rec", error);
    ASSERT_TRUE(replay) << error << "\n" << recorder.Text();
    EXPECT_EQ(replay->Header().frames, 14);
    InputState b;
    for (int f = 1; f <= 14; ++f) {
        replay->Feed(b, f);
        b.BeginFrame();
        EXPECT_EQ(b.StateHash() * 8 + b.KeyDown(KeyCode::LeftArrow) * 2 + b.KeyUp(KeyCode::LeftArrow),
                  folds[size_t(f - 1)])
            << "frame " << f << "\n"
            << recorder.Text();
        EXPECT_EQ(b.PointerPosition(), positions[size_t(f - 1)]) << "frame " << f;
        EXPECT_EQ(b.PointerDown(), f == 2 || f == 5 || f == 7) << "frame " << f;
    }
}

}  // namespace
}  // namespace kl
