#pragma once
// The steps a scripted obstacle plays: each task turns, slides or scales one node, with optional
// waits before and after. Tasks are authored in content as {"kind": "RotateObstacle", ...}.

#include <functional>
#include <memory>
#include <span>
#include <typeinfo>

#include "platform/assets/Fields.h"
#include "platform/core/Transform.h"
#include "platform/routine/Routine.h"
#include "platform/tween/Tween.h"

namespace kl {

class Actor;
class Obstacle;

/// The largest magnitude an authored target may have: far beyond any level, and still exact
/// enough in float for the 0.01 steps the tasks move in.
inline constexpr float kMaxObstacleValue = 10000.0f;

/// Content rules shared by the obstacle records: durations and waits, and targets.
void CheckObstacleDuration(const float& seconds, ReadContext& ctx);
void CheckObstacleVector(const Vector3& v, ReadContext& ctx);
/// Speeds and rates: 0 or more (0 stands still).
void CheckObstacleRate(const float& rate, ReadContext& ctx);

struct DelayForObstacle {
    float amount = 0;  // seconds
    bool use = false;

    float Amount() const { return amount; }
    bool Use() const { return use; }

    static void Describe(FieldBuilder<DelayForObstacle>& b);
};

/// What an obstacle's sequences run. The obstacle is passed to every call; tasks keep no hold on it.
class IPlatformObstacleTask {
public:
    virtual ~IPlatformObstacleTask() = default;
    virtual bool Active() const = 0;
    virtual void SetActive(bool active) = 0;
    virtual Routine ManipulateObstacle(Obstacle& obstacle) = 0;
    virtual void InitTask(Obstacle& obstacle) = 0;
    virtual void OnHit(Actor* actor) = 0;
    virtual void OnStopHit(Actor* actor) = 0;
    virtual void OnEnterVolume(Actor* actor) = 0;
    virtual void OnExitVolume(Actor* actor) = 0;
};

class ObstacleTaskBase : public IPlatformObstacleTask {
public:
    bool isActive = true;
    DelayForObstacle startDelay, endDelay;

    bool IsActive() const { return isActive; }

    bool Active() const final { return isActive; }
    void SetActive(bool active) final { isActive = active; }
    /// The start delay, the task's own run, then the end delay.
    Routine ManipulateObstacle(Obstacle& obstacle) final;
    void InitTask(Obstacle& obstacle) final { OnInit(obstacle); }
    void OnHit(Actor* actor) final { OnHitActor(actor); }
    void OnStopHit(Actor* actor) final { OnStopHitActor(actor); }
    void OnEnterVolume(Actor* actor) final { OnEnterActorVolume(actor); }
    void OnExitVolume(Actor* actor) final { OnExitActorVolume(actor); }

    static void Describe(FieldBuilder<ObstacleTaskBase>& b);

protected:
    // The hooks, in slot order.
    virtual void OnInit(Obstacle& /*obstacle*/) {}
    /// Waits one frame; the task kinds replace it with their motion.
    virtual Routine OnRunObstacle(Obstacle& obstacle);
    virtual void OnEnterActorVolume(Actor* /*actor*/) {}
    virtual void OnExitActorVolume(Actor* /*actor*/) {}
    virtual void OnHitActor(Actor* /*actor*/) {}
    virtual void OnStopHitActor(Actor* /*actor*/) {}

    /// `acting` when it is set (null once it is gone), otherwise the obstacle's own node.
    static Transform* ActingNode(const Ref<Transform>& acting, Obstacle& obstacle);
};

class RotateObstacle final : public ObstacleTaskBase {
public:
    bool local = true;
    Ref<Transform> actingTransform;
    Vector3 target{0, 0, 0};  // Euler degrees
    float withinTime = 1.2f;
    bool shouldUseTargetOverride = false;
    Vector3 targetOverrideAtLast{0, 0, 0};

    static void Describe(FieldBuilder<RotateObstacle>& b);

protected:
    Routine OnRunObstacle(Obstacle& obstacle) override;
};

class TranslateObstacle final : public ObstacleTaskBase {
public:
    bool local = false;
    Ref<Transform> actingTransform;
    Vector3 target{0, 0, 0};  // offset from the position captured at init
    float withinTime = 1.2f;
    Vector3 initValue{0, 0, 0};

    static void Describe(FieldBuilder<TranslateObstacle>& b);

protected:
    void OnInit(Obstacle& obstacle) override;
    Routine OnRunObstacle(Obstacle& obstacle) override;
};

class ScaleObstacle final : public ObstacleTaskBase {
public:
    Ref<Transform> actingTransform;
    Vector3 target{1, 1, 1};  // local scale
    float withinTime = 1.2f;

    static void Describe(FieldBuilder<ScaleObstacle>& b);

protected:
    Routine OnRunObstacle(Obstacle& obstacle) override;
};

/// A rotate-until-reached step that other obstacles chain into their own loops.
struct RotationTask {
    Vector3 localTarget{0, 0, 0};  // Euler degrees
    float rotSpeed = 0;            // interpolation rate per second
    float postWait = 0;            // seconds

    /// Starts the step as a routine on `runner`; `onComplete` follows the post wait.
    RoutineHandle StartTask(Transform* node, Behaviour& runner, std::function<void()> onComplete);
    /// One frame of the step: true once the node sits exactly on the target.
    static bool Step(Transform& node, const Quaternion& target, float rate, float dt);

    static void Describe(FieldBuilder<RotationTask>& b);

private:
    Routine Run(Ref<Transform> node, std::function<void()> onComplete);
};

/// True when two rotations are within 0.01 degrees of each other (or equal as rotations).
bool RotationReached(const Quaternion& a, const Quaternion& b);

/// A task kind that content can name.
struct ObstacleTaskKind {
    const char* name;
    const std::type_info* type;
    std::unique_ptr<IPlatformObstacleTask> (*read)(const Json& fields, ReadContext& ctx);
    Json (*write)(const IPlatformObstacleTask& task);
    std::unique_ptr<IPlatformObstacleTask> (*copy)(const IPlatformObstacleTask& task, CopyContext& ctx);
};
std::span<const ObstacleTaskKind> ObstacleTaskKinds();

using ObstacleTaskPtr = std::unique_ptr<IPlatformObstacleTask>;

/// A task in content: null, or an object naming its "kind" beside the kind's fields.
template <>
struct FieldTraits<ObstacleTaskPtr> {
    static std::string Name() { return "obstacle task"; }
    static void Read(const Json& j, ObstacleTaskPtr& v, ReadContext& ctx);
    static Json Write(const ObstacleTaskPtr& v);
    static void Copy(const ObstacleTaskPtr& from, ObstacleTaskPtr& to, CopyContext& ctx);
};

}  // namespace kl
