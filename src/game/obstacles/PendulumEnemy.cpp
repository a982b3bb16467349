/*
 * Turns one node through a list of local poses, one tween after another, and starts again from the
 * first. The base class's own start routine runs to its end before the optional delay and the
 * first swing.
 */
#include "game/obstacles/PendulumEnemy.h"

#include "game/obstacles/EnemyRules.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

void PendulumEnemy::Describe(FieldBuilder<PendulumEnemy>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &PendulumEnemy::startDelay)
        .Field("startDelayAmount", &PendulumEnemy::startDelayAmount, &CheckObstacleDuration)
        .Field("pendulum", &PendulumEnemy::pendulum)
        .Field("rotations", &PendulumEnemy::rotations, &CheckEnemyAngles)
        .Field("delayCycle", &PendulumEnemy::delayCycle)
        .Field("endDelay", &PendulumEnemy::endDelay, &CheckObstacleDuration)
        .Field("reachTime", &PendulumEnemy::reachTime, &CheckObstacleDuration);
}

KL_REGISTER_TYPE(PendulumEnemy, "PendulumEnemy") {
    PendulumEnemy::Describe(b);
}

Routine PendulumEnemy::OnStartAsync() {
    co_await KartObstacle::OnStartAsync();
    if (startDelay) co_await WaitSeconds(startDelayAmount);
    // The first swing sets out from zero local rotation, whatever pose the node was placed in.
    if (Transform* t = pendulum.Get()) t->SetLocalEulerAngles({0, 0, 0});
    while (true) {
        for (size_t i = 0; i < rotations.size(); ++i) {
            // Looked up again for each pose, because the node may go while the routine waits on a
            // tween or a rest.
            Transform* t = pendulum.Get();
            if (!t) break;
            tween_ = Tweens::LocalRotate(t, rotations[i], reachTime, RotateMode::Fast);
            while (tween_.IsActive()) co_await NextFrame();
            if (delayCycle) co_await WaitSeconds(endDelay);
        }
        // Without poses (or a pendulum) it rests, looking again each frame.
        if (rotations.empty() || !pendulum) co_await NextFrame();
    }
}

}  // namespace kl
