#pragma once
// A ball that bounces between a low and a high point: slowing on the way up and speeding up on
// the way down under gravity (or at a constant speed), with an optional rest each cycle.

#include "game/obstacles/KartObstacle.h"

namespace kl {

class BallBounce : public KartObstacle {
public:
    bool useDelay = false;
    float startDelay = 1.5f;
    Ref<Transform> target;
    bool useUpwardAsCycleEnd = true;
    Vector3 downInitPosition{0, 0, 0};  // local; the ball starts here
    Vector3 upwardTargetPosition{0, 0, 0};
    float downwardInitVelocity = 50;  // units per second
    float upwardInitVelocity = 0;
    float gravity = 9.81f;  // speed change per second
    bool noGravity = false;
    float constantSpeed = 30;
    bool useEndWait = false;
    float endWaitTime = 2;

    static void Describe(FieldBuilder<BallBounce>& b);

protected:
    void OnStart() override;

private:
    Routine Bounce();
    /// One move to `destination`, starting at `startSpeed`; ends within 0.1 of it.
    Routine Move(Vector3 destination, float startSpeed, bool upward);
};

}  // namespace kl
