#pragma once
// A piston: its part shoots out and back between two local positions with rests, or in burst
// mode makes a run of quick strokes and then a long rest.

#include "game/obstacles/KartObstacle.h"
#include "platform/tween/Tween.h"

namespace kl {

class Piston : public KartObstacle {
public:
    bool useDelay = false;
    float startDelay = 1.5f;
    Ref<Transform> target;
    Vector3 initPosition{0, 0, 0};  // local, at rest
    Vector3 targetPosition{0, 0, 0};
    float reachTime = 0.4f;  // out stroke
    float backTime = 0.2f;
    float afterReachWaitTime = 2;
    float afterBackWaitTime = 2;
    bool useRapid = false;
    int rapidCycleNum = 4;  // a burst ends after the back stroke that takes the count past this
    float rapidInterval = 0.07f;
    float rapidWaitTimeOnEachCycle = 0.1f;
    float rapidWaitTimeAtEnd = 2;

    /// Back strokes of the current burst.
    int BackStrokes() const { return backStrokes_; }

    static void Describe(FieldBuilder<Piston>& b);

protected:
    void OnStart() override;

private:
    Routine Strokes();
    Tween tween_;
    int backStrokes_ = 0;
};

}  // namespace kl
