#pragma once
// A scripted moving part of a level (a platform, a gate, a decoration): a default rotation every
// frame, and task sequences that all run side by side, each playing its sets one after the other.
// It hears the player only, and does nothing to it by itself.

#include <functional>
#include <string>
#include <vector>

#include "game/actors/ReactorActor.h"
#include "game/obstacles/ObstacleTasks.h"

namespace kl {

enum class ObstacleRotateMode : int32_t { RotateAround = 0, Rotate = 1, NoRotation = 3 };

/// Tasks that run side by side; the set ends when the last of them has.
struct ObstacleTaskSet {
    std::string setName;
    std::vector<ObstacleTaskPtr> parallelMoves;

    const std::vector<ObstacleTaskPtr>& Moves() const { return parallelMoves; }

    static void Describe(FieldBuilder<ObstacleTaskSet>& b);
};

struct PlatformObstacleSequence {
    std::string sequenceName;
    bool active = true;
    std::vector<ObstacleTaskSet> serialMoveSet;
    bool loop = true;

    bool Active() const { return active; }
    const std::vector<ObstacleTaskSet>& MoveSet() const { return serialMoveSet; }
    bool IsLooped() const { return loop; }
    /// Non-null tasks over all sets.
    size_t TaskCount() const;

    static void Describe(FieldBuilder<PlatformObstacleSequence>& b);
};

class Obstacle : public ReactorActor {
public:
    std::vector<Ref<Transform>> defaultRotationTransforms;
    bool rotateLocal = false;
    ObstacleRotateMode defaultRotationMode = ObstacleRotateMode::Rotate;
    Vector3 rotateSpeed{0, 0, 0};  // Euler degrees per second
    Ref<Transform> centerForRotateAround;
    float rotateAroundAngle = 360;  // degrees per second
    Vector3 centerOffsetForAround{0, 0, 0};
    Vector3 rotateAroundAxis{0, 0, 0};
    std::vector<PlatformObstacleSequence> parallelSequencesForObstacle;
    bool hasTransformCenter = false;  // computed at start
    Vector3 centerVec{0, 0, 0};       // computed at start

    /// Raised with the sequence's index when an unlooped sequence has played its last set. A
    /// sequence cut short (the obstacle disabled or destroyed) reports nothing.
    OnDoAnything<int> OnSequenceEnd;

    /// Starts a set's routines side by side on this obstacle, each counted when it ends, and calls
    /// onComplete once all have: at once, within the call, for an empty list. Takes the routines
    /// out of the list.
    void RunPlatformTasks(std::vector<Routine>& routines, std::function<void()> onComplete);

    static void Describe(FieldBuilder<Obstacle>& b);

protected:
    void OnStart() override;
    Routine OnStartAsync() override;
    void UpdateActor(float dt) override;
    bool SetInteractionValidity(Actor* rival) override;
    void OnEnterVolume(Actor* rival) override;
    void OnExitVolume(Actor* rival) override;
    void OnStartHitEntity(Actor* rival) override;
    void OnStopHitEntity(Actor* rival) override;
    /// Hands an interaction to every task of every set, whether active or not.
    virtual void CallEventFunc(InteractionEventPhysics kind, Actor* rival);

private:
    Routine RunSequence(size_t index);
    Routine RunSet(std::vector<Routine>& routines, std::function<void()> onComplete);
    static Routine CountWhenDone(Routine task, size_t* finished);
    void TurnNode(Transform& node, float dt, const Vector3& center);
};

}  // namespace kl

KL_ENUM(kl::ObstacleRotateMode, {"RotateAround", kl::ObstacleRotateMode::RotateAround},
        {"Rotate", kl::ObstacleRotateMode::Rotate}, {"NoRotation", kl::ObstacleRotateMode::NoRotation});
