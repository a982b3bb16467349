#pragma once
// The player's trail particles: on while the finger is down, off a moment after it is lifted; and
// the squash effect's holder of the player.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Events.h"
#include "platform/math/Math.h"

namespace kl {

class ParticleSystem;
class Player;

class BallParticleHandler final : public Behaviour {
public:
    std::vector<Ref<ParticleSystem>> effects;
    float ballEffectStopDelay = 0.8f;
    Color mainColor = Color::White(), particleColMin = Color::White(), particleColMax = Color::White();

    float Timer() const { return particle_timer_; }

    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void StopAndClear();
    void Recolour();
    Ref<Player> player_;
    float particle_timer_ = 0;
    ListenerId completed_ = 0, death_ = 0, deathStart_ = 0, roadData_ = 0;
};

/// Holds the player for a squash effect that content has not asked for yet.
class BallDeformHandler final : public Behaviour {
public:
    float squashAmount = 1;
    void Awake() override;
    Routine JumpEndCOR();

private:
    Ref<Player> player_;
};

}  // namespace kl
