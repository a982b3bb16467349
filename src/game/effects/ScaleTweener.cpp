#include "game/effects/ScaleTweener.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Transform.h"

namespace kl {
namespace {
constexpr float kHalfPulse = 0.4f;
}

// A button's listener may start and stop the pulse.
KL_REGISTER_TYPE(ScaleTweener, "ScaleTweener") {
    b.Field("customScale", &ScaleTweener::customScale)
        .Field("forceInitScaleAmount", &ScaleTweener::forceInitScaleAmount)
        .Method("StartEffect", &ScaleTweener::StartEffect)
        .Method("StopEffect", &ScaleTweener::StopEffect);
}

void ScaleTweener::StartEffect() {
    // A second start restarts the pulse rather than running two that fight over the scale.
    StopRoutine(pulse_);
    pulse_ = StartRoutine(Pulse());
}

void ScaleTweener::StopEffect() {
    StopRoutine(pulse_);
    pulse_ = {};
    GetTransform()->SetLocalScale(BaseScale());
    grow_.Kill();
    shrink_.Kill();
}

Routine ScaleTweener::Pulse() {
    const Vector3 s = BaseScale();
    const Ref<ScaleTweener> self(this);
    for (;;) {
        grow_.Kill();
        shrink_.Kill();
        grown_ = shrunk_ = false;
        // The flags belong to the component, and the callbacks check it is still there.
        grow_ = Tweens::Scale(GetTransform(), s * 1.02f, kHalfPulse).SetEase(Ease::Linear).OnComplete([self] {
            if (self) self->grown_ = true;
        });
        co_await WaitUntil([this] { return grown_; });
        shrink_ =
            Tweens::Scale(GetTransform(), s * 0.98f, kHalfPulse).SetEase(Ease::Linear).OnComplete([self] {
                if (self) self->shrunk_ = true;
            });
        co_await WaitUntil([this] { return shrunk_; });
        co_await NextFrame();
    }
}

}  // namespace kl
