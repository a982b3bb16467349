#pragma once
// A chest key floating above the road: the train takes it once, and it flies into the HUD's slots.

#include "platform/core/Component.h"
#include "platform/math/Math.h"
#include "platform/tween/Tween.h"

namespace kl {

class ChestKeyPickable final : public Behaviour {
public:
    float updownAmount = 4;
    float updownCycleTime = 2;
    Ref<Transform> chestKey;

    bool Done() const { return done_; }

    void Awake() override;
    void Start() override;
    void OnTriggerEnter(Collider* other) override;

private:
    Routine Float();

    bool done_ = false;
    bool legDone_ = false;
    Vector3 upTarget_{0, 0, 0}, downTarget_{0, 0, 0};
    Tween floatTw_;
};

}  // namespace kl
