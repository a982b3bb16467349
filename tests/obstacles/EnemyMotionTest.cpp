// The enemies' motions at known times: each kind built from plain nodes, sampled as the game runs
// it (headless, 60 frames a second).

#include <gtest/gtest.h>

#include <functional>

#include "game/obstacles/BallBounce.h"
#include "game/obstacles/BallRoll.h"
#include "game/obstacles/BasketBallEnemy.h"
#include "game/obstacles/LockEnemy.h"
#include "game/obstacles/MoveAndTurnEnemy.h"
#include "game/obstacles/PathFollowerEnemy.h"
#include "game/obstacles/PendulumEnemy.h"
#include "game/obstacles/Piston.h"
#include "obstacles/MotionTable.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "support/Near.h"

using namespace kl;

namespace {

using motion::Kind;
using motion::Node;
using motion::Sample;

template <typename T>
T* Enemy(const char* name) {
    return GameObject::Create(name)->AddComponent<T>();
}

EnemyPath* Course(Transform* parent, std::vector<Vector3> anchors, PathSpace space = PathSpace::xyz,
                  const Vector3& at = {0, 0, 0}) {
    auto* p = Node("Course", parent, at)->GetGameObject()->AddComponent<EnemyPath>();
    p->anchors = std::move(anchors);
    p->space = space;
    return p;
}

/// Runs frames until `seconds` have passed since the first one.
struct Clock {
    Engine& engine;
    double t = 0;
    void To(double seconds) {
        for (; t + 1e-6 < seconds; t += 1.0 / 60) engine.Frame();
    }
};

}  // namespace

TEST(EnemyMotion, EachKindAtKnownTimes) {
    const Kind kinds[] = {
        // 0.1 a frame; done within 0.1 of the end, without snapping.
        {"bouncing ball without gravity, resting at the top only",
         false,
         [] {
             auto* e = Enemy<BallBounce>("Bounce");
             e->target = Node("Ball", e->GetTransform());
             e->upwardTargetPosition = {0, 3.05f, 0};
             e->noGravity = true;
             e->constantSpeed = 6;
             e->useEndWait = true;
             e->endWaitTime = 1;
             return e->target.Get();
         },
         {{0.25f, {0, 1.6f, 0}, 0.15f},
          {1.0f, {0, 3.0f, 0}, 1e-3f},    // up at 0.48 s, resting 1 s
          {1.75f, {0, 1.45f, 0}, 0.2f},   // down from about 1.5 s at the same speed
          {2.2f, {0, 1.5f, 0}, 0.15f}}},  // within 0.1 of the bottom by 1.97 s and straight back up
        // Up at 10 a second slowing by 10 a second, never below 1 a second.
        {"bouncing ball rising under gravity",
         false,
         [] {
             auto* e = Enemy<BallBounce>("Bounce");
             e->target = Node("Ball", e->GetTransform());
             e->upwardTargetPosition = {0, 10, 0};
             e->upwardInitVelocity = 10;
             e->gravity = 10;
             return e->target.Get();
         },
         {{0.5f, {0, 3.79f, 0}, 0.1f}, {1.5f, {0, 5.55f, 0}, 0.1f}}},
        {"bouncing ball with the default upward speed of 0 never rises",
         false,
         [] {
             auto* e = Enemy<BallBounce>("Bounce");
             e->target = Node("Ball", e->GetTransform(), {5, 5, 5});
             e->upwardTargetPosition = {0, 3, 0};
             return e->target.Get();
         },
         {{2, {0, 0, 0}, 1e-4f}}},
        // Out in 0.4 s, rest 2 s, back in 0.2 s, rest 2 s.
        {"piston, defaults",
         false,
         [] {
             auto* e = Enemy<Piston>("Piston");
             e->target = Node("Ram", e->GetTransform());
             e->targetPosition = {2, 0, 0};
             return e->target.Get();
         },
         {{1.0f, {2, 0, 0}, 1e-4f},
          {2.3f, {2, 0, 0}, 1e-4f},
          {2.8f, {0, 0, 0}, 1e-4f},
          {4.5f, {0, 0, 0}, 1e-4f}}},
        {"piston placed halfway: a back stroke first",
         false,
         [] {
             auto* e = Enemy<Piston>("Piston");
             e->target = Node("Ram", e->GetTransform(), {1, 0, 0});
             e->targetPosition = {2, 0, 0};
             return e->target.Get();
         },
         {{0.5f, {0, 0, 0}, 1e-4f}, {2.8f, {2, 0, 0}, 1e-4f}}},  // back by 0.22 s, out from 2.23 s
        // Each swing 0.5 s, OutQuad; a rest of 0.5 s after each.
        {"pendulum resting after each swing",
         true,
         [] {
             auto* e = Enemy<PendulumEnemy>("Pendulum");
             e->pendulum = Node("Arm", e->GetTransform());
             e->pendulum->SetLocalEulerAngles({0, 0, 70});  // put back upright at the start
             e->rotations = {{0, 0, 40}, {0, 0, -40}};
             e->reachTime = 0.5f;
             e->delayCycle = true;
             e->endDelay = 0.5f;
             return e->pendulum.Get();
         },
         {{0.75f, {0, 0, 40}, 0.01f}, {1.75f, {0, 0, -40}, 0.01f}, {2.8f, {0, 0, 40}, 0.01f}}},
        // Without the rests the swings follow each other: at 0.8 s it is half a swing back.
        {"pendulum swinging without pause, last pose to first",
         true,
         [] {
             auto* e = Enemy<PendulumEnemy>("Pendulum");
             e->pendulum = Node("Arm", e->GetTransform());
             e->rotations = {{0, 0, 40}, {0, 0, -40}};
             e->reachTime = 0.5f;
             return e->pendulum.Get();
         },
         {{0.8f, {0, 0, -23}, 5}, {1.3f, {0, 0, 23}, 5}}},
        // The first tween goes to the pose the bar has: the first swing starts after 1.6 s.
        {"lock bar, defaults: 0.6 s swings, 1 s rests",
         true,
         [] {
             auto* e = Enemy<LockEnemy>("Lock");
             e->left.lockTr = Node("Left", e->GetTransform());
             e->left.localRotList = {{0, 0, 0}, {0, 90, 0}};
             e->right.lockTr = Node("Right", e->GetTransform());
             e->right.localRotList = {{0, 0, 0}, {0, -90, 0}};
             return e->left.lockTr.Get();
         },
         {{1.5f, {0, 0, 0}, 0.01f},
          {2.5f, {0, 90, 0}, 0.01f},
          {3.1f, {0, 90, 0}, 0.01f},
          {4.3f, {0, 0, 0}, 0.01f}}},
        {"lock: the other bar swings through its own list beside it",
         true,
         [] {
             auto* e = Enemy<LockEnemy>("Lock");
             e->left.lockTr = Node("Left", e->GetTransform());
             e->left.localRotList = {{0, 0, 0}, {0, 90, 0}};
             e->right.lockTr = Node("Right", e->GetTransform());
             e->right.localRotList = {{0, 0, 0}, {0, -90, 0}};
             return e->right.lockTr.Get();
         },
         {{1.5f, {0, 0, 0}, 0.01f}, {2.5f, {0, -90, 0}, 0.01f}}},
        {"move-and-turn: slides 1 s, rests 0.5 s at each end",
         false,
         [] {
             auto* e = Enemy<MoveAndTurnEnemy>("Slider");
             MoveAndTurnDesc d;
             d.target = Node("Figure", e->GetTransform(), {-2, 0, 0});
             d.positionLeft = {-2, 0, 0};
             d.positionRight = {2, 0, 0};
             d.reachTime = 1;
             d.wait = true;
             d.waitTime = 0.5f;
             e->tasks.push_back(d);
             return d.target.Get();
         },
         {{1.2f, {2, 0, 0}, 1e-4f}, {1.5f, {2, 0, 0}, 1e-4f}, {2.7f, {-2, 0, 0}, 1e-4f}}},
        // 90 a second about its own Y from the first frame; reversed on arriving at 1.03 s, also
        // while it rests there.
        {"move-and-turn: the spin reverses at each end",
         true,
         [] {
             auto* e = Enemy<MoveAndTurnEnemy>("Slider");
             MoveAndTurnDesc d;
             d.target = Node("Figure", e->GetTransform(), {-2, 0, 0});
             d.positionLeft = {-2, 0, 0};
             d.positionRight = {2, 0, 0};
             d.reachTime = 1;
             d.wait = true;
             d.waitTime = 0.5f;
             d.speed = 90;
             e->tasks.push_back(d);
             return d.target.Get();
         },
         {{1.0f, {0, 90, 0}, 2}, {1.5f, {0, 48, 0}, 3}}},
        {"move-and-turn with rotate false slides without turning at all",
         true,
         [] {
             auto* e = Enemy<MoveAndTurnEnemy>("Slider");
             MoveAndTurnDesc d;
             d.target = Node("Figure", e->GetTransform(), {-2, 0, 0});
             d.positionLeft = {-2, 0, 0};
             d.positionRight = {2, 0, 0};
             d.reachTime = 1;
             d.speed = 90;
             d.rotate = false;
             e->tasks.push_back(d);
             return d.target.Get();
         },
         {{0.5f, {0, 0, 0}, 1e-3f}, {2.0f, {0, 0, 0}, 1e-3f}}},
        // 0.1 a frame; placed on the last waypoint with reverse false it heads for the first; it
        // rests 0.5 s there.
        {"rolling ball over three waypoints",
         false,
         [] {
             auto* e = Enemy<BallRoll>("Roll");
             BallFollower f;
             f.waypointRoot = Node("Waypoints", e->GetTransform());
             Node("W0", f.waypointRoot.Get(), {0, 0, 0});
             Node("W1", f.waypointRoot.Get(), {3, 0, 0});
             Node("W2", f.waypointRoot.Get(), {3, 0, 3});
             f.ball = Node("Ball", e->GetTransform(), {3, 0, 3});
             f.moveSpeed = 6;
             f.terminalWait = 0.5f;
             e->followList.push_back(f);
             return f.ball.Get();
         },
         {{0.25f, {3, 0, 1.5f}, 0.15f},
          {0.75f, {1.5f, 0, 0}, 0.15f},
          {1.2f, {0, 0, 0}, 0.02f},
          {1.75f, {1.5f, 0, 0}, 0.2f}}},
        // Falling (towards lower indices): the spin is negative, and stops while it rests.
        {"rolling ball's spin follows its direction",
         true,
         [] {
             auto* e = Enemy<BallRoll>("Roll");
             BallFollower f;
             f.waypointRoot = Node("Waypoints", e->GetTransform());
             Node("W0", f.waypointRoot.Get(), {0, 0, 0});
             Node("W1", f.waypointRoot.Get(), {3, 0, 0});
             Node("W2", f.waypointRoot.Get(), {3, 0, 3});
             f.ball = Node("Ball", e->GetTransform(), {3, 0, 3});
             f.moveSpeed = 6;
             f.rotateSpeed = 60;
             f.terminalWait = 0.5f;
             e->followList.push_back(f);
             return f.ball.Get();
         },
         {{0.5f, {0, 0, -31}, 1.5f}, {1.2f, {0, 0, -61}, 2}, {1.4f, {0, 0, -61}, 2}}},
        // A straight course of 10 along x; placed beside 4 it starts there; 2 a second, wrapping.
        {"path figure on a 3D course, from the nearest point, wrapping at the end",
         false,
         [] {
             auto* e = Enemy<PathFollowerEnemy>("Follower");
             e->path = Course(e->GetTransform(), {{0, 0, 0}, {10, 0, 0}});
             e->targets.emplace_back(Node("Figure", e->GetTransform(), {4, 2, 0}));
             e->speed = 2;
             e->offset = {0, 1, 0};
             return e->targets[0].Get();
         },
         {{1.0f, {6.03f, 1, 0}, 0.05f}, {3.5f, {1.03f, 1, 0}, 0.05f}}},
        {"path figure turns to face along its course",
         true,
         [] {
             auto* e = Enemy<PathFollowerEnemy>("Follower");
             e->path = Course(e->GetTransform(), {{0, 0, 0}, {10, 0, 0}});
             e->targets.emplace_back(Node("Figure", e->GetTransform(), {4, 0, 0}));
             e->speed = 2;
             return e->targets[0].Get();
         },
         {{1.0f, {0, 90, 0}, 0.5f}}},
        // A flat (xz) course drops its anchors' heights and lies in its own object's plane.
        {"path figure on a 2D course",
         false,
         [] {
             auto* e = Enemy<PathFollowerEnemy>("Follower");
             e->path = Course(e->GetTransform(), {{0, 5, 0}, {0, 5, 10}}, PathSpace::xz, {0, 1, 0});
             e->targets.emplace_back(Node("Figure", e->GetTransform()));
             e->speed = 6;
             return e->targets[0].Get();
         },
         {{1.0f, {0, 1, 6.1f}, 0.05f}}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Engine engine;
        Transform* node = k.build();
        engine.Frame();  // birth
        Clock clock{engine};
        for (const Sample& s : k.samples) {
            clock.To(s.seconds);
            SCOPED_TRACE(s.seconds);
            if (k.angles)
                EXPECT_LT(Quat::Angle(node->LocalRotation(), Quat::Euler(s.expected)), s.tolerance)
                    << "at " << Quat::ToEuler(node->LocalRotation()).x << ", "
                    << Quat::ToEuler(node->LocalRotation()).y << ", "
                    << Quat::ToEuler(node->LocalRotation()).z;
            else
                test::ExpectNear(node->LocalPosition(), s.expected, s.tolerance);
        }
    }
}

TEST(EnemyMotion, PistonBurstsOfFiveStrokesThenALongRest) {
    // Defaults in burst mode: strokes of 0.07 s, 0.1 s rests; after the fifth back stroke (the count
    // passing 4) 2 s more.
    Engine engine;
    auto* e = Enemy<Piston>("Piston");
    e->target = Node("Ram", e->GetTransform());
    e->targetPosition = {1, 0, 0};
    e->useRapid = true;
    std::vector<double> outs;  // when each out stroke ended
    bool wasOut = false;
    for (int frame = 0; frame < 60 * 6; ++frame) {
        engine.Frame();
        const bool out = e->target->LocalPosition().x > 0.999f;
        if (out && !wasOut) outs.push_back(frame / 60.0);
        wasOut = out;
    }
    ASSERT_GE(outs.size(), 7u);
    for (size_t i = 1; i < 5; ++i) {  // one burst: a stroke out, a rest, a stroke back, a rest
        SCOPED_TRACE(i);
        EXPECT_NEAR(outs[i] - outs[i - 1], 0.07 * 2 + 0.1 * 2, 0.07);
    }
    EXPECT_NEAR(outs[5] - outs[4], 0.07 * 2 + 0.1 * 2 + 2, 0.07) << "the burst's end rest comes after five";
    EXPECT_NEAR(outs[6] - outs[5], 0.07 * 2 + 0.1 * 2, 0.07) << "and the next burst counts from 0";
}

TEST(EnemyMotion, BasketballsVolleyRunTheirPathThenSinkWithoutACollider) {
    // Three templates, defaults: balls at 0, 0.38 and 0.76 s, a volley every 3 s; a 20-unit course
    // at 5 a second takes 4 s, then the ball sinks 5/60 a frame for 2 s and leaves play.
    Engine engine;
    auto* e = Enemy<BasketBallEnemy>("Hoop");
    e->path = Course(e->GetTransform(), {{0, 0, 0}, {20, 0, 0}});
    Transform* rack = Node("Balls", e->GetTransform());
    for (const char* name : {"Ball 1", "Ball 2", "Ball 3"}) {
        Transform* ball = Node(name, rack);
        ball->GetGameObject()->AddComponent<SphereCollider>()->isTrigger = true;
        e->targetBalls.emplace_back(ball);
    }
    auto inPlay = [&] {
        int n = 0;
        for (const auto& child : rack->GetGameObject()->Children()) n += child->ActiveSelf();
        return n;
    };
    auto sinking = [&]() -> GameObject* {
        for (const auto& child : rack->GetGameObject()->Children())
            if (child->ActiveSelf() && child->GetTransform()->Position().y < -0.05f) return child.get();
        return nullptr;
    };
    engine.Frame();  // birth: the templates hide, the first ball is out
    Clock clock{engine};
    for (const auto& ball : e->targetBalls) EXPECT_FALSE(ball->GetGameObject()->ActiveSelf());
    const std::pair<float, int> counts[] = {{0.2f, 1}, {0.5f, 2}, {0.9f, 3}, {2.9f, 3}, {3.1f, 4}, {3.9f, 6}};
    for (auto [seconds, n] : counts) {
        clock.To(seconds);
        EXPECT_EQ(inPlay(), n) << "at " << seconds;
        EXPECT_EQ(e->BallsInPlay(), n) << "at " << seconds;
        EXPECT_FALSE(sinking()) << "at " << seconds;
    }
    clock.To(4.2);
    GameObject* first = sinking();
    ASSERT_TRUE(first) << "the first ball passed the end at 4 s";
    EXPECT_FALSE(first->GetComponent<SphereCollider>()->IsEnabled());
    EXPECT_NEAR(first->GetTransform()->Position().x, 20, 0.1f);
    for (const auto& child : rack->GetGameObject()->Children()) {
        if (!child->ActiveSelf() || child.get() == first) continue;
        EXPECT_TRUE(child->GetComponent<SphereCollider>()->IsEnabled()) << "balls on the course still hit";
    }
    const float y = first->GetTransform()->Position().y;
    clock.To(5.0);
    EXPECT_NEAR(first->GetTransform()->Position().y, y - 48 * 5.0f / 60, 1e-3f) << "a fixed step a frame";
    // Out of play 2 s after the end (its look may already be back on the course for the third
    // volley): the second and third balls sink, the second volley and the third's first run.
    clock.To(6.2);
    EXPECT_EQ(e->BallsInPlay(), 6);
    EXPECT_EQ(inPlay(), 6);
    EXPECT_FALSE(first->ActiveSelf() && first->GetTransform()->Position().y < -0.05f);
}

TEST(EnemyMotion, ABallFollowerWithoutTwoWaypointsStaysPutAndSaysSo) {
    for (int count : {0, 1}) {
        SCOPED_TRACE(count);
        Engine engine;
        LogCapture log;
        auto* e = Enemy<BallRoll>("Roll");
        BallFollower f;
        f.waypointRoot = Node("Waypoints", e->GetTransform());
        if (count == 1) Node("W0", f.waypointRoot.Get(), {3, 0, 0});
        f.ball = Node("Ball", e->GetTransform(), {1, 0, 0});
        e->followList.push_back(f);
        engine.RunFrames(60);
        test::ExpectNear(f.ball->LocalPosition(), {1, 0, 0}, 1e-6f);
        EXPECT_TRUE(log.Contains("needs two or more")) << "no line in the log";
    }
}

TEST(EnemyMotion, TravellersWithoutAPathStayWhereTheyAre) {
    Engine engine;
    LogCapture log;
    auto* follower = Enemy<PathFollowerEnemy>("Follower");
    follower->targets.emplace_back(Node("Figure", follower->GetTransform(), {1, 2, 3}));
    auto* hoop = Enemy<BasketBallEnemy>("Hoop");
    hoop->targetBalls.emplace_back(Node("Ball", hoop->GetTransform()));
    auto* broken = Enemy<PathFollowerEnemy>("Broken");
    broken->path = Course(broken->GetTransform(), {{0, 0, 0}, {std::nanf(""), 0, 0}});
    broken->targets.emplace_back(Node("Figure", broken->GetTransform()));
    engine.RunFrames(120);
    test::ExpectNear(follower->targets[0]->LocalPosition(), {1, 2, 3}, 1e-6f);
    EXPECT_EQ(hoop->BallsInPlay(), 0);
    test::ExpectNear(broken->targets[0]->LocalPosition(), {0, 0, 0}, 1e-6f);
    EXPECT_TRUE(log.Contains("nothing travels along it"));
}
