/*
 * Runs one routine that picks each stroke from where the part is now, plays it as a tween, and
 * then rests. Burst mode swaps in its own stroke and rest times and counts back strokes to know
 * when the long rest is due. The routine ends when the part is gone.
 */
#include "game/obstacles/Piston.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

void Piston::Describe(FieldBuilder<Piston>& b) {
    b.Include<KartObstacle>()
        .Field("useDelay", &Piston::useDelay)
        .Field("startDelay", &Piston::startDelay, &CheckObstacleDuration)
        .Field("target", &Piston::target)
        .Field("initPosition", &Piston::initPosition, &CheckObstacleVector)
        .Field("targetPosition", &Piston::targetPosition, &CheckObstacleVector)
        .Field("reachTime", &Piston::reachTime, &CheckObstacleDuration)
        .Field("backTime", &Piston::backTime, &CheckObstacleDuration)
        .Field("afterReachWaitTime", &Piston::afterReachWaitTime, &CheckObstacleDuration)
        .Field("afterBackWaitTime", &Piston::afterBackWaitTime, &CheckObstacleDuration)
        .Field("useRapid", &Piston::useRapid)
        .Field("rapidCycleNum", &Piston::rapidCycleNum,
               [](const int& n, ReadContext& ctx) {
                   if (n < 0) ctx.Error("a burst counts its strokes from 0: give 0 or more");
               })
        .Field("rapidInterval", &Piston::rapidInterval, &CheckObstacleDuration)
        .Field("rapidWaitTimeOnEachCycle", &Piston::rapidWaitTimeOnEachCycle, &CheckObstacleDuration)
        .Field("rapidWaitTimeAtEnd", &Piston::rapidWaitTimeAtEnd, &CheckObstacleDuration);
}

KL_REGISTER_TYPE(Piston, "Piston") {
    Piston::Describe(b);
}

void Piston::OnStart() {
    KartObstacle::OnStart();
    StartRoutine(Strokes());
}

Routine Piston::Strokes() {
    if (useDelay) co_await WaitSeconds(startDelay);
    // From wherever content placed the part: halfway counts as out, so the first stroke is back.
    while (Transform* t = target.Get()) {
        const Vector3 at = t->LocalPosition();
        // The nearer end decides the stroke: with ends at 0 and 2, a part at 0.5 goes out, while
        // one at 1 is a tie and goes back.
        const bool out = Vec3::Distance(at, initPosition) < Vec3::Distance(at, targetPosition);
        const float stroke = useRapid ? rapidInterval : out ? reachTime : backTime;
        const float rest = useRapid ? rapidWaitTimeOnEachCycle : out ? afterReachWaitTime : afterBackWaitTime;
        tween_ = Tweens::LocalMove(t, out ? targetPosition : initPosition, stroke);
        while (tween_.IsActive()) co_await NextFrame();
        if (useRapid && !out) ++backStrokes_;
        co_await WaitSeconds(rest);
        // With rapidCycleNum 4 the fifth back stroke ends the burst; 0 ends it after each one. The
        // long rest comes on top of the stroke's own rest.
        if (useRapid && !out && backStrokes_ > rapidCycleNum) {
            backStrokes_ = 0;
            co_await WaitSeconds(rapidWaitTimeAtEnd);
        }
        // Yields once per pass, so zero stroke and rest times cannot keep the loop inside one
        // frame.
        co_await NextFrame();
    }
}

}  // namespace kl
