#pragma once
// A boxing arm on a spring: its anchor runs through a list of rotate-until-reached steps, for ever.

#include <vector>

#include "game/obstacles/KartObstacle.h"
#include "game/obstacles/ObstacleTasks.h"

namespace kl {

struct BoxingDesc {
    Ref<Transform> anchor;
    std::vector<RotationTask> sequence;
    Ref<Behaviour> runner;  // the obstacle, set at start
    RoutineHandle handle;   // run-time

    void StartThing(Behaviour& owner);
    /// The endless loop: the steps in order, each to its target and its post wait.
    Routine StartSequence();

    static void Describe(FieldBuilder<BoxingDesc>& b);

private:
    Quaternion start_{1, 0, 0, 0};
    bool startTaken_ = false;
};

class Boxing : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    std::vector<BoxingDesc> tasks;

    static void Describe(FieldBuilder<Boxing>& b);

protected:
    Routine OnStartAsync() override;
};

}  // namespace kl
