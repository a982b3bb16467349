#pragma once
// Fans: a node turned through a list of steps (each a tween to Euler angles, then a rest), and a
// single fan that spins at a steady speed.

#include <vector>

#include "game/obstacles/KartObstacle.h"
#include "platform/tween/Tween.h"

namespace kl {

struct FanRotation {
    Vector3 localRotation{0, 0, 0};  // Euler degrees
    bool shouldEndWait = true;
    float endWait = 0.8f;
    float withIn = 1;
    Tween tw;  // run-time

    /// One step: the tween by the shortest way, then the rest.
    Routine RotateIt(Ref<Transform> node);
    /// Starts the step's tween (the previous one killed first).
    void Set(Transform& node);
    void Kill();

    static void Describe(FieldBuilder<FanRotation>& b);
};

struct FanDesc {
    Ref<Transform> target;
    std::vector<FanRotation> rotations;
    RoutineHandle handle;  // run-time

    void StartThing(Behaviour& runner);

    static void Describe(FieldBuilder<FanDesc>& b);

private:
    Routine Loop();
};

class FanObstacle : public TaskedKartObstacle<FanDesc> {
public:
    static void Describe(FieldBuilder<FanObstacle>& b);
};

enum class SingleFanMode : int32_t { X = 0, Y = 1, Z = 2 };
/// The axes a single fan turns about: the world's (0) or the node's own (1).
enum class SingleFanSpace : int32_t { World = 0, Self = 1 };

class SingleFanEnemy : public KartObstacle {
public:
    bool startDelay = false;
    float startDelayAmount = 2;
    Ref<Transform> fan;
    float speed = 20;  // degrees per second
    bool overrideDefault = false;
    SingleFanMode overrideMode = SingleFanMode::X;
    SingleFanSpace overrideSpace = SingleFanSpace::Self;

    bool Spinning() const { return spinning_; }

    static void Describe(FieldBuilder<SingleFanEnemy>& b);

protected:
    Routine OnStartAsync() override;
    void UpdateActor(float dt) override;

private:
    bool spinning_ = false;
};

}  // namespace kl

KL_ENUM(kl::SingleFanMode, {"X", kl::SingleFanMode::X}, {"Y", kl::SingleFanMode::Y},
        {"Z", kl::SingleFanMode::Z});
KL_ENUM(kl::SingleFanSpace, {"World", kl::SingleFanSpace::World}, {"Self", kl::SingleFanSpace::Self});
