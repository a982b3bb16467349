#pragma once
// A plain test obstacle for the levels until the obstacle family exists: it knocks off the first
// kart that touches it, then drops out of the road so the rest of the train passes.

#include "game/karts/KartObstacle.h"

namespace kl {

class DropAwayObstacle final : public KartObstacle {
public:
    float dropDelay = 0;  // seconds between the hit and the obstacle leaving the road

    void Update() override;

private:
    Routine DropAway();
    bool dropping_ = false;
};

}  // namespace kl
