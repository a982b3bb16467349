// What the world notices between steps: a collider whose transform stands still is passed over
// quickly, so any write to its own settings, or any move, must still reach it at the next step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PhysicsTestUtil.h"

namespace kl::test {
namespace {

// A sensor at the origin made by `make`, and a solid pad 1.4 along x that it does not yet reach.
Collider* SensorBesidePad(Collider* (*make)(GameObject* sensor), NoticeLog& log) {
    Collider* shape = make(Make("Sensor", {0, 0, 0}, &log));
    AddCollider<BoxCollider>(Make("Pad", {1.4f, 0, 0}), false);
    return shape;
}

using ::testing::Contains;
using ::testing::ElementsAre;

// A trigger at the origin, short of a pad whose near face is at x = 0.9; one change, made after
// two quiet steps, brings it onto the pad.
TEST(Sync, SettingsWrittenToAStillColliderReachItAtTheNextStep) {
    struct Case {
        const char* name;
        Collider* (*make)(GameObject* sensor);
        void (*change)(Collider& sensor);
    };
    const Case cases[] = {
        {"a sphere's radius",
         [](GameObject* go) -> Collider* { return AddCollider<SphereCollider>(go, true); },
         [](Collider& c) { static_cast<SphereCollider&>(c).radius = 1; }},
        {"a box's size", [](GameObject* go) -> Collider* { return AddCollider<BoxCollider>(go, true); },
         [](Collider& c) {
             static_cast<BoxCollider&>(c).size = {2, 1, 1};
         }},
        {"a capsule's height",
         [](GameObject* go) -> Collider* {
             auto* c = AddCollider<CapsuleCollider>(go, true);
             c->direction = 0;
             c->height = 1;
             return c;
         },
         [](Collider& c) { static_cast<CapsuleCollider&>(c).height = 2; }},
        {"a capsule's direction",
         [](GameObject* go) -> Collider* { return AddCollider<CapsuleCollider>(go, true); },
         [](Collider& c) { static_cast<CapsuleCollider&>(c).direction = 0; }},
        {"its object's layer",
         [](GameObject* go) -> Collider* {
             Physics::IgnoreLayerCollision(8, 0);
             go->layer = 8;
             auto* c = AddCollider<SphereCollider>(go, true);
             c->radius = 1;
             return c;
         },
         [](Collider& c) { c.GetGameObject()->layer = 0; }},
        // Moved a little and grown in one go: the move alone falls short.
        {"moved and grown", [](GameObject* go) -> Collider* { return AddCollider<SphereCollider>(go, true); },
         [](Collider& c) {
             c.GetTransform()->SetPosition({0.1f, 0, 0});
             static_cast<SphereCollider&>(c).radius = 1;
         }},
        {"its own object grown",
         [](GameObject* go) -> Collider* { return AddCollider<SphereCollider>(go, true); },
         [](Collider& c) {
             c.GetTransform()->SetLocalScale({2, 2, 2});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        NoticeLog log;
        Collider* shape = SensorBesidePad(c.make, log);
        Steps(2);
        ASSERT_TRUE(log.empty());
        c.change(*shape);
        Steps(1);
        EXPECT_THAT(log, ElementsAre("Sensor TriggerEnter Pad"));
    }
}

// Colliders leave the world's lists from anywhere in them; those left each keep following their
// own transform, whether they moved at every step or stood still until now.
TEST(Sync, CollidersLeftAfterOthersLeaveFollowTheirOwnTransforms) {
    Engine engine;
    NoticeLog log;
    GameObject* sensors[4];
    for (int i = 0; i < 4; ++i) {
        sensors[i] = Make("Sensor" + std::to_string(i), {0, 10.0f * float(i), 0}, &log);
        AddCollider<SphereCollider>(sensors[i], true);
    }
    AddCollider<BoxCollider>(Make("Pad", {20, 0, 0}), false)->size = {1, 1, 10};
    for (int step = 0; step < 3; ++step) {
        sensors[1]->GetTransform()->Translate({1, 0, 0}, Space::World);
        Steps(1);
    }
    // Each time the last one takes the leaving one's place in the lists.
    sensors[2]->GetComponent<Collider>()->SetEnabled(false);
    Steps(1);
    sensors[0]->SetActive(false);
    Steps(1);
    sensors[1]->GetTransform()->SetPosition({20, 0, -3});
    sensors[3]->GetTransform()->SetPosition({20, 0, 3});
    Steps(1);
    EXPECT_THAT(log, ElementsAre("Sensor1 TriggerEnter Pad", "Sensor3 TriggerEnter Pad"));
}

// A collider that moves and turns a little at each step stays inside the loose box the
// broadphase holds, and its exact pose is only worked out when something reads it: a pair's test
// (the enter comes at the first step that overlaps, read by the pair alone on odd steps) or a
// query made right after a move (the front edge is found where it is now, not where it was), for
// shapes turned or long along the way they move. Each spins about that way, which keeps its
// reach along it.
TEST(Sync, AColliderMovingWithinItsLooseBoxIsSeenWhereItIs) {
    struct Case {
        const char* name;
        Collider* (*make)(GameObject* sensor);
        float reach;    // of its front edge ahead of its centre, along x
        int enterStep;  // the first step at 0.07 per step that overlaps the pad's face at x = 0.9
        float yaw = 0;  // degrees
    };
    const Case cases[] = {
        {"a sphere", [](GameObject* go) -> Collider* { return AddCollider<SphereCollider>(go, true); }, 0.5f,
         6},
        {"a box turned on its edge",
         [](GameObject* go) -> Collider* { return AddCollider<BoxCollider>(go, true); }, 0.7071f, 3, 45},
        {"a capsule lying along x",
         [](GameObject* go) -> Collider* {
             auto* c = AddCollider<CapsuleCollider>(go, true);
             c->direction = 0;
             c->height = 1.4f;
             return c;
         },
         0.7f, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine engine;
        NoticeLog log;
        Collider* shape = SensorBesidePad(c.make, log);
        Transform* sensor = shape->GetTransform();
        Steps(1);
        int entered = 0;
        for (int step = 1; step <= 8; ++step) {
            const float x = 0.07f * float(step);
            sensor->SetPositionAndRotation(
                {x, 0, 0}, Quat::AngleAxis(10.0f * float(step), Vec3::right) * Quat::Euler(0, c.yaw, 0));
            // Every other step a query reads it first: just inside the front edge now, and
            // beyond the front edge of the pose one step back.
            if (step % 2 == 0) {
                EXPECT_THAT(Physics::OverlapSphere({x + c.reach - 0.03f, 0, 0}, 0.01f), Contains(shape))
                    << "step " << step;
            }
            Steps(1);
            if (!entered && !log.empty()) entered = step;
        }
        EXPECT_EQ(entered, c.enterStep);
        EXPECT_THAT(log, ElementsAre("Sensor TriggerEnter Pad"));
    }
}

}  // namespace
}  // namespace kl::test
