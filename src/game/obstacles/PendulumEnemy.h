#pragma once
// A pendulum that swings through a list of poses for ever, with an optional rest after each.

#include <vector>

#include "game/obstacles/KartObstacle.h"
#include "platform/tween/Tween.h"

namespace kl {

class PendulumEnemy : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    Ref<Transform> pendulum;
    std::vector<Vector3> rotations;  // local Euler degrees
    bool delayCycle = false;
    float endDelay = 1;
    float reachTime = 0.8f;

    static void Describe(FieldBuilder<PendulumEnemy>& b);

protected:
    Routine OnStartAsync() override;

private:
    Tween tween_;
};

}  // namespace kl
