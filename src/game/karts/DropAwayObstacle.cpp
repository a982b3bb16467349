/*
 * Watches its kart hit count each frame and, after the first hit, switches its object off, at once
 * or after dropDelay seconds.
 */
#include "game/karts/DropAwayObstacle.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"

namespace kl {

KL_REGISTER_TYPE(DropAwayObstacle, "DropAwayObstacle") {
    b.Field("dropDelay", &DropAwayObstacle::dropDelay);
}

void DropAwayObstacle::Update() {
    if (dropping_ || KartHitCount() == 0) return;
    // Set before the wait, so later frames cannot start a second routine.
    dropping_ = true;
    if (dropDelay <= 0) {
        GetGameObject()->SetActive(false);
        return;
    }
    StartRoutine(DropAway());
}

Routine DropAwayObstacle::DropAway() {
    co_await WaitSeconds(dropDelay);
    GetGameObject()->SetActive(false);
}

}  // namespace kl
