/*
 * Moves a target back and forth between two local positions. OnStart runs Bounce, which picks a
 * direction from where the target is, waits for Move to bring it there, may rest, and repeats. The
 * cycle ends when the target is gone. Move works out a speed each frame from the time since that
 * move began, so each move starts afresh at its own start speed.
 */
#include "game/obstacles/BallBounce.h"

#include <algorithm>

#include "platform/assets/TypeRegistry.h"

namespace kl {

namespace {
// Distance at which a move counts as finished; the target is not snapped onto the destination.
constexpr float kBounceArrived = 0.1f;
constexpr float kSlowest = 0.1f;  // share of the start speed a move never drops below
}  // namespace

void BallBounce::Describe(FieldBuilder<BallBounce>& b) {
    b.Include<KartObstacle>()
        .Field("useDelay", &BallBounce::useDelay)
        .Field("startDelay", &BallBounce::startDelay, &CheckObstacleDuration)
        .Field("target", &BallBounce::target)
        .Field("useUpwardAsCycleEnd", &BallBounce::useUpwardAsCycleEnd)
        .Field("downInitPosition", &BallBounce::downInitPosition, &CheckObstacleVector)
        .Field("upwardTargetPosition", &BallBounce::upwardTargetPosition, &CheckObstacleVector)
        .Field("downwardInitVelocity", &BallBounce::downwardInitVelocity, &CheckObstacleRate)
        .Field("upwardInitVelocity", &BallBounce::upwardInitVelocity, &CheckObstacleRate)
        .Field("gravity", &BallBounce::gravity, &CheckObstacleRate)
        .Field("noGravity", &BallBounce::noGravity)
        .Field("constantSpeed", &BallBounce::constantSpeed, &CheckObstacleRate)
        .Field("useEndWait", &BallBounce::useEndWait)
        .Field("endWaitTime", &BallBounce::endWaitTime, &CheckObstacleDuration);
}

KL_REGISTER_TYPE(BallBounce, "BallBounce") {
    BallBounce::Describe(b);
}

void BallBounce::OnStart() {
    KartObstacle::OnStart();
    StartRoutine(Bounce());
}

Routine BallBounce::Bounce() {
    // Placed before the delay, so the ball waits at its low point.
    if (Transform* t = target.Get()) t->SetLocalPosition(downInitPosition);
    if (useDelay) co_await WaitSeconds(startDelay);
    while (const Transform* t = target.Get()) {
        const Vector3 at = t->LocalPosition();
        // The nearer end is the one just reached, so the ball heads for the other. An equal
        // distance gives a downward move.
        const bool upward = Vec3::Distance(at, downInitPosition) < Vec3::Distance(at, upwardTargetPosition);
        if (upward)
            co_await Move(upwardTargetPosition, upwardInitVelocity, true);
        else
            co_await Move(downInitPosition, downwardInitVelocity, false);
        // The rest comes at one end of the cycle: after the upward move when useUpwardAsCycleEnd
        // is true, otherwise after the downward one.
        if (useEndWait && upward == useUpwardAsCycleEnd) co_await WaitSeconds(endWaitTime);
        // Move can finish without waiting a frame when the ball is already close enough, and this
        // keeps the loop from spinning inside one frame.
        co_await NextFrame();
    }
}

Routine BallBounce::Move(Vector3 destination, float startSpeed, bool upward) {
    const float slowest = kSlowest * startSpeed;
    float elapsed = 0;
    while (Transform* t = target.Get()) {
        const float dt = Time::DeltaTime();
        elapsed += dt;
        float speed = noGravity ? constantSpeed
                      : upward  ? startSpeed - gravity * elapsed
                                : startSpeed + gravity * elapsed;
        // Rising from 20 with gravity 9.81, the speed is 10.19 after 1 second; after 2 it would be
        // 0.38, so the floor of 2 applies. This keeps a positive start speed from falling to zero
        // or turning negative before the top. The floor limits constantSpeed too.
        speed = std::max(speed, slowest);
        // MoveTowards stops at the destination, so a long frame cannot overshoot it.
        t->SetLocalPosition(Vec3::MoveTowards(t->LocalPosition(), destination, speed * dt));
        if (Vec3::Distance(t->LocalPosition(), destination) < kBounceArrived) break;
        co_await NextFrame();
    }
}

}  // namespace kl
