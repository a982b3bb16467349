/*
 * Moves each figure along a shared path and turns it to face the way it is going. OnStart sets up
 * one distance and one set of cursors per target, then starts MoveIt, which advances the distances
 * each frame and writes the figures' positions and rotations. The three lists share an index, so a
 * null target keeps its slot. The routine ends when the path reference goes null.
 */
#include "game/obstacles/PathFollowerEnemy.h"

#include "game/obstacles/EnemyRules.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

namespace {
constexpr float kLookAhead = 0.1f;
constexpr float kShortestFacing = 0.02f;
constexpr float kTurnRate = 10;  // share of the way to the new facing per second
}  // namespace

void PathFollowerEnemy::Describe(FieldBuilder<PathFollowerEnemy>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &PathFollowerEnemy::startDelay)
        .Field("startDelayAmount", &PathFollowerEnemy::startDelayAmount, &CheckObstacleDuration)
        .Field("targets", &PathFollowerEnemy::targets)
        .Field("path", &PathFollowerEnemy::path, &CheckEnemyPath)
        .Field("speed", &PathFollowerEnemy::speed, &CheckObstacleRate)
        .Field("offset", &PathFollowerEnemy::offset, &CheckObstacleVector);
}

KL_REGISTER_TYPE(PathFollowerEnemy, "PathFollowerEnemy") {
    PathFollowerEnemy::Describe(b);
}

void PathFollowerEnemy::OnStart() {
    KartObstacle::OnStart();
    EnemyPath* course = path.Get();
    const VertexPath* p = course ? course->Path() : nullptr;
    if (!p) {
        Log::Warning("Path follower '{}' has no path: its figures stay where they are",
                     GetGameObject()->name);
        return;
    }
    dists.assign(targets.size(), 0.0f);
    cursors_.assign(targets.size(), {});
    // The distance comes from where content placed the figure; a target that is null here stays at
    // 0.
    for (size_t i = 0; i < targets.size(); ++i)
        if (const Transform* t = targets[i].Get()) dists[i] = p->GetClosestDistanceAlongPath(t->Position());
    StartRoutine(MoveIt());
}

Routine PathFollowerEnemy::MoveIt() {
    if (startDelay) co_await WaitSeconds(startDelayAmount);
    const VertexPath* p = path ? path->Path() : nullptr;
    const float length = p ? p->Length() : 0;
    while (EnemyPath* course = path.Get()) {
        p = course->Path();
        const float dt = Time::DeltaTime();
        for (size_t i = 0; i < targets.size() && i < dists.size() && i < cursors_.size(); ++i) {
            Transform* t = targets[i].Get();
            if (!t) continue;
            float& d = dists[i];
            Cursors& c = cursors_[i];
            d += dt * speed;
            // Carries the overshoot into the next lap: with length 20, a distance of 20.3 becomes
            // 0.3.
            if (d > length) d = std::abs(d - length);
            const Vector3 at = p->GetPointAtDistance(d, c.at);
            // Near the end the look-ahead would wrap to the start: face along the end instead.
            const Vector3 from =
                length <= d + kLookAhead ? p->GetPointAtDistance(length - 2 * kLookAhead, c.end) : at;
            // Both points stay 0.1 apart along the path: on a length of 20, distance 5 looks from
            // 5 to 5.1, and 19.95 looks from 19.8 to 19.9.
            const Vector3 to = p->GetPointAtDistance(
                length <= d + kLookAhead ? length - kLookAhead : d + kLookAhead, c.ahead);
            Quaternion facing = t->Rotation();
            // Points 0.02 or less apart give no dependable direction, so the present rotation is
            // kept. Otherwise a frame of 0.02 seconds turns 0.2 of the remaining way.
            if (Vec3::Distance(from, to) > kShortestFacing)
                facing = Quat::Slerp(facing, Quat::LookRotation(to - from, Vec3::up), dt * kTurnRate);
            t->SetPositionAndRotation(at + offset, facing);
        }
        co_await NextFrame();
    }
}

}  // namespace kl
