/*
 * Swings two bars through their own pose lists for as long as the obstacle's routines run. After
 * the optional delay the start routine launches one Swing per bar; the two share the timing fields
 * but not their progress, so lists of different length come round at different times.
 */
#include "game/obstacles/LockEnemy.h"

#include "game/obstacles/EnemyRules.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

void LockEnemy::LockRotationDesc::Describe(FieldBuilder<LockRotationDesc>& b) {
    b.Field("lockTr", &LockRotationDesc::lockTr)
        .Field("localRotList", &LockRotationDesc::localRotList, &CheckEnemyAngles);
}

void LockEnemy::Describe(FieldBuilder<LockEnemy>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &LockEnemy::startDelay)
        .Field("startDelayAmount", &LockEnemy::startDelayAmount, &CheckObstacleDuration)
        .Field("cycleDuration", &LockEnemy::cycleDuration, &CheckObstacleDuration)
        .Field("cycleEndDelay", &LockEnemy::cycleEndDelay, &CheckObstacleDuration)
        .Field("left", &LockEnemy::left)
        .Field("right", &LockEnemy::right);
}

KL_REGISTER_TYPE(LockEnemy, "LockEnemy") {
    LockEnemy::Describe(b);
}

Routine LockEnemy::OnStartAsync() {
    co_await KartObstacle::OnStartAsync();
    if (startDelay) co_await WaitSeconds(startDelayAmount);
    StartRoutine(Swing(left));
    StartRoutine(Swing(right));
}

// One pose takes cycleDuration plus cycleEndDelay: with 0.6 and 1, a list of three poses comes
// round in about 4.8 seconds.
Routine LockEnemy::Swing(LockRotationDesc& bar) {
    if (Transform* t = bar.lockTr.Get(); t && !bar.localRotList.empty())
        t->SetLocalEulerAngles(bar.localRotList.front());
    while (true) {
        // The list is read afresh each pass; the first tween goes to the pose the bar already has.
        for (size_t i = 0; i < bar.localRotList.size(); ++i) {
            // Looked up again for each pose, as the node may go during the waits.
            Transform* t = bar.lockTr.Get();
            if (!t) break;
            bar.tween = Tweens::LocalRotate(t, bar.localRotList[i], cycleDuration, RotateMode::Fast);
            while (bar.tween.IsActive()) co_await NextFrame();
            co_await WaitSeconds(cycleEndDelay);
        }
        // With an empty list or a lost node the pass above may not have waited at all, and without
        // this frame the loop would not give control back.
        if (bar.localRotList.empty() || !bar.lockTr) co_await NextFrame();
    }
}

}  // namespace kl
