#pragma once
// A speed pad on the road: it pulses while it waits; the player running over it boosts the run for
// a while, lights its arrows one by one, shows the speed effect on every kart (karts joining during
// the boost too) and vibrates while the boost lasts. A newer pad's boost ends an older one's effects.

#include <vector>

#include "game/actors/ReactorActor.h"
#include "platform/render/Renderer.h"
#include "platform/tween/Tween.h"

namespace kl {

class KartController;

class Speedor final : public ReactorActor {
public:
    float modifier = 1.5f;
    float raiseDuration = 0.4f;
    float duration = 4;
    float normalizeDuration = 0.5f;
    Ref<Transform> visualTarget;
    float tweenScale = 2;
    float tweenScaleWithin = 1.4f;
    float tweenHeight = 2, tweenWithin = 1.4f;
    std::vector<Ref<MeshRenderer>> arrows;
    Color shineColor{1, 0.85f, 0.2f, 1};

    bool Done() const { return done_; }
    bool SpeedActive() const { return speedActive_; }
    /// Ends this pad's boost effects (speed effect, vibration) without touching the run's speed.
    void EndBoostEffects();

    void OnDestroy() override;

protected:
    Routine OnStartAsync() override;
    bool SetInteractionValidity(Actor* rival) override { return rival && rival->IsPlayer(); }
    void OnEnterVolume(Actor* rival) override;

private:
    Routine Pulse();
    Routine Boost(bool hapticsOn);
    Routine ArrowGlow();
    void SetSpeedEffect(bool on);
    void Unsubscribe();

    Ref<KartController> controller_;
    ListenerId kartChange_ = 0;
    bool done_ = false;
    bool speedActive_ = false;
    bool pulseLegDone_ = false;
    Tween pulse_;
    /// The pad whose boost is running: a newer pad ends its effects.
    static inline Ref<Speedor> boosting_;
};

}  // namespace kl
