// The 2D world: notices through the 2D hooks, and no mixing with 3D.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>

#include "PhysicsTestUtil.h"
#include "platform/physics/Physics2DWorld.h"

namespace kl::test {
namespace {

using ::testing::ElementsAre;

void Steps2D(int n) {
    auto& world = Engine::Current().GetSystem<Physics2DWorld>();
    for (int i = 0; i < n; ++i) world.Step();
}

TEST(Physics2D, AKinematicBoxSweepsThroughACircleWithOneEnterAndOneExit) {
    Engine engine;
    NoticeLog log;
    GameObject* runner = Make("Runner", {-3, 0, 0}, &log);
    runner->AddComponent<Rigidbody2D>()->SetKinematic(true);
    AddCollider<BoxCollider2D>(Make("Box", {-3, 0, 0}, &log, runner->GetTransform()), true);
    AddCollider<CircleCollider2D>(Make("Coin", {0, 0.9f, 5}, &log), false);  // depth does not matter
    for (int i = 0; i < 24; ++i) {
        runner->GetTransform()->Translate({0.25f, 0, 0}, Space::World);
        Steps2D(1);
    }
    EXPECT_THAT(
        log, ElementsAre("Box TriggerEnter2D Coin", "Runner TriggerEnter2D Coin", "Coin TriggerEnter2D Box",
                         "Box TriggerExit2D Coin", "Runner TriggerExit2D Coin", "Coin TriggerExit2D Box"));
}

TEST(Physics2D, RotatedBoxesAndSolidContactsAndDisabling) {
    Engine engine;
    NoticeLog log;
    GameObject* a = Make("A", {0, 0, 0}, &log);
    a->AddComponent<Rigidbody2D>();  // dynamic
    auto* box = AddCollider<BoxCollider2D>(a, false);
    GameObject* b = Make("B", {1.15f, 0, 0}, &log);
    AddCollider<BoxCollider2D>(b, false);
    Steps2D(1);
    EXPECT_TRUE(log.empty()) << "0.15 apart";
    a->GetTransform()->SetEulerAngles({0, 0, 45});  // the corner reaches 0.707
    Steps2D(1);
    EXPECT_THAT(log, ElementsAre("A CollisionEnter2D B", "B CollisionEnter2D A"));
    log.clear();
    box->SetEnabled(false);
    Steps2D(1);
    EXPECT_THAT(log, ElementsAre("A CollisionExit2D B", "B CollisionExit2D A"));
}

TEST(Physics2D, TwoDAndThreeDNeverMeet) {
    Engine engine;
    NoticeLog log;
    GameObject* flat = Make("Flat", {0, 0, 0}, &log);
    flat->AddComponent<Rigidbody2D>()->SetKinematic(true);
    AddCollider<CircleCollider2D>(flat, true);
    GameObject* solid = Make("Solid", {0, 0, 0}, &log);
    AddBody(solid, true);
    AddCollider<SphereCollider>(solid, true);
    AddCollider<BoxCollider>(Make("Wall3D", {0.2f, 0, 0}, &log), false);
    AddCollider<BoxCollider2D>(Make("Wall2D", {0.2f, 0, 0}, &log), false);
    engine.RunFrames(6);
    std::sort(log.begin(), log.end());
    EXPECT_THAT(log, ElementsAre("Flat TriggerEnter2D Wall2D", "Solid TriggerEnter Wall3D",
                                 "Wall2D TriggerEnter2D Flat", "Wall3D TriggerEnter Solid"));
}

}  // namespace
}  // namespace kl::test
