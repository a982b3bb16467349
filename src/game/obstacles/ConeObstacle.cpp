/*
 * Pops targets up and down between two local positions, with a longer rest after a set number of
 * cycles. StartThing puts the target down, clears away the previous run and starts RunnerExec,
 * which plays one stroke per pass: tween to the current end, aim at the other, count, then wait.
 */
#include "game/obstacles/ConeObstacle.h"

#include "game/obstacles/ObstacleTasks.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

void ConeDesc::Describe(FieldBuilder<ConeDesc>& b) {
    b.Field("target", &ConeDesc::target)
        .Field("upPosition", &ConeDesc::upPosition)
        .Field("downPosition", &ConeDesc::downPosition)
        .Field("counter", &ConeDesc::counter,
               [](const int& n, ReadContext& ctx) {
                   // At 0 the rest test in RunnerExec would hold after every stroke, even with the
                   // cone up.
                   if (n < 1) ctx.Error("a cone pops up at least once before it rests: give 1 or more");
               })
        .Field("endDelay", &ConeDesc::endDelay, &CheckObstacleDuration)
        .Field("usePerCycleDelay", &ConeDesc::usePerCycleDelay)
        .Field("perCycleDelay", &ConeDesc::perCycleDelay, &CheckObstacleDuration)
        .Field("within", &ConeDesc::within, &CheckObstacleDuration);
}

void ConeObstacle::Describe(FieldBuilder<ConeObstacle>& b) {
    b.Include<TaskedKartObstacle<ConeDesc>>();
}

KL_REGISTER_TYPE(ConeObstacle, "ConeObstacle") {
    ConeObstacle::Describe(b);
}

void ConeDesc::StartThing(Behaviour& runner) {
    if (Transform* t = target.Get())
        if (const Transform* down = downPosition.Get()) t->SetLocalPosition(down->LocalPosition());
    currentPosition = upPosition;
    if (runner.IsRoutineRunning(handle)) runner.StopRoutine(handle);
    // Stopping the routine is not enough: it only waits for the tween, which moves the target by
    // itself and would pull against the new one.
    if (tween.IsActive()) tween.Kill();
    handle = runner.StartRoutine(RunnerExec());
}

Routine ConeDesc::RunnerExec() {
    while (true) {
        Transform* t = target.Get();
        const Transform* end = currentPosition.Get();
        const Transform* up = upPosition.Get();
        const Transform* down = downPosition.Get();
        if (!t || !end || !up || !down) co_return;  // nothing to pop
        tween = Tweens::LocalMove(t, end->LocalPosition(), within);
        while (tween.IsActive()) co_await NextFrame();
        // The target may have been destroyed while the tween ran.
        if (!(t = target.Get())) co_return;
        const Vector3 at = t->LocalPosition();
        const bool nearUp =
            Vec3::Distance(at, up->LocalPosition()) < Vec3::Distance(at, down->LocalPosition());
        currentPosition = nearUp ? downPosition : upPosition;
        if (!nearUp) ++curNum;  // a down stroke has just ended
        // Taken after each stroke, up or down. With a counter of 3, the sixth stroke is followed
        // by both waits: 0.2 + 2 = 2.2 s at the default times.
        if (usePerCycleDelay) co_await WaitSeconds(perCycleDelay);
        if (curNum >= counter) {
            curNum = 0;
            co_await WaitSeconds(endDelay);
        }
        co_await NextFrame();
    }
}

}  // namespace kl
