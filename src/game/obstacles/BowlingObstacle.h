#pragma once
// Bowling: a ball shuttling between two end points, and a ball going round a loop of waypoints.

#include <vector>

#include "game/obstacles/KartObstacle.h"

namespace kl {

struct BowlingDesc {
    Ref<Transform> target, position1, position2;
    float moveSpeed1 = 10, moveSpeed2 = 10;  // units per second
    bool shouldWait1 = true;
    float endWait1 = 2;
    bool shouldWait2 = true;
    float endWait2 = 2;
    RoutineHandle handle;            // run-time
    Ref<Transform> currentPosition;  // run-time: the end it heads for

    /// From position2, heading for position1.
    void StartThing(Behaviour& runner);
    Routine StartObstacle();

    static void Describe(FieldBuilder<BowlingDesc>& b);
};

struct BowlingRotatingDesc {
    Ref<Transform> target, wayPointRoot;
    float moveSpeed = 10;
    bool shouldWaitAtFullCycle = false;
    bool shouldWaitAtHalfCycle = false;
    float fullCycleWaitTime = 1.2f;
    float halfCycleWaitTime = 2;
    int initIndex = 0;
    bool reverse = false;
    RoutineHandle handle;             // run-time
    std::vector<Ref<Transform>> wps;  // run-time: the root's children
    Ref<Transform> currentWP;
    int curIndex = 0;

    /// Nothing starts without a root, a ball or a waypoint at initIndex.
    void StartThing(Behaviour& runner);
    Routine RunExec();

    static void Describe(FieldBuilder<BowlingRotatingDesc>& b);
};

class BowlingObstacle : public TaskedKartObstacle<BowlingDesc> {
public:
    static void Describe(FieldBuilder<BowlingObstacle>& b);
};

class BowlingRotatingObstacle : public TaskedKartObstacle<BowlingRotatingDesc> {
public:
    static void Describe(FieldBuilder<BowlingRotatingObstacle>& b);
};

}  // namespace kl
