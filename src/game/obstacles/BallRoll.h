#pragma once
// Rolling balls: each ball rolls to and fro over a chain of waypoints, resting at the ends, its
// spin following its direction. A plain follower component lets a look (with trails) trail a ball.

#include <vector>

#include "game/obstacles/KartObstacle.h"

namespace kl {

class TrailRenderer;

struct BallFollower {
    Ref<Transform> ball;
    Ref<Transform> waypointRoot;  // its direct children, in order, are the waypoints
    float moveSpeed = 10;         // units per second
    float rotateSpeed = 5;        // degrees per second about the ball's own Z
    float terminalWait = 0;       // seconds at each end of the chain
    bool reverse = false;         // first heads for higher indices
    // Run-time.
    RoutineHandle handle, handle2;
    std::vector<Ref<Transform>> waypoints;
    bool id_raising = false;
    bool isInMotion = false;

    /// Collects the waypoints and (re)starts both routines on `runner`, from the waypoint nearest
    /// the ball. A chain of fewer than two waypoints has no way back: the ball stays put.
    void StartThing(Behaviour& runner);
    Routine MoveIt();
    Routine KeepRotating();

    static void Describe(FieldBuilder<BallFollower>& b);
};

class BallRoll : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    std::vector<BallFollower> followList;

    static void Describe(FieldBuilder<BallRoll>& b);

protected:
    void OnStart() override;
};

/// Keeps its object on `target`'s world position (not its rotation); its trails start clean once
/// the look has settled on the target.
class BallRollObstacleMovement final : public Behaviour {
public:
    Ref<Transform> target;
    Ref<Transform> tr;  // own node, cached when created
    float activationDelay = 0.8f;
    std::vector<Ref<TrailRenderer>> trails;

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    Routine ShowTrails();
};

}  // namespace kl
