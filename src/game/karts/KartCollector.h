#pragma once
// On the trigger of a kart waiting on the road: the player driving over it adds the kart to the train.

#include "platform/core/Component.h"

namespace kl {

class Kart;
class KartController;

class KartCollector final : public Behaviour {
public:
    Ref<Kart> targetKart;

    bool Equiped() const { return equiped_; }

    void Awake() override;
    void OnTriggerEnter(Collider* other) override;

private:
    Ref<KartController> kartCon_;
    bool equiped_ = false;
};

/// On a trigger of each kart: while the kart is in the train, a kart obstacle touching it knocks the
/// kart off, once.
class KartObstacleHandler final : public Behaviour {
public:
    Ref<Kart> kart;

    bool Processed() const { return processed_; }
    /// Reacts again: its kart is back in the train after a revive.
    void Rearm() { processed_ = false; }

    void Awake() override;
    void OnTriggerEnter(Collider* other) override;

private:
    Ref<KartController> con_;
    bool processed_ = false;
};

}  // namespace kl
