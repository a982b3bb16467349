// The yes/no touch test of trigger pairs, at the places where a cheap test goes wrong: faces that
// just touch, corners, edges crossing, rounded ends. Each case is tried both ways round.

#include <gtest/gtest.h>

#include "PhysicsTestUtil.h"
#include "platform/physics/ShapeOverlap.h"

namespace kl::test {
namespace {

using Kind = PlacedSolid::Kind;

PlacedSolid Box(const Vector3& at, const Vector3& half, const Quaternion& rotation = Quat::identity) {
    return {Kind::Box, at, rotation, half, 1};
}
// Rounded as the physics world's boxes are by their margin.
PlacedSolid RoundBox(const Vector3& at, const Vector3& half, float rounding) {
    PlacedSolid box = Box(at, half);
    box.rounding = rounding;
    return box;
}
PlacedSolid Ball(const Vector3& at, float radius) {
    return {Kind::Sphere, at, Quat::identity, {radius, 0, 0}, 1};
}
PlacedSolid Capsule(const Vector3& at, float radius, float halfSegment, int axis,
                    const Quaternion& rotation = Quat::identity) {
    return {Kind::Capsule, at, rotation, {radius, halfSegment, 0}, axis};
}

TEST(Overlap, KnownPairsEdgesAndCorners) {
    const Vector3 unit{0.5f, 0.5f, 0.5f};
    const Quaternion aboutZ = Quat::AngleAxis(45, Vec3::forward);
    const Quaternion aboutY = Quat::AngleAxis(45, Vec3::up);
    const float diagonal = std::sqrt(2.0f);  // across a turned unit cube
    struct Case {
        const char* what;
        PlacedSolid a, b;
        bool touches;
    };
    const Case cases[] = {
        {"boxes overlapping", Box({0, 0, 0}, unit), Box({0.9f, 0, 0}, unit), true},
        {"box faces just touching", Box({0, 0, 0}, unit), Box({1, 0, 0}, unit), true},
        {"box faces just apart", Box({0, 0, 0}, unit), Box({1.01f, 0, 0}, unit), false},
        {"turned box's edge into a face", Box({0, 0, 0}, unit),
         Box({0.5f + diagonal / 2 - 0.01f, 0, 0}, unit, aboutZ), true},
        {"turned box's edge short of a face", Box({0, 0, 0}, unit),
         Box({0.5f + diagonal / 2 + 0.01f, 0, 0}, unit, aboutZ), false},
        // Only the crossing of the two edges separates these: every face axis overlaps.
        {"crossed edges apart", Box({0, 0, 0}, unit, aboutZ), Box({diagonal + 0.01f, 0, 0}, unit, aboutY),
         false},
        {"crossed edges through", Box({0, 0, 0}, unit, aboutZ), Box({diagonal - 0.01f, 0, 0}, unit, aboutY),
         true},
        {"ball off a box corner", Box({0, 0, 0}, unit), Ball({0.8f, 0.8f, 0.8f}, 0.5f), false},
        {"ball on a box corner", Box({0, 0, 0}, unit), Ball({0.78f, 0.78f, 0.78f}, 0.5f), true},
        {"ball on a face", Box({0, 0, 0}, unit), Ball({0, 0.99f, 0}, 0.5f), true},
        {"ball off a rounded corner", RoundBox({0, 0, 0}, unit, 0.1f), Ball({0.78f, 0.78f, 0.78f}, 0.5f),
         false},
        {"ball on a rounded box's face", RoundBox({0, 0, 0}, unit, 0.1f), Ball({0, 0.99f, 0}, 0.5f), true},
        {"capsule off a rounded edge", RoundBox({0, 0, 0}, unit, 0.1f),
         Capsule({0.62f, 0.62f, 0}, 0.2f, 1, 2), false},
        {"rounded boxes meet as sharp ones", RoundBox({0, 0, 0}, unit, 0.1f), RoundBox({1, 1, 0}, unit, 0.1f),
         true},
        {"ball inside a box", Box({0, 0, 0}, {4, 4, 4}), Ball({1, 1, 1}, 0.1f), true},
        {"ball off a turned box", Box({0, 0, 0}, unit, aboutZ), Ball({0.6f, 0.6f, 0}, 0.2f), false},
        {"balls touching", Ball({0, 0, 0}, 1), Ball({0, 0, 1.5f}, 0.5f), true},
        {"balls apart", Ball({0, 0, 0}, 1), Ball({0, 0, 1.51f}, 0.5f), false},
        {"capsule end near a ball", Capsule({0, 0, 0}, 0.5f, 1, 1), Ball({0, 1.99f, 0}, 0.5f), true},
        {"ball beside a capsule end", Capsule({0, 0, 0}, 0.5f, 1, 1), Ball({0.75f, 1.75f, 0}, 0.25f), false},
        {"capsules crossing", Capsule({0, 0, 0}, 0.2f, 1, 0), Capsule({0, 0.39f, 0}, 0.2f, 1, 2), true},
        {"capsules crossing apart", Capsule({0, 0, 0}, 0.2f, 1, 0), Capsule({0, 0.41f, 0}, 0.2f, 1, 2),
         false},
        {"parallel capsules apart", Capsule({0, 0, 0}, 0.2f, 1, 1), Capsule({0.41f, 0.5f, 0}, 0.2f, 1, 1),
         false},
        {"capsule lying on a box", Box({0, 0, 0}, unit), Capsule({0, 0.69f, 0}, 0.2f, 3, 0), true},
        {"capsule end off a box corner", Box({0, 0, 0}, unit), Capsule({1.2f, 1.2f, 0}, 0.2f, 0.1f, 1),
         false},
        {"turned capsule through a box", Box({0, 0, 0}, unit),
         Capsule({0, 0, 0}, 0.1f, 2, 1, Quat::AngleAxis(90, Vec3::right)), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SolidsOverlap(c.a, c.b), c.touches) << c.what;
        EXPECT_EQ(SolidsOverlap(c.b, c.a), c.touches) << c.what << " (the other way round)";
    }
}

// Parts of one thing moved by code never meet; they do once apart, and a simulated body meets
// its own tree.
TEST(Overlap, PartsOfOneTreeMeetOnlyWhenApartOrSimulated) {
    Engine engine;
    NoticeLog log;
    GameObject* kart = Make("Kart", {0, 0, 0});
    AddCollider<BoxCollider>(Make("Hit", {0, 0, 0}, &log, kart->GetTransform()), true);
    GameObject* collector = Make("Collector", {0.3f, 0, 0}, &log, kart->GetTransform());
    AddCollider<SphereCollider>(collector, true);
    Steps(2);
    EXPECT_TRUE(log.empty()) << "one kart's own triggers";

    collector->GetTransform()->SetParent(nullptr);
    Steps(1);
    EXPECT_EQ(log, (NoticeLog{"Hit TriggerEnter Collector", "Collector TriggerEnter Hit"}));
    log.clear();
    collector->GetTransform()->SetParent(kart->GetTransform());
    Steps(1);
    EXPECT_EQ(log, (NoticeLog{"Hit TriggerExit Collector", "Collector TriggerExit Hit"}));
    log.clear();

    GameObject* ball = Make("Ball", {-0.3f, 0.9f, 0}, &log, kart->GetTransform());
    AddBody(ball, /*kinematic=*/false);
    AddCollider<SphereCollider>(ball, false);
    Steps(1);
    EXPECT_EQ(log, (NoticeLog{"Hit TriggerEnter Ball", "Ball TriggerEnter Hit"}));
}

// A spinning blade keeps its loose broadphase box, yet a sensor beside it hears it come and go
// on every pass, and a sensor out of its reach never does.
TEST(Overlap, ASpinningBladeEntersAndLeavesOnEveryPass) {
    Engine engine;
    NoticeLog log;
    GameObject* rotor = Make("Rotor", {0, 0, 0});
    GameObject* blade = Make("Blade", {0, 0, 0}, nullptr, rotor->GetTransform());
    AddCollider<BoxCollider>(blade, true)->size = {4, 0.2f, 0.2f};
    AddCollider<SphereCollider>(Make("Near", {1.5f, 0, 0}, &log), true)->radius = 0.2f;
    AddCollider<SphereCollider>(Make("Far", {0, 0, 2.3f}, &log), true)->radius = 0.2f;
    for (int i = 0; i < 37; ++i) {  // two turns at 20 degrees a step, and one step past
        rotor->GetTransform()->Rotate({0, 0, 20});
        Steps(1);
    }
    // Both halves of the blade sweep past Near: four passes in two turns.
    int enters = 0, exits = 0;
    for (const auto& line : log) {
        EXPECT_EQ(line.rfind("Near ", 0), 0u) << line;
        enters += line == "Near TriggerEnter Blade";
        exits += line == "Near TriggerExit Blade";
    }
    EXPECT_EQ(enters, 4);
    EXPECT_EQ(exits, 4);
}

}  // namespace
}  // namespace kl::test
