// The kart obstacles' motions at known times: each kind built from plain nodes, sampled as the
// game runs it (headless, 60 frames a second).

#include <gtest/gtest.h>

#include <functional>

#include "game/obstacles/Barricade.h"
#include "game/obstacles/BowlingObstacle.h"
#include "game/obstacles/Boxing.h"
#include "game/obstacles/ConeObstacle.h"
#include "game/obstacles/FanObstacle.h"
#include "game/obstacles/Rotate.h"
#include "obstacles/MotionTable.h"
#include "platform/core/Engine.h"
#include "support/Near.h"

using namespace kl;

namespace {

using motion::Kind;
using motion::Node;
using motion::Sample;

float AngleTo(const Transform* t, const Vector3& euler) {
    return Quat::Angle(t->LocalRotation(), Quat::Euler(euler));
}

}  // namespace

TEST(KartObstacleMotion, EachKindAtKnownTimes) {
    const Kind kinds[] = {
        {"bowling shuttle, defaults: from position2 to position1 at 10 a second, 2 s rests",
         false,
         [] {
             Transform* root = Node("Bowling", nullptr);
             auto* o = root->GetGameObject()->AddComponent<BowlingObstacle>();
             BowlingDesc d;
             d.target = Node("Ball", root);
             d.position1 = Node("P1", root, {10, 0, 0});
             d.position2 = Node("P2", root, {0, 0, 0});
             o->tasks.push_back(d);
             return d.target.Get();
         },
         {{0.5f, {5, 0, 0}, 0.25f},
          {1.2f, {10, 0, 0}, 1e-4f},   // arrived at 1 s
          {2.9f, {10, 0, 0}, 1e-4f},   // resting until 3 s
          {3.5f, {5, 0, 0}, 0.35f},    // on the way back
          {4.5f, {0, 0, 0}, 1e-4f}}},  // back at position2, resting
        {"waypoint loop of 4, rests at the half (index 2) and the full cycle",
         false,
         [] {
             Transform* root = Node("Loop", nullptr);
             auto* o = root->GetGameObject()->AddComponent<BowlingRotatingObstacle>();
             BowlingRotatingDesc d;
             d.target = Node("Ball", root);
             d.wayPointRoot = Node("Waypoints", root);
             Node("W0", d.wayPointRoot.Get(), {0, 0, 0});
             Node("W1", d.wayPointRoot.Get(), {5, 0, 0});
             Node("W2", d.wayPointRoot.Get(), {5, 0, 5});
             Node("W3", d.wayPointRoot.Get(), {0, 0, 5});
             d.shouldWaitAtHalfCycle = true;
             d.shouldWaitAtFullCycle = true;
             d.halfCycleWaitTime = 1;
             d.fullCycleWaitTime = 1;
             o->tasks.push_back(d);
             return d.target.Get();
         },
         // 0.5 s a side. A rest comes on arriving where the index turns to 2 (W1, the half) or
         // back to 0 (W3, the full cycle).
         {{0.25f, {2.5f, 0, 0}, 0.2f},
          {1.2f, {5, 0, 0}, 1e-4f},  // on W1 until 1.5 s
          {1.75f, {5, 0, 2.5f}, 0.3f},
          {2.75f, {0, 0, 5}, 1e-4f},  // on W3 from 2.5 s
          {3.3f, {0, 0, 5}, 1e-4f},   // until 3.5 s
          {3.75f, {0, 0, 2.5f}, 0.3f}}},
        {"cone, defaults: three pops of 0.4 s a stroke, then a 2 s rest down",
         false,
         [] {
             Transform* root = Node("Cones", nullptr);
             auto* o = root->GetGameObject()->AddComponent<ConeObstacle>();
             ConeDesc d;
             d.target = Node("Cone", root);
             d.upPosition = Node("Up", root, {0, 1, 0});
             d.downPosition = Node("Down", root, {0, -1, 0});
             o->tasks.push_back(d);
             return d.target.Get();
         },
         // A stroke is 0.4 s and the frame or two it takes to notice its end.
         {{0.3f, {0, 0.875f, 0}, 0.1f},  // three quarters up, eased
          {2.8f, {0, -1, 0}, 1e-3f},     // three cycles done at about 2.6 s: resting down
          {4.4f, {0, -1, 0}, 1e-3f}}},   // still resting (until about 4.6 s)
        {"fan of one step: reaches it, then stays",
         true,
         [] {
             Transform* root = Node("Fan", nullptr);
             auto* o = root->GetGameObject()->AddComponent<FanObstacle>();
             FanDesc d;
             d.target = Node("Blades", root);
             FanRotation r;
             r.localRotation = {0, 0, 90};
             d.rotations.push_back(r);
             o->tasks.push_back(d);
             return d.target.Get();
         },
         {{0.1f, {0, 0, 90}, 0.01f}, {1.5f, {0, 0, 90}, 0.01f}, {5, {0, 0, 90}, 0.01f}}},
        {"fan of two steps, 1 s each with 0.8 s rests",
         true,
         [] {
             Transform* root = Node("Fan", nullptr);
             auto* o = root->GetGameObject()->AddComponent<FanObstacle>();
             FanDesc d;
             d.target = Node("Blades", root);
             FanRotation a, b;
             a.localRotation = {0, 0, 0};
             b.localRotation = {0, 0, 120};
             d.rotations = {a, b};
             o->tasks.push_back(d);
             return d.target.Get();
         },
         {{1.5f, {0, 0, 0}, 0.01f}, {3.2f, {0, 0, 120}, 0.01f}, {5.0f, {0, 0, 0}, 0.01f}}},
        {"single fan: 20 degrees a second about its own Y, whatever the override mode",
         true,
         [] {
             Transform* root = Node("Fan", nullptr);
             auto* o = root->GetGameObject()->AddComponent<SingleFanEnemy>();
             o->fan = Node("Blades", root);
             o->overrideMode = SingleFanMode::Z;
             return o->fan.Get();
         },
         {{1, {0, 20, 0}, 0.4f}, {3, {0, 60, 0}, 0.4f}}},
        // The swing eases in: within 0.01 degrees after about 0.83 s at a rate of 10.
        {"barricade: swings to 90 and rests 2 s, back and rests 2 s",
         true,
         [] {
             Transform* root = Node("Barricade", nullptr);
             auto* o = root->GetGameObject()->AddComponent<Barricade>();
             BarricadeDesc d;
             d.anchor = Node("Arm", root);
             d.localTargetAngle = {0, 90, 0};
             o->moveList.push_back(d);
             return d.anchor.Get();
         },
         {{1.5f, {0, 90, 0}, 0.02f}, {2.5f, {0, 90, 0}, 0.02f}, {4.5f, {0, 0, 0}, 0.02f}}},
        // Out in about 0.67 s, held 0.5 s; back in about 1.42 s, held 1 s; snapped at each end.
        {"boxing: punch out fast, hold, pull back slowly",
         true,
         [] {
             Transform* root = Node("Boxing", nullptr);
             auto* o = root->GetGameObject()->AddComponent<Boxing>();
             BoxingDesc d;
             d.anchor = Node("Spring", root);
             d.sequence = {{{0, 0, 80}, 12, 0.5f}, {{0, 0, 0}, 6, 1}};
             o->tasks.push_back(d);
             return d.anchor.Get();
         },
         {{0.9f, {0, 0, 80}, 1e-3f}, {2.8f, {0, 0, 0}, 1e-3f}}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Engine engine;
        Transform* node = k.build();
        engine.Frame();  // birth
        double t = 0;
        for (const Sample& s : k.samples) {
            while (t + 1e-6 < s.seconds) {
                engine.Frame();
                t += 1.0 / 60;
            }
            SCOPED_TRACE(s.seconds);
            if (k.angles)
                EXPECT_LT(AngleTo(node, s.expected), s.tolerance);  // degrees
            else
                test::ExpectNear(node->LocalPosition(), s.expected, s.tolerance);
        }
    }
}

TEST(KartObstacleMotion, RecordsWithoutTheirNodesDoNothing) {
    Engine engine;
    GameObject* go = GameObject::Create("Empty");
    go->AddComponent<BowlingObstacle>()->tasks.resize(1);
    go->AddComponent<BowlingRotatingObstacle>()->tasks.resize(1);
    go->AddComponent<ConeObstacle>()->tasks.resize(1);
    go->AddComponent<FanObstacle>()->tasks.resize(1);
    go->AddComponent<Barricade>()->moveList.resize(1);
    auto* boxing = go->AddComponent<Boxing>();
    boxing->tasks.resize(1);  // no anchor, empty sequence: comes round once a frame
    const int64_t before = Time::FrameCount();
    engine.RunFrames(120);
    EXPECT_EQ(Time::FrameCount() - before, 120);
    EXPECT_TRUE(boxing->tasks[0].runner);
}

TEST(KartObstacleMotion, WaypointLoopFromALateIndexNeverRestsAtHalf) {
    // 4 waypoints, initIndex 3: the half-cycle index is 5, which the loop never reaches.
    Engine engine;
    Transform* root = Node("Loop", nullptr);
    auto* o = root->GetGameObject()->AddComponent<BowlingRotatingObstacle>();
    BowlingRotatingDesc d;
    d.target = Node("Ball", root);
    d.wayPointRoot = Node("Waypoints", root);
    for (int i = 0; i < 4; ++i) Node("W", d.wayPointRoot.Get(), {float(i) * 5, 0, 0});
    d.initIndex = 3;
    d.shouldWaitAtHalfCycle = true;
    d.halfCycleWaitTime = 100;
    o->tasks.push_back(d);
    engine.RunFrames(60 * 6);  // 15 + 5 + 5 + 5 units = 3 s a cycle: two cycles, no rest
    EXPECT_GE(o->tasks[0].curIndex, 0);
    // Never stuck on one waypoint for the long rest: it keeps moving.
    const Vector3 a = d.target->LocalPosition();
    engine.RunFrames(10);
    EXPECT_GT(Vec3::Distance(a, d.target->LocalPosition()), 0.5f);
}

TEST(KartObstacleMotion, ASpinningPartTurnsAHundredDegreesASecondFromItsStartAngles) {
    Engine engine;
    GameObject* go = GameObject::Create("Spinner");
    go->GetTransform()->SetEulerAngles({0, 30, 0});
    go->AddComponent<Rotate>();
    engine.Frame();        // start, and the first step
    engine.RunFrames(59);  // one second in all
    EXPECT_LT(Quat::Angle(go->GetTransform()->Rotation(), Quat::Euler(0, 130, 0)), 0.01f);
}
