/*
 * Turns fan nodes in two ways. A FanDesc works through its list of rotations in a routine on the
 * obstacle: for each step it starts a tween, waits frame by frame until the tween ends, then
 * rests, and it begins again after the last step. SingleFanEnemy has no steps: its start routine
 * raises a flag after the optional delay, and the per-frame update turns the node at a steady
 * speed once that flag is up.
 */
#include "game/obstacles/FanObstacle.h"

#include <cmath>

#include "game/obstacles/ObstacleTasks.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

void FanRotation::Describe(FieldBuilder<FanRotation>& b) {
    b.Field("localRotation", &FanRotation::localRotation, &CheckObstacleVector)
        .Field("shouldEndWait", &FanRotation::shouldEndWait)
        .Field("endWait", &FanRotation::endWait, &CheckObstacleDuration)
        .Field("withIn", &FanRotation::withIn, &CheckObstacleDuration);
}

void FanDesc::Describe(FieldBuilder<FanDesc>& b) {
    b.Field("target", &FanDesc::target).Field("rotations", &FanDesc::rotations);
}

void FanObstacle::Describe(FieldBuilder<FanObstacle>& b) {
    b.Include<TaskedKartObstacle<FanDesc>>();
}

KL_REGISTER_TYPE(FanObstacle, "FanObstacle") {
    FanObstacle::Describe(b);
}

void SingleFanEnemy::Describe(FieldBuilder<SingleFanEnemy>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &SingleFanEnemy::startDelay)
        .Field("startDelayAmount", &SingleFanEnemy::startDelayAmount, &CheckObstacleDuration)
        .Field("fan", &SingleFanEnemy::fan)
        .Field("speed", &SingleFanEnemy::speed,
               [](const float& v, ReadContext& ctx) {
                   if (std::abs(v) > kMaxObstacleValue)
                       ctx.Error("the speed is beyond reach (-10000 to 10000 degrees a second)");
               })
        .Field("overrideDefault", &SingleFanEnemy::overrideDefault)
        .Field("overrideMode", &SingleFanEnemy::overrideMode)
        .Field("overrideSpace", &SingleFanEnemy::overrideSpace);
}

KL_REGISTER_TYPE(SingleFanEnemy, "SingleFanEnemy") {
    SingleFanEnemy::Describe(b);
}

void FanRotation::Set(Transform& node) {
    Kill();
    tw = Tweens::LocalRotate(&node, localRotation, withIn, RotateMode::Fast);
}

void FanRotation::Kill() {
    if (tw.IsActive()) tw.Kill();
}

Routine FanRotation::RotateIt(Ref<Transform> node) {
    if (Transform* t = node.Get()) Set(*t);
    while (tw.IsActive()) co_await NextFrame();
    if (shouldEndWait) co_await WaitSeconds(endWait);
}

// The old routine is stopped and the old tweens killed before the new routine starts, so that one
// run at a time drives the node. Placing the node at the first pose turns the opening tween into a
// hold there of withIn seconds.
void FanDesc::StartThing(Behaviour& runner) {
    if (runner.IsRoutineRunning(handle)) runner.StopRoutine(handle);
    for (auto& step : rotations) step.Kill();
    if (Transform* t = target.Get(); t && !rotations.empty())
        t->SetLocalEulerAngles(rotations.front().localRotation);
    handle = runner.StartRoutine(Loop());
}

// RotateIt's steps written out here, so that an endless fan starts no routine per step.
Routine FanDesc::Loop() {
    while (true) {
        // The steps are held by reference across the waits, so the list must not be resized while
        // the routine runs.
        for (auto& step : rotations) {
            Transform* t = target.Get();
            if (!t) break;
            step.Set(*t);
            while (step.tw.IsActive()) co_await NextFrame();
            if (step.shouldEndWait) co_await WaitSeconds(step.endWait);
        }
        // An empty list or a missing target can get here without any wait. This frame keeps the
        // endless loop from hanging the game and lets it look for the target again.
        co_await NextFrame();
    }
}

Routine SingleFanEnemy::OnStartAsync() {
    co_await KartObstacle::OnStartAsync();
    if (startDelay) co_await WaitSeconds(startDelayAmount);
    spinning_ = true;
}

void SingleFanEnemy::UpdateActor(float) {
    Transform* t = fan.Get();
    if (!spinning_ || !t) return;
    // The engine's frame time: the actor's own time scale does not slow a fan.
    const float angle = speed * Time::DeltaTime();
    // At 20 degrees a second, a frame of 0.05 seconds turns the fan by 1 degree. overrideMode and
    // overrideSpace count only when overrideDefault is set.
    if (!overrideDefault) {
        t->Rotate(Vec3::up, angle, Space::Self);
        return;
    }
    const Vector3 axis = overrideMode == SingleFanMode::X   ? Vec3::right
                         : overrideMode == SingleFanMode::Y ? Vec3::up
                                                            : Vec3::forward;
    t->Rotate(axis, angle, overrideSpace == SingleFanSpace::World ? Space::World : Space::Self);
}

}  // namespace kl
