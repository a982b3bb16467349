#pragma once
// A pair of lock bars, each swinging through its own list of poses, side by side: a tween to each
// pose, then a rest.

#include <vector>

#include "game/obstacles/KartObstacle.h"
#include "platform/tween/Tween.h"

namespace kl {

class LockEnemy : public KartObstacle {
public:
    struct LockRotationDesc {
        Ref<Transform> lockTr;
        std::vector<Vector3> localRotList;  // local Euler degrees; the bar starts at the first
        Tween tween;                        // run-time

        static void Describe(FieldBuilder<LockRotationDesc>& b);
    };

    bool startDelay = false;
    float startDelayAmount = 2;
    float cycleDuration = 0.6f;
    float cycleEndDelay = 1;
    LockRotationDesc left, right;

    static void Describe(FieldBuilder<LockEnemy>& b);

protected:
    Routine OnStartAsync() override;

private:
    Routine Swing(LockRotationDesc& bar);
};

}  // namespace kl
