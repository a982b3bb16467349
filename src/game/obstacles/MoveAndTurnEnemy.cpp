/*
 * Slides figures back and forth between two local points while turning them. Every task runs two
 * routines on the enemy: PositionTask tweens to the far end and flips `cycler` on arrival, and
 * RotationTask reads that sign each frame to choose the direction of the spin. StartTask can be
 * called again, since it ends the earlier run first.
 */
#include "game/obstacles/MoveAndTurnEnemy.h"

#include "game/obstacles/EnemyRules.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/render/TrailRenderer.h"

namespace kl {

void MoveAndTurnDesc::Describe(FieldBuilder<MoveAndTurnDesc>& b) {
    b.Field("target", &MoveAndTurnDesc::target)
        .Field("positionLeft", &MoveAndTurnDesc::positionLeft, &CheckObstacleVector)
        .Field("positionRight", &MoveAndTurnDesc::positionRight, &CheckObstacleVector)
        .Field("reachTime", &MoveAndTurnDesc::reachTime, &CheckObstacleDuration)
        .Field("wait", &MoveAndTurnDesc::wait)
        .Field("waitTime", &MoveAndTurnDesc::waitTime, &CheckObstacleDuration)
        .Field("rotate", &MoveAndTurnDesc::rotate)
        .Field("rotationOppositeAtCycle", &MoveAndTurnDesc::rotationOppositeAtCycle)
        .Field("speed", &MoveAndTurnDesc::speed, &CheckEnemySpin)
        .Field("rotationOverrideDefault", &MoveAndTurnDesc::rotationOverrideDefault)
        .Field("overrideMode", &MoveAndTurnDesc::overrideMode)
        .Field("overrideSpace", &MoveAndTurnDesc::overrideSpace);
}

void MoveAndTurnEnemy::Describe(FieldBuilder<MoveAndTurnEnemy>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &MoveAndTurnEnemy::startDelay)
        .Field("startDelayAmount", &MoveAndTurnEnemy::startDelayAmount, &CheckObstacleDuration)
        .Field("tasks", &MoveAndTurnEnemy::tasks)
        .Field("enableTrails", &MoveAndTurnEnemy::enableTrails);
}

KL_REGISTER_TYPE(MoveAndTurnEnemy, "MoveAndTurnEnemy") {
    MoveAndTurnEnemy::Describe(b);
}

Routine MoveAndTurnEnemy::OnStartAsync() {
    co_await KartObstacle::OnStartAsync();
    // Done ahead of the delay, so the trails already have their state while the enemy waits. The
    // flag is written both ways, on as well as off.
    for (TrailRenderer* trail : GetGameObject()->GetComponentsInChildren<TrailRenderer>(true))
        trail->SetEnabled(enableTrails);
    if (startDelay) co_await WaitSeconds(startDelayAmount);
    // The routines keep working on the records inside `tasks`, so the vector must not be resized
    // once they run.
    for (auto& task : tasks) task.StartTask(*this);
}

void MoveAndTurnDesc::StartTask(Behaviour& runner) {
    if (runner.IsRoutineRunning(positionHandle)) runner.StopRoutine(positionHandle);
    if (runner.IsRoutineRunning(rotationHandle)) runner.StopRoutine(rotationHandle);
    if (tween.IsActive()) tween.Kill();
    positionHandle = runner.StartRoutine(PositionTask());
    rotationHandle = runner.StartRoutine(RotationTask());
}

Routine MoveAndTurnDesc::PositionTask() {
    while (Transform* t = target.Get()) {
        const Vector3 at = t->LocalPosition();
        // The goal is the end farther from where the figure stands, so no direction has to be
        // stored. With ends at x = -3 and 3 and the figure at -1, the distances are 2 and 4 and it
        // goes right; at equal distances it goes left.
        const bool nearLeft = Vec3::Distance(at, positionLeft) < Vec3::Distance(at, positionRight);
        tween = Tweens::LocalMove(t, nearLeft ? positionRight : positionLeft, reachTime);
        while (tween.IsActive()) co_await NextFrame();
        // Flipped on arrival, before the rest, so a figure that turns while it waits already spins
        // the new way.
        cycler = -cycler;
        if (wait) co_await WaitSeconds(waitTime);
        co_await NextFrame();
    }
}

Routine MoveAndTurnDesc::RotationTask() {
    cycler = 1;
    while (true) {
        // The slide ends for good when the target is gone, but the spin keeps looking for it each
        // frame; `rotate` is read each frame too and can be switched while this runs.
        Transform* t = target.Get();
        if (t && rotate) {
            const float angle = (rotationOppositeAtCycle ? speed * cycler : speed) * Time::DeltaTime();
            if (!rotationOverrideDefault) {
                t->Rotate(Vec3::up, angle, Space::Self);
            } else {
                const Vector3 axis = overrideMode == MoveAndTurnRotateMode::X   ? Vec3::right
                                     : overrideMode == MoveAndTurnRotateMode::Y ? Vec3::up
                                                                                : Vec3::forward;
                t->Rotate(axis, angle, overrideSpace == SingleFanSpace::World ? Space::World : Space::Self);
            }
        }
        co_await NextFrame();
    }
}

}  // namespace kl
