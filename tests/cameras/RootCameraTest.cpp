// The camera root over a real kart train: following the head, gliding to a new one, and holding
// still from the last kart's loss until a revive.

#include <algorithm>

#include "RigFixture.h"
#include "support/Near.h"

namespace kl::test {
namespace {

TEST_F(RigTest, RootStartsOnTheHeadAndFollowsIt) {
    MakeRoad({200});
    Build({2, 2});
    ASSERT_TRUE(root->IsReady());
    EXPECT_EQ(root->Followed(), Head());
    ExpectNear(RootPosition(), Head()->Position());
    EXPECT_EQ(RootCameraHandler::instance.Get(), root);
    EXPECT_EQ(Implementers::Find<IKartCamera>(), root);

    rider->MoveTo(0, 40);
    engine().InputData().PointerPressed({0, 0});
    engine().RunFrames(3);
    EXPECT_GT(Head()->Position().z, 30);
    ExpectNear(RootPosition(), Head()->Position());  // placed on the head after the train moved
}

// Long karts, so that a new head is 12 ahead of the old one and a glide takes several frames.
TEST_F(RigTest, AJoinDuringAGlideRestartsItFromWhereTheRootIsTowardsTheNewestHead) {
    MakeRoad({300});
    Build({12});
    Kart* first = MakeKart("First", 12);
    ASSERT_TRUE(con->AddKart(first, false));
    EXPECT_TRUE(root->InTransition());
    EXPECT_EQ(root->GlideTarget(), first->GetTransform());
    engine().Frame();
    engine().Frame();
    ASSERT_TRUE(root->InTransition()) << "12 away: still gliding after two frames";
    const Vector3 midway = RootPosition();
    ASSERT_GT(Vec3::Distance(midway, first->GetTransform()->Position()), 1);

    Kart* second = MakeKart("Second", 12);
    ASSERT_TRUE(con->AddKart(second, false));
    EXPECT_TRUE(root->InTransition());
    EXPECT_EQ(root->GlideTarget(), second->GetTransform());
    ExpectNear(root->GlidePoint(), midway);  // the glide starts again from the root

    for (int i = 0; i < 120 && root->InTransition(); ++i) engine().Frame();
    EXPECT_FALSE(root->InTransition());
    EXPECT_EQ(root->Followed(), second->GetTransform()) << "the newest head, not the one glided to first";
    engine().RunFrames(60);
    EXPECT_LT(Vec3::Distance(RootPosition(), second->GetTransform()->Position()), 0.01f);
}

TEST_F(RigTest, AGlideEndsWithinFiveOfTheNewHeadAndTheRestIsSmoothedWithoutAJump) {
    MakeRoad({300});
    Build({12});
    const float original = root->transitionSpeed;
    Kart* joined = MakeKart("Joined", 12);
    ASSERT_TRUE(con->AddKart(joined, false));
    const Vector3 head = joined->GetTransform()->Position();
    ASSERT_GT(Vec3::Distance(RootPosition(), head), 11);

    int frames = 0;
    while (root->InTransition() && frames < 120) {
        engine().Frame();
        ++frames;
    }
    ASSERT_FALSE(root->InTransition());
    EXPECT_GT(frames, 1);
    EXPECT_EQ(root->Followed(), joined->GetTransform());
    EXPECT_FLOAT_EQ(root->transitionSpeed, original) << "the smoothing time is restored as the glide ends";
    const float pointLeft = Vec3::Distance(root->GlidePoint(), head);
    EXPECT_LE(pointLeft, RootCameraHandler::kTransitionEndDistance);
    EXPECT_GT(pointLeft, 0.5f) << "the glide stops short of the head, not on it";
    const float rest = Vec3::Distance(RootPosition(), head);
    ASSERT_GT(rest, 0.5f);
    EXPECT_TRUE(root->IsSettling());

    // The root closes the rest over a few frames instead of jumping onto the head.
    float largestStep = 0;
    Vector3 last = RootPosition();
    for (int i = 0; i < 60; ++i) {
        engine().Frame();
        largestStep = std::max(largestStep, Vec3::Distance(RootPosition(), last));
        last = RootPosition();
    }
    EXPECT_LT(largestStep, 0.75f * rest);
    EXPECT_FALSE(root->IsSettling());
    ExpectNear(RootPosition(), head);
}

TEST_F(RigTest, AfterTheLastKartTheRootHoldsStillUntilARevive) {
    MakeRoad({300});
    Build({2});
    rider->MoveTo(0, 50);
    engine().InputData().PointerPressed({0, 0});
    engine().RunFrames(2);
    const Vector3 where = RootPosition();

    con->RemoveKartAt(0);
    ASSERT_EQ(con->GetKartCount(), 0);
    ASSERT_EQ(rider->kills, 1);
    EXPECT_TRUE(root->IsFrozen());
    EXPECT_FALSE(manager->IsEnabled());
    EXPECT_TRUE(manager->ForceStopped());

    // Asked to glide while frozen (a kart joining a dead train): it holds still all the same.
    GameObject* far = GameObject::Create("Far");
    far->GetTransform()->SetPosition({30, 0, 200});
    root->FollowSmoothly(far->GetTransform());
    engine().RunFrames(90);
    ExpectNear(RootPosition(), where);
    EXPECT_TRUE(root->IsFrozen());

    ASSERT_EQ(con->ReviveData().size(), 1u);
    con->Revive();
    ASSERT_EQ(con->GetKartCount(), 1);
    EXPECT_FALSE(root->IsFrozen());
    EXPECT_TRUE(manager->IsEnabled());
    EXPECT_FALSE(manager->ForceStopped());
    EXPECT_EQ(root->Followed(), Head()) << "the revived head, not the point asked for while frozen";

    rider->MoveTo(0, 120);
    engine().RunFrames(60);
    EXPECT_LT(Vec3::Distance(RootPosition(), Head()->Position()), 0.01f);
    EXPECT_GT(Head()->Position().z, 100);
}

}  // namespace
}  // namespace kl::test
