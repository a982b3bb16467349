#pragma once
// Cones that pop up and down a number of times, then rest.

#include <vector>

#include "game/obstacles/KartObstacle.h"
#include "platform/tween/Tween.h"

namespace kl {

struct ConeDesc {
    Ref<Transform> target, upPosition, downPosition;  // the ends are read as local positions
    int counter = 3;                                  // up-and-down cycles before the rest
    float endDelay = 2;
    bool usePerCycleDelay = false;
    float perCycleDelay = 0.2f;
    float within = 0.4f;             // seconds a stroke
    RoutineHandle handle;            // run-time
    Ref<Transform> currentPosition;  // run-time: the end of this stroke
    int curNum = 0;                  // run-time: cycles since the last rest
    Tween tween;                     // run-time

    /// Down, heading up.
    void StartThing(Behaviour& runner);
    Routine RunnerExec();

    static void Describe(FieldBuilder<ConeDesc>& b);
};

class ConeObstacle : public TaskedKartObstacle<ConeDesc> {
public:
    static void Describe(FieldBuilder<ConeObstacle>& b);
};

}  // namespace kl
