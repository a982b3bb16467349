// Camera keyframes: dropped when incomplete, fired once by segment and distance, one at a time.

#include "RigFixture.h"
#include "platform/core/Log.h"
#include "support/Near.h"

namespace kl::test {
namespace {

// The six distances, 41 to 46, serve as names: once the four broken keyframes are dropped, 41 and
// 46 must remain, in that order.
TEST_F(RigTest, KeyframesWithoutARoadPieceOrSegmentAreDroppedAtCreation) {
    MakeRoad({50, 50});
    GameObject* stray = GameObject::Create("Stray Piece");
    RoadPath* offRoad = stray->AddComponent<RoadPath>();

    std::vector<CameraAnimationKeyframe> keys;
    keys.push_back(Key(0, 41, {0, 1, 0}));  // kept
    // Key fills in a valid piece and segment, so each broken keyframe is built whole and then has
    // one field spoiled through back().
    keys.push_back(Key(0, 42, {0, 2, 0}));
    keys.back().road = nullptr;
    keys.push_back(Key(1, 43, {0, 3, 0}));
    keys.back().pathDesc = -1;
    keys.push_back(Key(1, 44, {0, 4, 0}));
    keys.back().pathDesc = 2;  // the road has segments 0 and 1
    keys.push_back(Key(1, 45, {0, 5, 0}));
    keys.back().road = offRoad;
    keys.push_back(Key(1, 46, {0, 6, 0}));  // kept
    for (auto& k : keys) k.passed = true;   // cleared at start

    LogCapture log(LogLevel::Warning);
    Build({2}, keys);
    ASSERT_EQ(manager->Keyframes().size(), 2u);
    EXPECT_FLOAT_EQ(manager->Keyframes()[0].activationDistance, 41);
    EXPECT_FLOAT_EQ(manager->Keyframes()[1].activationDistance, 46);
    EXPECT_FALSE(manager->Keyframes()[0].passed);
    EXPECT_EQ(log.Count(LogLevel::Warning), 4u);
    EXPECT_TRUE(log.Contains("keyframe 1 dropped: it has no road piece"));
    // The number is the place in the authored list, not among those kept: distance 44 is entry 3
    // even though entries 1 and 2 are dropped too.
    EXPECT_TRUE(log.Contains("keyframe 3 dropped: it has no segment 2"));
    EXPECT_TRUE(log.Contains("'Stray Piece' is not on the level's road"));
}

// Two keyframes on one segment at 5 and 10. However early the player passes 10, the second fires
// only once the first's tweens have completed, and then from the pose the first reached.
TEST_F(RigTest, TheSecondKeyframeWaitsForTheFirstsTweensEvenWhenItIsAlreadyPassed) {
    struct Case {
        const char* name;
        float firstStop;  // where the player is when the first fires
    };
    for (const Case& c : {Case{"passes 10 while the first tweens", 6}, Case{"reaches 12 at once", 12}}) {
        SCOPED_TRACE(c.name);
        // Each case needs its own world, since a keyframe fires only once. The road comes before
        // Key, which takes its piece from the road's pieces, and before Build, which hands the
        // road to the rider.
        Fresh();
        MakeRoad({100});
        const Vector3 a{0, 6, -9}, b{0, 12, -16};
        Build({2}, {Key(0, 5, a, 0.5f), Key(0, 10, b, 0.5f)});
        Transform* camTr = cam->GetTransform();
        const auto& keys = manager->Keyframes();

        rider->MoveTo(0, c.firstStop);
        engine().Frame();
        ASSERT_TRUE(keys[0].passed);
        EXPECT_TRUE(keys[0].isPosing && keys[0].isRoting && keys[0].isFoving);
        EXPECT_FALSE(keys[1].passed);
        // In the first case this passes 10 while the first keyframe still tweens; in the second
        // the rider is there already.
        rider->MoveTo(0, 12);

        int frames = 0;
        // The cap of 120 frames, 2 s, ends the loop if the second keyframe never fires.
        while (!keys[1].passed && frames < 120) {
            engine().Frame();
            ++frames;
        }
        ASSERT_TRUE(keys[1].passed);
        // 0.5 s is 30 frames; the one that fired the first keyframe ran before counting began,
        // which leaves 29.
        EXPECT_GE(frames, 29) << "0.5 s of tweens at 60 frames a second";
        EXPECT_FALSE(keys[0].IsAnimating());
        ExpectNear(camTr->LocalPosition(), a);
        EXPECT_FLOAT_EQ(cam->fieldOfView, 50);

        engine().RunFrames(40);
        ExpectNear(camTr->LocalPosition(), b);
        EXPECT_LT(Quat::Angle(camTr->LocalRotation(), Quat::Euler(20, 0, 0)), 0.01f);
        EXPECT_FALSE(keys[1].IsAnimating());
    }
}

TEST_F(RigTest, ASnapKeyframeAppliesAtOnceAndOnlyOnItsOwnSegment) {
    MakeRoad({50, 50});
    CameraAnimationKeyframe snap = Key(1, 8, {3, 4, -5});
    snap.snap = true;
    snap.camRotLocal = {10, 30, 0};
    snap.fieldOfView = 70;
    Build({2}, {snap});
    Transform* camTr = cam->GetTransform();
    const Vector3 before = camTr->LocalPosition();

    rider->MoveTo(0, 40);  // past 8, but on the first segment
    engine().RunFrames(3);
    EXPECT_FALSE(manager->Keyframes()[0].passed);
    ExpectNear(camTr->LocalPosition(), before);

    // Exactly 8 is enough: reaching the activation distance counts as passing it.
    rider->MoveTo(1, 8);
    engine().Frame();
    EXPECT_TRUE(manager->Keyframes()[0].passed);
    ExpectNear(camTr->LocalPosition(), {3, 4, -5});
    EXPECT_LT(Quat::Angle(camTr->LocalRotation(), Quat::Euler(10, 30, 0)), 0.01f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 70);
    EXPECT_FALSE(manager->Keyframes()[0].IsAnimating());

    // It fires once per level: moved away and back, the camera keeps where it is put.
    camTr->SetLocalPosition({0, 1, 0});
    // Distance 9 is still past 8 on the right segment, so only the passed mark holds the keyframe
    // back; firing again would put the camera at (3, 4, -5).
    rider->MoveTo(1, 9);
    engine().Frame();
    ExpectNear(camTr->LocalPosition(), {0, 1, 0});
}

TEST_F(RigTest, StoppedCameraWorkHaltsTheTweensAndFiresNothingMore) {
    MakeRoad({100});
    Build({2}, {Key(0, 5, {0, 6, -9}, 1.0f), Key(0, 10, {0, 12, -16}, 0.1f)});
    rider->MoveTo(0, 6);
    engine().RunFrames(10);
    ASSERT_TRUE(manager->Keyframes()[0].IsAnimating());

    CameraManager::StopCameraWork();
    // Read after the stop, 10 frames into a 60-frame tween. The 90 frames that follow would be
    // enough to finish it and then the second's 0.1 s, so an unchanged position shows that both
    // are halted.
    const Vector3 held = cam->GetTransform()->LocalPosition();
    rider->MoveTo(0, 20);
    engine().RunFrames(90);
    ExpectNear(cam->GetTransform()->LocalPosition(), held);
    EXPECT_FALSE(manager->Keyframes()[1].passed);
    EXPECT_TRUE(manager->WorkStopped());
}

TEST_F(RigTest, KeyframesWaitWhileTheTrainHasStoppedTheManager) {
    MakeRoad({100});
    Build({2}, {Key(0, 5, {0, 6, -9}), Key(0, 30, {0, 12, -16})});
    manager->StopItNow();
    rider->MoveTo(0, 6);
    engine().RunFrames(3);
    EXPECT_FALSE(manager->Keyframes()[0].passed);
    // The rider has not moved since the stop, so the keyframe held back at distance 6 fires on the
    // next frame: this stop only postpones it.
    manager->StopItNow_Revive();
    engine().Frame();
    EXPECT_TRUE(manager->Keyframes()[0].passed);
}

}  // namespace
}  // namespace kl::test
