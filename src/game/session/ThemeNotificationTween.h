#pragma once
// The theme strip's notification picture wobbles while it is shown: a turn to −20°, then to +20°,
// and so on, starting again with −20° each time it is switched on.

#include "platform/core/Component.h"
#include "platform/tween/Tween.h"

namespace kl {

class ThemeNotificationTween final : public Behaviour {
public:
    float angle = 20;
    float legSeconds = 0.55f;

    void OnEnable() override;
    void OnDisable() override;

private:
    Routine Wobble();
    Tween turn_;
};

}  // namespace kl
