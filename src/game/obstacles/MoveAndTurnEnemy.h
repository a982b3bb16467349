#pragma once
// Figures that slide between two local end points for ever while spinning; the spin can reverse
// at each end.

#include <vector>

#include "game/obstacles/FanObstacle.h"
#include "game/obstacles/KartObstacle.h"
#include "platform/tween/Tween.h"

namespace kl {

enum class MoveAndTurnRotateMode : int32_t { X = 0, Y = 1, Z = 2 };

struct MoveAndTurnDesc {
    Ref<Transform> target;
    Vector3 positionLeft{0, 0, 0}, positionRight{0, 0, 0};  // local
    float reachTime = 10;                                   // seconds a slide
    bool wait = false;
    float waitTime = 1.1f;
    bool rotate = true;  // false: the figure does not turn at all
    bool rotationOppositeAtCycle = true;
    float speed = 20;  // degrees per second
    bool rotationOverrideDefault = false;
    MoveAndTurnRotateMode overrideMode = MoveAndTurnRotateMode::X;
    SingleFanSpace overrideSpace = SingleFanSpace::Self;
    float cycler = 1;                              // run-time: the spin's sign, flipped at each end
    RoutineHandle positionHandle, rotationHandle;  // run-time
    Tween tween;                                   // run-time

    /// Starts the slide, then the spin, on `runner` (earlier runs stopped first).
    void StartTask(Behaviour& runner);
    Routine PositionTask();
    Routine RotationTask();

    static void Describe(FieldBuilder<MoveAndTurnDesc>& b);
};

class MoveAndTurnEnemy : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    std::vector<MoveAndTurnDesc> tasks;
    bool enableTrails = true;

    static void Describe(FieldBuilder<MoveAndTurnEnemy>& b);

protected:
    Routine OnStartAsync() override;
};

}  // namespace kl

KL_ENUM(kl::MoveAndTurnRotateMode, {"X", kl::MoveAndTurnRotateMode::X}, {"Y", kl::MoveAndTurnRotateMode::Y},
        {"Z", kl::MoveAndTurnRotateMode::Z});
