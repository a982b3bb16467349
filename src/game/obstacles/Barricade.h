#pragma once
// A barricade that swings across the road and back, resting at each end.

#include <vector>

#include "game/obstacles/KartObstacle.h"

namespace kl {

struct BarricadeDesc {
    Ref<Transform> anchor;
    Vector3 localTargetAngle{0, 0, 0};  // Euler degrees of the swing
    float reachSpeed = 10;              // interpolation rate per second towards the swing
    float toNormalSpeed = 10;           // and back to rest
    float reachWait = 2;                // rest after reaching the swing
    float startWait = 2;                // rest after coming back
    RoutineHandle handle;               // run-time

    /// The first start takes the anchor's rotation as the rest; a restart puts it back there.
    void StartThing(Behaviour& runner);
    Routine MoveIt();

    static void Describe(FieldBuilder<BarricadeDesc>& b);

private:
    Quaternion rest_{1, 0, 0, 0};
    bool restTaken_ = false;
};

class Barricade : public KartObstacle {
public:
    std::vector<BarricadeDesc> moveList;

    static void Describe(FieldBuilder<Barricade>& b);

protected:
    Routine OnStartAsync() override;
};

}  // namespace kl
