/*
 * Drives a Player along short hand-built roads, one engine frame at a time, and checks distances,
 * speeds and event counts against worked numbers. Each test builds its road before the player,
 * runs StartRun to get past the waiting state, and then lets a held finger, a bot or a forced move
 * advance the run. The later cases cover the glide from the road's end to the session's target,
 * overlapping speed pads, and death with revival. Listeners count from the moment they are added,
 * so their place before or after StartRun decides the expected totals.
 */
#include <gtest/gtest.h>

#include "RoadFixture.h"
#include "game/controls/Controls.h"
#include "support/Near.h"

namespace kl {
namespace {

using test::MakeRoad;
using test::TestSession;

// The length of one engine frame, on which the distance checks rest: 35 units per second gives
// 0.583 per frame and 50 gives 0.833. The frame counts below convert to seconds the same way.
constexpr float kDt = 1.0f / 60.0f;

class PlayerRun : public test::RunTest {};

// The road runs along x, unlike the z roads of the other tests, so the expected forward has to
// come from the road. The instance is checked before a frame has run, so it must already be set
// when the component is added.
TEST_F(PlayerRun, BornAtTheRoadsStartWaitingForTheTap) {
    MakeRoad({{{0, 0, 0}, {10, 0, 0}}});
    Player* player = MakePlayer();
    EXPECT_EQ(Player::instance.Get(), player);
    engine.RunFrames(3);
    test::ExpectNear(player->GetTransform()->Position(), {0, 0, 0});
    test::ExpectNear(player->GetTransform()->Forward(), {1, 0, 0});
    Press();
    engine.RunFrames(10);
    EXPECT_FALSE(Player::GameStarted());
    EXPECT_EQ(player->PathTravelled(), 0);  // no tap, no run
}

TEST_F(PlayerRun, SpeedRisesFrom35To50AndStopsOnRelease) {
    MakeRoad({{{0, 0, 0}, {0, 0, 400}}});
    Player* player = MakePlayer();
    int started = 0;
    player->onStartGame.AddListener([&] { ++started; });
    StartRun();
    EXPECT_EQ(started, 1);
    EXPECT_NEAR(player->TotalLength(), 400, 1e-2f);

    Press();
    engine.Frame();
    EXPECT_NEAR(player->PathTravelled(), 35 * kDt, 1e-4f);  // the first step is at the minimum
    engine.RunFrames(48);                                   // 0.8 s of holding
    EXPECT_NEAR(player->BaseMoveSpeed(), 50, 1e-3f);
    // Speed is measured as the distance covered in a single frame, since the total so far includes
    // the ramp up from 35.
    const float before = player->PathTravelled();
    engine.Frame();
    EXPECT_NEAR(player->PathTravelled() - before, 50 * kDt, 1e-4f);
    test::ExpectNear(player->GetTransform()->Position(), {0, 0, player->PathTravelled()}, 1e-2f);
    EXPECT_NEAR(player->Progress(), player->PathTravelled() / player->TotalLength(), 1e-5f);

    Release();
    engine.Frame();
    // The baseline is taken after the release frame, so the check is that nothing moves from then
    // on.
    const float stopped = player->PathTravelled();
    EXPECT_EQ(player->BaseMoveSpeed(), 0);
    engine.RunFrames(5);
    EXPECT_EQ(player->PathTravelled(), stopped);

    Press();  // a new press starts again at the minimum
    engine.Frame();
    EXPECT_NEAR(player->PathTravelled() - stopped, 35 * kDt, 1e-4f);
}

// A bot writes the controls record in place of the finger: the run reads only the record.
class HoldingBot final : public Behaviour, public IControlsWriter {
public:
    bool holding = false;
    void DeclareImplementations(Implementations& out) override { out.Add<IControlsWriter>(this); }
    // Both edges compare the new wish with the previous held value, so held must be written last.
    // When holding turns true, the first call gives pressed = true and held = true; the next gives
    // pressed = false, as a real finger would. Assigning held first would leave both edges false
    // for good.
    void WriteFinger(Controls& c) override {
        c.pressed = holding && !c.held;
        c.released = !holding && c.held;
        c.held = holding;
    }
};

TEST_F(PlayerRun, ABotWritingTheControlsRecordDrivesTheRunAndTheRawFingerIsIgnored) {
    MakeRoad({{{0, 0, 0}, {0, 0, 400}}});
    Player* player = MakePlayer();
    StartRun();
    auto* bot = GameObject::Create("Bot")->AddComponent<HoldingBot>();
    Press();  // the window's finger: not read while the bot writes
    engine.RunFrames(5);
    EXPECT_EQ(player->PathTravelled(), 0);
    bot->holding = true;
    engine.Frame();
    EXPECT_NEAR(player->PathTravelled(), 35 * kDt, 1e-4f) << "the bot's press starts at the minimum";
    engine.RunFrames(10);
    // The bot's release reaches the run only when a frame is stepped, so one frame passes before
    // the baseline is read.
    bot->holding = false;
    engine.Frame();
    const float stopped = player->PathTravelled();
    engine.RunFrames(5);
    EXPECT_EQ(player->PathTravelled(), stopped);
    EXPECT_TRUE(ControlsRecord::Read().gameStarted);
}

// The step that crosses a segment end counts in full on the new segment, while the absolute length
// grows by just that step. With 0.2 left and a step of 0.583, the local distance becomes 0.583 and
// the absolute one first + 0.383, so the two differ by the 0.2 from then on.
TEST_F(PlayerRun, AStepOverASegmentEndStartsTheNextAtTheStepNotTheExcess) {
    PathGenerator* road = MakeRoad({{{0, 0, 0}, {0, 0, 10}}, {{0, 0, 10}, {0, 5, 30}}});
    Player* player = MakePlayer();
    int roadData = 0;
    float moved = 0;
    // Added before StartRun on purpose, so the run's own start is counted as well as the segment
    // change.
    player->onUpdateRoadData.AddListener([&] { ++roadData; });
    player->OnMoveUponPath.AddListener([&](float step) { moved = step; });
    StartRun();
    const float first = road->allPaths[0].Length();
    // Places the player 0.2 short of the end. The two distances are equal because no segment comes
    // before this one.
    player->SetDataInitForKart(&road->allPaths[0], 0, first - 0.2f, first - 0.2f);

    Press();
    engine.Frame();
    const float step = 35 * kDt;  // 0.583: 0.383 beyond the end
    EXPECT_EQ(player->PathIndex(), 1);
    EXPECT_EQ(player->CurrentPath(), &road->allPaths[1]);
    EXPECT_TRUE(road->allPaths[0].completed);
    EXPECT_NEAR(player->PathTravelled(), step, 1e-5f);
    EXPECT_NEAR(player->CurrentLengthAbs(), first - 0.2f + step, 1e-5f);
    EXPECT_NEAR(moved, step, 1e-6f);
    EXPECT_EQ(roadData, 2);  // run start, then the new segment
    test::ExpectNear(player->GetTransform()->Position(), road->allPaths[1].path->GetPointAtDistance(step));
}

// A road of 3 units with the session's target 20 units past its end, in line with it. At 35 units
// per second or more the end is reached in about six frames, and the glide at the session's 40
// units per second takes over from there.
class RoadEndRun : public test::RunTest {
protected:
    void SetUp() override {
        test::RunTest::SetUp();
        road = MakeRoad({{{0, 0, 0}, {0, 0, 3}}});
        GameObject* goal = GameObject::Create("Goal");
        goal->GetTransform()->SetPosition({0, 0, 23});
        session = GameObject::Create("Session")->AddComponent<TestSession>();
        session->target = goal->GetTransform();
        player = MakePlayer();
    }
    PathGenerator* road = nullptr;
    TestSession* session = nullptr;
    Player* player = nullptr;
};

TEST_F(RoadEndRun, NextLevelIsCalculatedBeforeTheGlideEndsAndTheGlideSlowsAtItsLastTenth) {
    // Both flags start at the opposite of what is expected, so the checks also fail if the
    // calculation never happens.
    bool completedAtCalculation = true;
    bool mulStartedAtCalculation = false;
    auto* flow = GameObject::Create("Flow")->AddComponent<test::TestLevelFlow>();
    flow->levelNumber = 4;
    // Raises the number as completing a level would. The unlock calls are then 4 before completion
    // and 5 − 1 = 4 after it; without the increment the second would be 3.
    flow->onComplete = [&] {
        ++flow->levelNumber;
        completedAtCalculation = player->IsLevelCompleted();
        mulStartedAtCalculation = player->HasLevelMulStarted();
    };
    auto* unlock = GameObject::Create("Unlock")->AddComponent<test::TestUnlock>();
    const int& calculations = flow->completions;
    // A reference, because the gate is filled in only when the road ends; a copy taken here would
    // stay empty.
    std::function<bool()>& gate = flow->gate;
    const std::vector<int>& unlockCalls = unlock->calls;
    int mulStarted = 0, completed = 0;
    player->OnLevelMulStarted.Add([&] { ++mulStarted; });
    player->onLevelCompleted.AddListener([&] { ++completed; });

    // The −1 values cannot pass the checks below, so they expose a callback that never ran.
    float leftAtGameplay = -1;
    float slowdownAtGameplay = -1;
    session->onGameplay = [&] {
        leftAtGameplay = Vec3::Distance(player->GetTransform()->Position(), {0, 0, 23});
        slowdownAtGameplay = player->LevelEndSlowdownValue();
    };

    StartRun();
    Press();
    for (int i = 0; i < 20 && !player->HasLevelMulStarted(); ++i) engine.Frame();
    ASSERT_TRUE(player->HasLevelMulStarted());
    EXPECT_EQ(mulStarted, 1);
    EXPECT_EQ(session->particlesStarted, 1);
    EXPECT_TRUE(session->endBlockReached);
    EXPECT_EQ(calculations, 1);
    EXPECT_FALSE(completedAtCalculation);
    EXPECT_TRUE(mulStartedAtCalculation);
    EXPECT_EQ(unlockCalls, (std::vector<int>{4, 4}));  // the level played, then the new number − 1
    EXPECT_EQ(player->CurrentPath(), nullptr);
    ASSERT_TRUE(gate);
    EXPECT_FALSE(gate());
    // The gate reads the session's flag at each call. It is put back to false so that the glide
    // runs with loading still held off.
    session->nowLoadNextLevel = true;
    EXPECT_TRUE(gate());
    session->nowLoadNextLevel = false;

    const Vector3 leftRoadAt = player->LastPathLastPoint();
    EXPECT_NEAR(leftRoadAt.z, 3, 1.0f);
    for (int i = 0; i < 200 && !player->IsLevelCompleted(); ++i) engine.Frame();
    ASSERT_TRUE(player->IsLevelCompleted());
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(player->Progress(), 1);
    EXPECT_LT(Vec3::Distance(player->GetTransform()->Position(), {0, 0, 23}), 0.04f);
    // The slow-down waits for the last tenth of the glide (one frame's move is at most 40/60).
    const float glide = Vec3::Distance(leftRoadAt, {0, 0, 23});
    EXPECT_EQ(session->gameplayStarted, 1);
    EXPECT_TRUE(session->openChest);
    // With a glide of about 20 the threshold is 2, and one frame covers up to 0.667, so the first
    // frame inside it leaves between 1.33 and 2 units.
    EXPECT_LE(leftAtGameplay, 0.1f * glide + 1e-4f);
    EXPECT_GT(leftAtGameplay, 0.1f * glide - 40.0f / 60.0f);
    EXPECT_EQ(slowdownAtGameplay, 1.0f);
    engine.RunFrames(30);
    EXPECT_NEAR(player->LevelEndSlowdownValue(), 0.6f, 1e-4f);
    EXPECT_EQ(calculations, 1);
}

// The session is present but no level progression or unlock component is, so the road's end must
// cope with their absence.
TEST_F(RoadEndRun, WithoutALevelManagerTheGlideStillEnds) {
    StartRun();
    Press();
    for (int i = 0; i < 300 && !player->IsLevelCompleted(); ++i) engine.Frame();
    EXPECT_TRUE(player->IsLevelCompleted());
    EXPECT_EQ(session->gameplayStarted, 1);
}

// A pad takes a target multiplier, then raise, hold and return times, then a callback. The second
// pad arrives during the first one's raise and replaces it. The 139 frames in all are 2.3 s, past
// the 2 s the first pad would have needed, so its silence means it was dropped and not merely
// late.
TEST_F(PlayerRun, TwoSpeedPadsInQuickSuccessionDropTheFirstPadsCallback) {
    MakeRoad({{{0, 0, 0}, {0, 0, 400}}});
    Player* player = MakePlayer();
    StartRun();
    int firstDone = 0, secondDone = 0;
    player->OnEnterSpeedModifier(2, 0.5f, 1, 0.5f, [&] { ++firstDone; });
    engine.RunFrames(6);  // 0.1 s: the first raise is still under way
    EXPECT_GT(player->speedMod, 1);
    EXPECT_LT(player->speedMod, 2);
    player->OnEnterSpeedModifier(3, 0.2f, 0.3f, 0.2f, [&] { ++secondDone; });
    engine.RunFrames(13);
    EXPECT_NEAR(player->speedMod, 3, 1e-4f);
    engine.RunFrames(120);
    EXPECT_EQ(firstDone, 0);
    EXPECT_EQ(secondDone, 1);
    EXPECT_NEAR(player->speedMod, 1, 1e-4f);
}

// Once a pad has reached its hold, a later pad does not cancel it. The first returns over 1.1 to
// 1.3 s; at frame 92, or 1.53 s, the speed is 1 although the second pad's hold lasts until 2.3 s.
// The second callback still arrives, after its own return ends at 2.5 s.
TEST_F(PlayerRun, AnEarlierPadInItsHoldStillReturnsTheSpeedLater) {
    MakeRoad({{{0, 0, 0}, {0, 0, 400}}});
    Player* player = MakePlayer();
    StartRun();
    int firstDone = 0, secondDone = 0;
    player->OnEnterSpeedModifier(2, 0.1f, 1, 0.2f, [&] { ++firstDone; });
    engine.RunFrames(12);  // raised, now holding for 1 s
    player->OnEnterSpeedModifier(3, 0.1f, 2, 0.2f, [&] { ++secondDone; });
    engine.RunFrames(80);  // 1.5 s: the first pad's return has taken over
    EXPECT_EQ(firstDone, 1);
    EXPECT_NEAR(player->speedMod, 1, 1e-4f);
    engine.RunFrames(120);
    EXPECT_EQ(secondDone, 1);
}

TEST_F(PlayerRun, ForcedMovesCarryNoExcessAndPastTheEndRunTheRoadEndOnce) {
    PathGenerator* road = MakeRoad({{{0, 0, 0}, {0, 0, 5}}, {{0, 0, 5}, {0, 0, 10}}});
    auto* flow = GameObject::Create("Flow")->AddComponent<test::TestLevelFlow>();
    Player* player = MakePlayer();
    int completed = 0, roadData = 0, mulStarted = 0;
    player->onLevelCompleted.AddListener([&] { ++completed; });
    player->OnLevelMulStarted.Add([&] { ++mulStarted; });
    StartRun();
    // Added after StartRun, so only the segment change is counted.
    player->onUpdateRoadData.AddListener([&] { ++roadData; });
    // A forced move of 6 passes the first segment's end at 5 by 1. Unlike a frame's step, it
    // starts the next segment at 0, so the player stands at z = 5 while the absolute length reads
    // 6.
    player->MovePlayerIncrementallyCustom(6);
    EXPECT_EQ(player->PathIndex(), 1);
    EXPECT_EQ(player->PathTravelled(), 0);
    EXPECT_EQ(player->CurrentLengthAbs(), 6);
    EXPECT_EQ(roadData, 1);
    test::ExpectNear(player->GetTransform()->Position(), {0, 0, 5}, 1e-3f);

    // A kart joining at the very end pushes the player past it: the road-end sequence starts, once,
    // even while the finger keeps the run going.
    Press();
    player->MovePlayerIncrementallyCustom(7);
    EXPECT_TRUE(road->allPaths[1].completed);
    EXPECT_TRUE(player->HasLevelMulStarted());
    EXPECT_EQ(mulStarted, 1);
    EXPECT_EQ(flow->completions, 1) << "the next level is calculated";
    ASSERT_TRUE(flow->gate) << "and its load is asked for";
    player->MovePlayerIncrementallyCustom(3);  // off the road now: ignored
    for (int i = 0; i < 300 && !player->IsLevelCompleted(); ++i) engine.Frame();
    EXPECT_TRUE(player->IsLevelCompleted());
    EXPECT_TRUE(flow->gate()) << "without a session the load goes once the glide ends";
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(mulStarted, 1);
    EXPECT_EQ(flow->completions, 1);
    EXPECT_EQ(player->Progress(), 1);
}

// The pad would last 5.3 s, and the frames after the revival add up to 461, or 7.7 s, so a
// surviving routine would have shown itself. The road is 900 long because even at double speed
// that time covers at most 768 units, which keeps the road's end out of the test.
TEST_F(PlayerRun, ARevivalAfterDyingDuringABoostRunsAtNormalSpeed) {
    MakeRoad({{{0, 0, 0}, {0, 0, 900}}});
    Player* player = MakePlayer();
    player->initialLife = 1;
    StartRun();
    player->OnEnterSpeedModifier(2, 0.1f, 5, 0.2f, {});
    engine.RunFrames(12);
    ASSERT_NEAR(player->speedMod, 2, 1e-4f) << "boosted";
    player->Murder();
    engine.RunFrames(3);
    player->CustomReborn();
    EXPECT_EQ(player->speedMod, 1) << "the boost ended with the death";
    Press();
    engine.RunFrames(60);  // the run's own speed is at its top
    const float before = player->PathTravelled();
    engine.Frame();
    EXPECT_NEAR(player->PathTravelled() - before, 50 * kDt, 1e-4f) << "not twice that";
    engine.RunFrames(400);  // long past the boost's own end: nothing brings it back
    EXPECT_EQ(player->speedMod, 1);
}

TEST_F(PlayerRun, ADeadPlayerIgnoresPadsAndARevivedOneRunsAgain) {
    MakeRoad({{{0, 0, 0}, {0, 0, 400}}});
    Player* player = MakePlayer();
    player->initialLife = 1;
    StartRun();
    player->Murder();
    engine.RunFrames(3);
    ASSERT_TRUE(player->IsDead());
    int done = 0;
    player->OnEnterSpeedModifier(2, 0.1f, 0.1f, 0.1f, [&] { ++done; });
    // No routine may be started for a dead player; one left waiting could change the speed or call
    // back after the revival.
    EXPECT_EQ(player->RoutineCount(), 0u);

    player->CustomReborn();
    Press();
    engine.Frame();
    EXPECT_NEAR(player->PathTravelled(), 35 * kDt, 1e-4f);
    // One second, well past the pad's 0.3 s in total, so a callback that was only delayed would be
    // caught.
    engine.RunFrames(60);
    EXPECT_EQ(done, 0);
}

}  // namespace
}  // namespace kl
