// Rigid bodies: gravity, forces and impulses, constraints, and bodies writing their transforms.

#include <gtest/gtest.h>

#include "PhysicsTestUtil.h"

namespace kl::test {
namespace {

// Checks free fall against the closed formula, then the resting height. The ground box is 1 high
// and centred at y = -0.5, so its top lies at y = 0.
TEST(Bodies, ADynamicBodyFallsAndComesToRestOnTheGround) {
    Engine engine;
    GameObject* ground = Make("Ground", {0, -0.5f, 0});
    AddCollider<BoxCollider>(ground, false)->size = {20, 1, 20};
    GameObject* ball = Make("Ball", {0, 10, 0});
    AddBody(ball, false, /*gravity=*/true);
    AddCollider<SphereCollider>(ball, false);
    // 25 steps of 0.02 s. Stepping overshoots the exact 1.23: 9.81 × 0.02² × (25 × 26 / 2) ≈ 1.28,
    // which the 0.08 tolerance has to cover.
    Steps(25);  // 0.5 s of free fall: 9.81 / 2 × 0.25 ≈ 1.23 (a little more, stepped)
    const float fallen = 10 - ball->GetTransform()->Position().y;
    EXPECT_NEAR(fallen, 1.23f, 0.08f);
    EXPECT_NEAR(ball->GetComponent<Rigidbody>()->Velocity().y, -9.81f * 0.5f, 0.05f);
    // The whole fall of 9.5 units takes about 1.4 s; these 200 steps add 4 s, so the ball has time
    // to settle before its height is read.
    Steps(200);
    EXPECT_NEAR(ball->GetTransform()->Position().y, 0.5f, 0.05f) << "resting on the ground";
}

TEST(Bodies, ForceModesChangeVelocityAsTheirNamesSay) {
    struct Case {
        ForceMode mode;
        float mass;
        float expected;  // velocity along X after one 0.02 s step from rest, for 10 units along X
    };
    // Impulse divides by mass (10 / 2 = 5, 10 / 0.5 = 20) and VelocityChange ignores it. The other
    // two also scale with the step: Force gives 10 / 2 × 0.02 = 0.1, Acceleration 10 × 0.02 = 0.2.
    const Case cases[] = {
        {ForceMode::Impulse, 2.0f, 5.0f},         {ForceMode::Impulse, 0.5f, 20.0f},
        {ForceMode::VelocityChange, 2.0f, 10.0f}, {ForceMode::Force, 2.0f, 0.1f},
        {ForceMode::Acceleration, 2.0f, 0.2f},
    };
    for (const Case& c : cases) {
        Engine engine;
        GameObject* go = Make("Body", {0, 0, 0});
        Rigidbody* rb = AddBody(go, false);
        rb->mass = c.mass;
        AddCollider<BoxCollider>(go, false);
        rb->AddForce({10, 0, 0}, c.mode);
        Steps(1);
        EXPECT_NEAR(rb->Velocity().x, c.expected, 1e-4f) << int(c.mode) << " mass " << c.mass;
        // The step must update velocity before position: the very first step already moves the
        // body by the new velocity, e.g. 5 × 0.02 = 0.1.
        EXPECT_NEAR(go->GetTransform()->Position().x, c.expected * 0.02f, 1e-5f);
    }
}

TEST(Bodies, ImpulsesWaitForABodyThatTurnsDynamicAndKinematicOnesIgnoreThem) {
    Engine engine;
    GameObject* go = Make("Coin", {0, 0, 0});
    Rigidbody* rb = AddBody(go, true);
    AddCollider<BoxCollider>(go, false);
    Steps(1);
    rb->AddForce({0, 4, 0}, ForceMode::Impulse);
    EXPECT_EQ(rb->Velocity(), Vec3::zero) << "kinematic";
    rb->isKinematic = false;  // thrown: dynamic, then pushed, in the same frame
    rb->AddForce({0, 4, 0}, ForceMode::Impulse);
    // Exactly 4, not 8: the push made while kinematic was dropped, not saved up for the moment the
    // body turned dynamic. No step has run since the switch, so the velocity must be readable
    // straight after the call.
    EXPECT_FLOAT_EQ(rb->Velocity().y, 4.0f) << "shows at once";
    Steps(1);
    EXPECT_NEAR(go->GetTransform()->Position().y, 4 * 0.02f, 1e-5f);
}

TEST(Bodies, TorqueImpulsesSpinAndConstraintsFreezeAxes) {
    Engine engine;
    GameObject* free = Make("Free", {0, 0, 0});
    Rigidbody* spin = AddBody(free, false);
    AddCollider<BoxCollider>(free, false);
    GameObject* held = Make("Held", {5, 0, 0});
    Rigidbody* frozen = AddBody(held, false, /*gravity=*/true);
    AddCollider<BoxCollider>(held, false);
    // X stays free, so the same push shows both that Y is held and that an unfrozen axis still
    // moves.
    frozen->constraints = RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation;

    spin->AddTorque({0, 1, 0}, ForceMode::Impulse);
    frozen->AddTorque({0, 1, 0}, ForceMode::Impulse);
    frozen->AddForce({1, 1, 0}, ForceMode::VelocityChange);
    Steps(10);
    // A unit cube of mass 1 has inertia 1/6 about each axis: the impulse gives 6 rad/s.
    EXPECT_NEAR(spin->AngularVelocity().y, 6.0f, 0.5f);
    // Ten steps are 0.2 s, so the turn is 6 × 0.2 = 1.2 rad, about 69 degrees. That is below half
    // a turn, where the angle between two rotations still equals the angle turned.
    EXPECT_NEAR(Quat::Angle(free->GetTransform()->Rotation(), Quat::identity), 6.0f * 0.2f * Mathf::Rad2Deg,
                3.0f);
    EXPECT_EQ(frozen->AngularVelocity(), Vec3::zero);
    EXPECT_EQ(held->GetTransform()->Rotation(), Quat::identity);
    EXPECT_FLOAT_EQ(held->GetTransform()->Position().y, 0.0f)
        << "neither gravity nor the push moved it up or down";
    // 5 + 1 × 0.2 s = 5.2.
    EXPECT_NEAR(held->GetTransform()->Position().x, 5.2f, 1e-4f);
}

TEST(Bodies, ChildCollidersMoveWithTheirBodyAndCodeCanTeleportIt) {
    Engine engine;
    NoticeLog log;
    GameObject* cart = Make("Cart", {0, 0, 0}, &log);
    Rigidbody* rb = AddBody(cart, false);
    // The cart has no collider of its own; the child's shape is what must stop it at the wall.
    AddCollider<BoxCollider>(Make("Shell", {0, 0, 0}, &log, cart->GetTransform()), false);
    GameObject* wall = Make("Wall", {10, 0, 0}, &log);
    AddCollider<BoxCollider>(wall, false);
    rb->SetVelocity({5, 0, 0});
    Steps(3);
    EXPECT_NEAR(cart->GetTransform()->Position().x, 0.3f, 1e-4f);
    // The front face lands at 9.1 and the wall's near face is at 9.5. The gap of 0.4 takes four
    // steps at 5 units/s, so reaching 9.0 also shows that the jump kept the velocity.
    cart->GetTransform()->SetPosition({8.6f, 0, 0});  // moved by code: the body jumps there
    Steps(10);
    EXPECT_NEAR(cart->GetTransform()->Position().x, 9.0f, 0.05f) << "stopped by the wall";
    EXPECT_EQ(log.front(), "Shell CollisionEnter Wall");
    EXPECT_EQ(log[1], "Cart CollisionEnter Wall") << "the body's object hears its child's contact";
}

// Builds the same scene in two separate engines and compares the floats with no tolerance, so
// state leaking from the first run into the second, or an order that varies between runs, would
// fail it.
TEST(Bodies, TheSameRunGivesTheSamePosesBitForBit) {
    auto run = [] {
        Engine engine;
        AddCollider<BoxCollider>(Make("Ground", {0, -0.5f, 0}), false)->size = {20, 1, 20};
        std::vector<Rigidbody*> bodies;
        for (int i = 0; i < 12; ++i) {
            // Unit boxes 1.1 apart in height start with gaps of 0.1, and the sideways offsets make
            // them land unevenly, which brings many contacts into the comparison.
            GameObject* go = Make("Box", {0.3f * float(i % 3), 1.0f + 1.1f * float(i), 0.2f * float(i % 2)});
            bodies.push_back(AddBody(go, false, true));
            AddCollider<BoxCollider>(go, false);
        }
        bodies[3]->AddTorque({1, 2, 3}, ForceMode::Impulse);
        engine.RunFrames(240);
        std::vector<float> out;
        for (Rigidbody* rb : bodies) {
            // Seven floats per body in creation order: body i starts at index 7 × i, so index 1 is
            // the first box's height.
            const Vector3 p = rb->GetTransform()->Position();
            const Quaternion q = rb->GetTransform()->Rotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.w, q.x, q.y, q.z});
        }
        return out;
    };
    const auto first = run();
    EXPECT_EQ(first, run());
    EXPECT_LT(first[1], 5.0f) << "the stack fell";
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

TEST(Bodies, NestedDynamicBodiesEachKeepTheirOwnMotion) {
    Engine engine;
    // A bone below a root, both dynamic: the root flies up, the bone flies sideways. The bone's
    // body comes first, so writing poses in the order bodies came would drag it along.
    GameObject* root = Make("Root", {0, 0, 0});
    GameObject* bone = Make("Bone", {3, 0, 0}, nullptr, root->GetTransform());
    // Added before the root's body on purpose; swapping the two would no longer exercise the order
    // described above.
    Rigidbody* boneBody = AddBody(bone, false);
    AddCollider<SphereCollider>(bone, false)->radius = 0.2f;
    Rigidbody* rootBody = AddBody(root, false);
    AddCollider<SphereCollider>(root, false)->radius = 0.2f;
    rootBody->SetVelocity({0, 1, 0});
    boneBody->SetVelocity({1, 0, 0});
    // 50 steps are 1 s, so the root rises to y = 1 and the bone goes from x = 3 to 4. If the
    // root's move carried its child along, the bone would end at y = 1 too.
    Steps(50);
    EXPECT_NEAR(root->GetTransform()->Position().y, 1.0f, 1e-3f);
    EXPECT_NEAR(bone->GetTransform()->Position().x, 4.0f, 1e-3f);
    EXPECT_NEAR(bone->GetTransform()->Position().y, 0.0f, 1e-3f) << "not dragged up by its parent";
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

TEST(Bodies, InterpolationDrawsBetweenStepsWithoutChangingTheSimulation) {
    Engine engine;
    auto make = [](const char* name, RigidbodyInterpolation mode, float z) {
        GameObject* go = Make(name, {0, 0, z});
        Rigidbody* rb = AddBody(go, false);
        rb->interpolation = mode;
        AddCollider<SphereCollider>(go, false);
        rb->SetVelocity({1, 0, 0});
        return go->GetTransform();
    };
    // Spaced 5 apart along Z so that the three spheres, moving side by side along X, do not touch.
    Transform* none = make("None", RigidbodyInterpolation::None, 0);
    Transform* smooth = make("Smooth", RigidbodyInterpolation::Interpolate, 5);
    Transform* ahead = make("Ahead", RigidbodyInterpolation::Extrapolate, 10);
    for (int frame = 1; frame <= 30; ++frame) {
        engine.Frame();
        const TimeState& t = engine.TimeData();
        if (t.fixedTime == 0) continue;  // nothing to draw between before the first step
        // At speed 1, x equals elapsed time. With time 0.05 and the last step at 0.04, None shows
        // 0.04, Interpolate trails one step behind at 0.03, and Extrapolate runs ahead to 0.05.
        ASSERT_NEAR(none->Position().x, float(t.fixedTime), 1e-4f) << frame;
        ASSERT_NEAR(smooth->Position().x, std::max(0.0f, float(t.time) - 0.02f), 1e-4f) << frame;
        ASSERT_NEAR(ahead->Position().x, float(t.time), 1e-4f) << frame;
    }
    // The drawn pose differs from the simulated one, so a write by code has to be told apart from
    // the drawing and move the body itself. Three frames of 1/60 s then add 0.05, less the 0.02
    // lag.
    smooth->SetPosition({3, 0, 5});  // code still moves it
    engine.RunFrames(3);
    EXPECT_NEAR(smooth->Position().x, 3.0f + 0.05f - 0.02f, 0.02f);
}

}  // namespace
}  // namespace kl::test
