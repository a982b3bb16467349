#pragma once
/// A gentle endless pulse of a UI element's scale (2 % up, 2 % down), to draw the eye to it.

#include "platform/core/Component.h"
#include "platform/math/Math.h"
#include "platform/tween/Tween.h"

namespace kl {

class ScaleTweener final : public Behaviour {
public:
    bool customScale = false;
    float forceInitScaleAmount = 1;

    void StartEffect();
    /// Ends the pulse and puts the scale back to its base.
    void StopEffect();
    void OnDisable() override { StopEffect(); }

    bool IsPulsing() const { return IsRoutineRunning(pulse_); }
    Vector3 BaseScale() const { return Vector3(customScale ? forceInitScaleAmount : 1.0f); }

private:
    Routine Pulse();

    Tween grow_, shrink_;
    bool grown_ = false, shrunk_ = false;
    RoutineHandle pulse_;
};

}  // namespace kl
