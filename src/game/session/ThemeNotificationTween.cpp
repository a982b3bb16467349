/*
 * Swings the object's local z rotation from side to side with one coroutine that chains tweens.
 */
#include "game/session/ThemeNotificationTween.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

KL_REGISTER_TYPE(ThemeNotificationTween, "ThemeNotificationTween") {
    b.Field("angle", &ThemeNotificationTween::angle).Field("legSeconds", &ThemeNotificationTween::legSeconds);
}

void ThemeNotificationTween::OnEnable() {
    StartRoutine(Wobble());
}

void ThemeNotificationTween::OnDisable() {
    turn_.Kill();
}

Routine ThemeNotificationTween::Wobble() {
    float side = -1;
    while (true) {
        turn_.Kill();
        turn_ = Tweens::LocalRotate(GetTransform(), Vector3(0, 0, side * angle), legSeconds, RotateMode::Fast)
                    .SetLink(this);
        // Holds the routine until the leg ends or is killed, so the next leg never overlaps it.
        co_await WaitWhile([this] { return turn_.IsActive(); });
        side = -side;
    }
}

}  // namespace kl
