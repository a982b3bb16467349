// The 2D world: notices through the 2D hooks, no mixing with 3D, and simulated 2D bodies.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

#include "PhysicsTestUtil.h"
#include "platform/physics/Physics2DWorld.h"

namespace kl::test {
namespace {

using ::testing::ElementsAre;

// Steps the 2D world alone by a fixed 0.02 s, without running a frame, so 40 steps are 0.8 s of
// simulated time. It works on the current engine, so a test has to create its Engine first.
void Steps2D(int n) {
    auto& world = Engine::Current().GetSystem<Physics2DWorld>();
    for (int i = 0; i < n; ++i) world.Step(0.02f);
}

// A gravityScale of 0 keeps gravity out of a dynamic body's motion, so its path can be worked out
// from velocity and step count alone.
Rigidbody2D* AddBody2D(GameObject* go, RigidbodyType2D type, float gravityScale = 1) {
    auto* rb = go->AddComponent<Rigidbody2D>();
    rb->bodyType = type;
    rb->gravityScale = gravityScale;
    return rb;
}

// Turns the right vector by the rotation and reads its direction with atan2. The result is in
// radians and wraps at half a turn, so it suits small angles and like-for-like comparison, not
// counting turns.
float AngleAboutZ(const Transform* t) {
    const Vector3 right = t->Rotation() * Vec3::right;
    return std::atan2(right.y, right.x);
}

// The runner covers 24 * 0.25 = 6 units, from x = -3 to x = 3, so the box starts clear of the coin
// and ends clear on the other side. The body sits on the parent and the collider on the child,
// which is what makes two objects on the moving side hear each notice.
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
    // The collider's own object and the object holding its body are both told. The coin is told
    // once, and the other party it hears about is the collider's object, Box, not Runner.
    EXPECT_THAT(
        log, ElementsAre("Box TriggerEnter2D Coin", "Runner TriggerEnter2D Coin", "Coin TriggerEnter2D Box",
                         "Box TriggerExit2D Coin", "Runner TriggerExit2D Coin", "Coin TriggerExit2D Box"));
}

// The unit boxes are 1.15 apart at their centres, so B's near face is at x = 0.65 and A's flat
// face stops at 0.5. Turning A by 45 degrees puts a corner at 0.707, past that face, without
// moving its centre.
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
    // Switching a collider off ends its contact as moving away would: both sides hear an exit at
    // the next step.
    box->SetEnabled(false);
    Steps2D(1);
    EXPECT_THAT(log, ElementsAre("A CollisionExit2D B", "B CollisionExit2D A"));
}

// Everything here overlaps, with one body and one wall in each world, so a pair formed across the
// two worlds would show up as an extra line in the log.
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
    // Whole frames are run, not Steps2D, because both worlds have to step.
    engine.RunFrames(6);
    // Sorting takes the order in which the two worlds report out of the comparison.
    std::sort(log.begin(), log.end());
    EXPECT_THAT(log, ElementsAre("Flat TriggerEnter2D Wall2D", "Solid TriggerEnter Wall3D",
                                 "Wall2D TriggerEnter2D Flat", "Wall3D TriggerEnter Solid"));
}

// The floor is centred at y = -0.5 and is 1 high, so its top is at y = 0 and a unit crate rests
// with its centre at 0.5. The 150 steps give it 3 s to fall 1.5 and settle. Its z of 3 differs
// from the floor's 0 and must neither prevent the contact nor change.
TEST(Physics2D, ADynamicBoxFallsOntoAFloorAndRestsWithOneEnter) {
    Engine engine;
    NoticeLog log;
    AddCollider<BoxCollider2D>(Make("Floor", {0, -0.5f, 0}, &log), false)->size = {20, 1};
    GameObject* crate = Make("Crate", {0, 2, 3}, &log);
    Rigidbody2D* rb = AddBody2D(crate, RigidbodyType2D::Dynamic);
    AddCollider<BoxCollider2D>(crate, false);
    Collision2D first;
    // Copies the collision out during the callback, so the impact speed can still be checked once
    // the crate is at rest and its own velocity is near zero. A second enter would overwrite the
    // first; the log check below rules that out.
    struct Catch final : Behaviour {
        Collision2D* into = nullptr;
        void OnCollisionEnter2D(const Collision2D& c) override { *into = c; }
    };
    crate->AddComponent<Catch>()->into = &first;
    Steps2D(150);
    const Vector3 at = crate->GetTransform()->Position();
    EXPECT_NEAR(at.y, 0.5f, 0.006f) << "rests at its true size, less the solver's allowed overlap";
    EXPECT_NEAR(at.x, 0.0f, 1e-4f);
    EXPECT_EQ(at.z, 3.0f) << "depth is left alone";
    EXPECT_NEAR(rb->velocity.y, 0.0f, 0.05f);
    EXPECT_THAT(log, ElementsAre("Floor CollisionEnter2D Crate", "Crate CollisionEnter2D Floor"))
        << "no flicker while resting";
    EXPECT_LT(first.relativeVelocity.y, -4.0f) << "how fast it came down, not what was left";
}

// With no gravity, 5 units a second for 0.8 s takes the ball from x = -2 to x = 2, straight
// through the gate. Any push from the gate, or between the overlapping Ball and Part, would change
// the final position or speed.
TEST(Physics2D, TriggersNeverPushAndCollidersOfOneBodyNeverTouch) {
    Engine engine;
    NoticeLog log;
    GameObject* ball = Make("Ball", {-2, 0, 0}, &log);
    Rigidbody2D* rb = AddBody2D(ball, RigidbodyType2D::Dynamic, 0);
    rb->velocity = {5, 0};
    AddCollider<CircleCollider2D>(ball, false);
    AddCollider<BoxCollider2D>(Make("Part", {-2, 0.3f, 0}, &log, ball->GetTransform()), false);
    AddCollider<BoxCollider2D>(Make("Gate", {0, 0, 0}, &log), true);
    Steps2D(40);
    EXPECT_NEAR(ball->GetTransform()->Position().x, -2 + 5 * 40 * 0.02f, 1e-3f);
    EXPECT_NEAR(rb->velocity.x, 5.0f, 1e-4f);
    // Two colliders of one body cross the gate, which makes two pairs. Ball is told of both, once
    // for its own collider and once as the body's object for Part, so its line appears twice for
    // the enters and twice for the exits. No line joins Ball and Part.
    EXPECT_THAT(
        log, ElementsAre("Ball TriggerEnter2D Gate", "Gate TriggerEnter2D Ball", "Part TriggerEnter2D Gate",
                         "Ball TriggerEnter2D Gate", "Gate TriggerEnter2D Part", "Ball TriggerExit2D Gate",
                         "Gate TriggerExit2D Ball", "Part TriggerExit2D Gate", "Ball TriggerExit2D Gate",
                         "Gate TriggerExit2D Part"));
}

// Ten steps of 0.02 s at 1 radian a second turn the wheel by 0.2. The second half writes the
// transform directly and expects the body to be there within one step.
TEST(Physics2D, SpinAndMovesByCodeReachTheTransform) {
    Engine engine;
    NoticeLog log;
    GameObject* wheel = Make("Wheel", {0, 0, 0}, &log);
    Rigidbody2D* rb = AddBody2D(wheel, RigidbodyType2D::Dynamic, 0);
    AddCollider<BoxCollider2D>(wheel, false);
    rb->angularVelocity = 1.0f;
    Steps2D(10);
    EXPECT_NEAR(AngleAboutZ(wheel->GetTransform()), 0.2f, 1e-4f) << "counter-clockwise, radians per second";
    EXPECT_NEAR(rb->angularVelocity, 1.0f, 1e-5f);
    AddCollider<CircleCollider2D>(Make("Post", {10, 0, 0}, &log), false);
    wheel->GetTransform()->SetPosition({10, 0, 0});  // the body jumps there
    Steps2D(1);
    EXPECT_THAT(log, ElementsAre("Wheel CollisionEnter2D Post", "Post CollisionEnter2D Wheel"));
}

// Two runs of one scripted pile end in exactly the same poses.
TEST(Physics2D, APileSettlesTheSameWayEveryRun) {
    // Each run has its own Engine, so no state passes from one to the next. The pieces start in
    // three rows of four: piece 5 is at x = 0.37 - 0.6 = -0.23 and y = 1 + 1.1 = 2.1, turned by 85
    // degrees. Neighbours in a row overlap at the start, so the solver has to push them apart as
    // well as let them fall.
    auto run = [] {
        Engine engine;
        AddCollider<BoxCollider2D>(Make("Floor", {0, -0.5f, 0}), false)->size = {20, 1};
        std::vector<Transform*> pieces;
        for (int i = 0; i < 12; ++i) {
            GameObject* go = Make("Piece", {0.37f * float(i % 4) - 0.6f, 1.0f + 1.1f * float(i / 4), 0});
            go->GetTransform()->SetEulerAngles({0, 0, 17.0f * float(i)});
            AddBody2D(go, RigidbodyType2D::Dynamic);
            if (i % 2) {
                AddCollider<CircleCollider2D>(go, false)->radius = 0.3f;
            } else {
                AddCollider<BoxCollider2D>(go, false)->size = {0.6f, 0.4f};
            }
            pieces.push_back(go->GetTransform());
        }
        engine.RunFrames(120);
        // The poses are copied out as plain numbers, three to a piece, because the transforms
        // belong to an engine that ends with this call.
        std::vector<float> poses;
        for (Transform* t : pieces) {
            poses.push_back(t->Position().x);
            poses.push_back(t->Position().y);
            poses.push_back(AngleAboutZ(t));
        }
        return poses;
    };
    const std::vector<float> first = run();
    // The floats are compared exactly, with no tolerance, so even a rounding difference between
    // runs fails the test.
    EXPECT_EQ(run(), first);
    EXPECT_GT(first[1], 0.0f) << "the pieces rest on the floor";
}

// The first five steps make the contact, and its notices are cleared, so the log then shows only
// what losing the body causes.
TEST(Physics2D, LosingTheBodyKeepsTheContactAndStopsTheFall) {
    Engine engine;
    NoticeLog log;
    AddCollider<BoxCollider2D>(Make("Floor", {0, -0.5f, 0}, &log), false)->size = {20, 1};
    GameObject* crate = Make("Crate", {0, 0.5f, 0}, &log);
    Rigidbody2D* rb = AddBody2D(crate, RigidbodyType2D::Dynamic);
    AddCollider<BoxCollider2D>(crate, false);
    Steps2D(5);
    log.clear();
    DestroyImmediate(rb);
    // At y = 0.4 the crate is sunk 0.1 into the floor. The overlap keeps the contact alive, and
    // the exact check on y would catch either a push back up to 0.5 or a further fall.
    crate->GetTransform()->SetPosition({0, 0.4f, 0});
    Steps2D(20);
    EXPECT_EQ(crate->GetTransform()->Position().y, 0.4f) << "a collider without a body stays put";
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(engine.GetSystem<Physics2DWorld>().ContactCount(), 1u);
}

// Sizes and places that are not numbers are left out; shapes of no size are points. Neither stops
// the world.
TEST(Physics2D, BrokenShapesAreLeftOutAndReported) {
    // Lost has a bad position and Wide a bad size, and both must be named in the log. Dot and
    // Speck have valid shapes of zero size; Speck hangs 0.5 above the floor, so it should report
    // nothing.
    Engine engine;
    LogCapture capture;
    NoticeLog log;
    AddCollider<BoxCollider2D>(Make("Floor", {0, -0.5f, 0}, &log), false)->size = {20, 1};
    GameObject* lost = Make("Lost", {NAN, 0, 0}, &log);
    AddCollider<CircleCollider2D>(lost, false);
    GameObject* wide = Make("Wide", {0, 0.5f, 0}, &log);
    AddBody2D(wide, RigidbodyType2D::Dynamic);
    AddCollider<BoxCollider2D>(wide, false)->size = {1, NAN};
    GameObject* dot = Make("Dot", {3, 0.5f, 0}, &log);
    // The bad velocity must not reach the transform, and the dot must still fall onto the floor.
    AddBody2D(dot, RigidbodyType2D::Dynamic)->velocity = {NAN, 0};
    AddCollider<BoxCollider2D>(dot, false)->size = {0, 0};
    AddCollider<CircleCollider2D>(Make("Speck", {6, 0.5f, 0}, &log), true)->radius = 0;
    Steps2D(30);
    EXPECT_TRUE(capture.Contains("'Lost'"));
    EXPECT_TRUE(capture.Contains("'Wide'"));
    EXPECT_TRUE(std::isfinite(dot->GetTransform()->Position().x));
    EXPECT_THAT(log, ElementsAre("Floor CollisionEnter2D Dot", "Dot CollisionEnter2D Floor"))
        << "a box of no size lands as a point";
}

}  // namespace
}  // namespace kl::test
