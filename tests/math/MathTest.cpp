#include <gtest/gtest.h>

#include "support/Near.h"

#include "platform/math/Math.h"

using namespace kl;
using kl::test::ExpectNear;

namespace {

// Same rotation (q and -q are the same turn).
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float eps = 1e-4f) {
    EXPECT_NEAR(std::fabs(glm::dot(a, b)), 1.0f, eps);
}

}  // namespace

TEST(Math, EulerAppliesZThenXThenY) {
    struct Case {
        Vector3 euler, input, expected;
    };
    const Case cases[] = {
        {{0, 90, 0}, Vec3::forward, Vec3::right},   // yaw right turns forward into right
        {{90, 0, 0}, Vec3::forward, Vec3::down},    // pitch 90 looks down
        {{0, 0, 90}, Vec3::right, Vec3::up},        // roll 90 lifts right to up
        {{90, 90, 0}, Vec3::forward, Vec3::down},   // X before Y: pitched down stays down
        {{0, 90, 90}, Vec3::right, Vec3::up},       // Z before Y: rolled up stays up
        {{90, 0, 90}, Vec3::right, Vec3::forward},  // Z first (right→up), then X (up→forward)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        ExpectNear(Quat::Euler(c.euler) * c.input, c.expected);
    }
}

TEST(Math, EulerRoundTrips) {
    const Vector3 angles[] = {{10, 20, 30}, {0, 270, 0}, {45, 135, 300},
                              {350, 5, 10}, {89, 10, 0}, {270, 40, 0}};
    for (const auto& e : angles) {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y << "," << e.z);
        const Quaternion q = Quat::Euler(e);
        const Vector3 back = Quat::ToEuler(q);
        ExpectSameRotation(Quat::Euler(back), q);
        for (float v : {back.x, back.y, back.z}) {
            EXPECT_GE(v, 0.0f);
            EXPECT_LT(v, 360.0f);
        }
    }
    ExpectNear(Quat::ToEuler(Quat::Euler(10, 20, 30)), {10, 20, 30}, 1e-3f);
}

TEST(Math, LookRotation) {
    ExpectSameRotation(Quat::LookRotation(Vec3::forward), Quat::identity);
    ExpectSameRotation(Quat::LookRotation(Vec3::right), Quat::Euler(0, 90, 0));
    ExpectSameRotation(Quat::LookRotation(Vec3::back), Quat::Euler(0, 180, 0));
    ExpectSameRotation(Quat::LookRotation(Vec3::down), Quat::Euler(90, 0, 0));
    // The up hint decides the roll.
    ExpectNear(Quat::LookRotation(Vec3::forward, Vec3::right) * Vec3::up, Vec3::right);
    // Zero forward gives the identity rather than NaNs.
    ExpectSameRotation(Quat::LookRotation(Vector3(0)), Quat::identity);
}

TEST(Math, SlerpAngleAndRotateTowards) {
    const Quaternion a = Quat::identity, b = Quat::Euler(0, 90, 0);
    EXPECT_NEAR(Quat::Angle(a, b), 90.0f, 1e-3f);
    EXPECT_NEAR(Quat::Angle(a, Quat::Slerp(a, b, 0.5f)), 45.0f, 1e-3f);
    ExpectSameRotation(Quat::Slerp(a, b, 2.0f), b);  // clamped
    EXPECT_NEAR(Quat::Angle(a, Quat::RotateTowards(a, b, 30)), 30.0f, 1e-3f);
    ExpectSameRotation(Quat::RotateTowards(a, b, 120), b);  // no overshoot
    // The short way round: from 350° to 10° of yaw is 20°.
    EXPECT_NEAR(Quat::Angle(Quat::Euler(0, 350, 0), Quat::Euler(0, 10, 0)), 20.0f, 1e-3f);
    EXPECT_NEAR(
        Quat::Angle(Quat::Euler(0, 350, 0), Quat::Slerp(Quat::Euler(0, 350, 0), Quat::Euler(0, 10, 0), 0.5f)),
        10.0f, 1e-3f);
}

TEST(Math, MoveTowardsAndSmoothDamp) {
    EXPECT_EQ(Mathf::MoveTowards(0, 10, 3), 3);
    EXPECT_EQ(Mathf::MoveTowards(0, 2, 3), 2);
    EXPECT_EQ(Mathf::MoveTowards(5, -5, 3), 2);
    ExpectNear(Vec3::MoveTowards({0, 0, 0}, {0, 0, 10}, 4), {0, 0, 4});
    ExpectNear(Vec3::MoveTowards({0, 0, 0}, {0, 0, 1}, 4), {0, 0, 1});

    // SmoothDamp approaches without overshooting and settles on the target.
    float x = 0, v = 0;
    float previous = 0;
    for (int i = 0; i < 600; ++i) {
        x = Mathf::SmoothDamp(x, 10, v, 0.3f, 1.0f / 60.0f);
        EXPECT_GE(x, previous - 1e-6f);
        EXPECT_LE(x, 10.0f + 1e-5f);
        previous = x;
    }
    EXPECT_NEAR(x, 10.0f, 1e-3f);
    // After one smooth time it has covered most, but not all, of the way.
    float y = 0, vy = 0;
    for (int i = 0; i < 18; ++i) y = Mathf::SmoothDamp(y, 1, vy, 0.3f, 1.0f / 60.0f);
    EXPECT_GT(y, 0.5f);
    EXPECT_LT(y, 0.95f);
    // Max speed caps the motion.
    float z = 0, vz = 0;
    z = Mathf::SmoothDamp(z, 100, vz, 0.1f, 0.1f, 1.0f);
    EXPECT_LE(z, 0.1f + 1e-4f);
}

TEST(Math, ScalarHelpers) {
    struct Case {
        float got, expected;
    };
    const Case cases[] = {
        {Mathf::DeltaAngle(350, 10), 20},
        {Mathf::DeltaAngle(10, 350), -20},
        {Mathf::DeltaAngle(0, 180), 180},
        {Mathf::Repeat(-1, 3), 2},
        {Mathf::Repeat(7, 3), 1},
        {Mathf::PingPong(4, 3), 2},
        {Mathf::InverseLerp(2, 4, 3), 0.5f},
        {Mathf::InverseLerp(2, 2, 3), 0},
        {Mathf::Lerp(0, 10, 1.5f), 10},
        {Mathf::LerpAngle(350, 10, 0.5f), 360},
        {Vec3::Angle(Vec3::forward, Vec3::right), 90},
        {Vec3::SignedAngle(Vec3::forward, Vec3::right, Vec3::up), 90},
        {Vec3::SignedAngle(Vec3::forward, Vec3::left, Vec3::up), -90},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_NEAR(cases[i].got, cases[i].expected, 1e-4f) << "case " << i;
}

TEST(Math, CrossFollowsTheLeftHandedAxes) {
    ExpectNear(Vec3::Cross(Vec3::right, Vec3::up), Vec3::forward);
    ExpectNear(Vec3::Cross(Vec3::up, Vec3::forward), Vec3::right);
}
