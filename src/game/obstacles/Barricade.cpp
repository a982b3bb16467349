/*
 * Swings each anchor in a list between its rest rotation and an authored one, pausing at both
 * ends, until the anchor is gone. Once the base obstacle's start routine is done, each record gets
 * an endless routine of its own on the obstacle. StartThing has to come before MoveIt, because it
 * takes the rest rotation that MoveIt swings back to.
 */
#include "game/obstacles/Barricade.h"

#include "game/obstacles/ObstacleTasks.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

void BarricadeDesc::Describe(FieldBuilder<BarricadeDesc>& b) {
    b.Field("anchor", &BarricadeDesc::anchor)
        .Field("localTargetAngle", &BarricadeDesc::localTargetAngle, &CheckObstacleVector)
        .Field("reachSpeed", &BarricadeDesc::reachSpeed, &CheckObstacleRate)
        .Field("toNormalSpeed", &BarricadeDesc::toNormalSpeed, &CheckObstacleRate)
        .Field("reachWait", &BarricadeDesc::reachWait, &CheckObstacleDuration)
        .Field("startWait", &BarricadeDesc::startWait, &CheckObstacleDuration);
}

void Barricade::Describe(FieldBuilder<Barricade>& b) {
    b.Include<KartObstacle>().Field("moveList", &Barricade::moveList);
}

KL_REGISTER_TYPE(Barricade, "Barricade") {
    Barricade::Describe(b);
}

void BarricadeDesc::StartThing(Behaviour& runner) {
    if (runner.IsRoutineRunning(handle)) runner.StopRoutine(handle);
    Transform* a = anchor.Get();
    if (!a) return;
    // Taken once only: a restart in mid-swing would otherwise record a half-swung pose as the
    // rest.
    if (!restTaken_) {
        rest_ = a->LocalRotation();
        restTaken_ = true;
    }
    a->SetLocalRotation(rest_);
    handle = runner.StartRoutine(MoveIt());
}

Routine BarricadeDesc::MoveIt() {
    const Quaternion swing = Quat::Euler(localTargetAngle);
    bool toSwing = true;
    while (true) {
        Transform* a = anchor.Get();
        if (!a) co_return;
        const Quaternion& goal = toSwing ? swing : rest_;
        // A share of the angle still left, not degrees: a rate of 10 over a 0.02 s frame covers
        // 0.2 of it, so the swing slows as it nears the goal.
        const float rate = toSwing ? reachSpeed : toNormalSpeed;
        // No snap at the end: the swing eases in for good.
        a->SetLocalRotation(Quat::Slerp(a->LocalRotation(), goal, rate * Time::DeltaTime()));
        if (RotationReached(a->LocalRotation(), goal)) {
            co_await WaitSeconds(toSwing ? reachWait : startWait);
            toSwing = !toSwing;
        }
        co_await NextFrame();
    }
}

Routine Barricade::OnStartAsync() {
    co_await KartObstacle::OnStartAsync();
    // By reference, as each routine keeps a pointer to its record: moveList must not be resized
    // while they run.
    for (auto& record : moveList) record.StartThing(*this);
}

}  // namespace kl
