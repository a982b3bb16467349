/*
 * Checks obstacle values, runs the tasks an obstacle plays, and lets content create those tasks by
 * name. A task goes through ManipulateObstacle, which puts the optional delays around the kind's
 * own OnRunObstacle; there the kind tweens its node and waits for the tween to end. RotationTask
 * stands apart and steps a node towards a rotation frame by frame. For content, one table ties
 * each kind's name to its C++ type and its read, write and copy functions, and the FieldTraits
 * functions at the end look tasks up in it by name or by type.
 */
#include "game/obstacles/ObstacleTasks.h"

#include <fmt/format.h>

#include <cmath>

#include "game/obstacles/Obstacle.h"
#include "platform/core/Engine.h"

namespace kl {

void CheckObstacleDuration(const float& seconds, ReadContext& ctx) {
    if (!std::isfinite(seconds) || seconds < 0)
        ctx.Error(fmt::format("a time of {} seconds cannot pass: give 0 or more", seconds));
}

void CheckObstacleVector(const Vector3& v, ReadContext& ctx) {
    // Each axis is judged alone, so a vector with two bad axes reports two errors, each under its
    // own index.
    for (int axis = 0; axis < 3; ++axis) {
        if (std::isfinite(v[axis]) && std::abs(v[axis]) <= kMaxObstacleValue) continue;
        auto at = ctx.Push(static_cast<size_t>(axis));
        ctx.Error(fmt::format("{} is beyond the reach of an obstacle (-{} to {})", v[axis], kMaxObstacleValue,
                              kMaxObstacleValue));
    }
}

void CheckObstacleRate(const float& rate, ReadContext& ctx) {
    if (!std::isfinite(rate) || rate < 0)
        ctx.Error(fmt::format("a rate of {} goes backwards: give 0 or more", rate));
}

// Expects unit quaternions. Their dot product is the cosine of half the angle between them, so 1 -
// 1e-6 corresponds to about 0.16 degrees, and the first test passes well before the 0.01 degrees
// of the second.
bool RotationReached(const Quaternion& a, const Quaternion& b) {
    // Equal as rotations (q and -q are one rotation) within float rounding, or within 0.01 degrees.
    return std::abs(Quat::Dot(a, b)) > 1.0f - 1e-6f || Quat::Angle(a, b) < 0.01f;
}

void DelayForObstacle::Describe(FieldBuilder<DelayForObstacle>& b) {
    b.Field("amount", &DelayForObstacle::amount, &CheckObstacleDuration).Field("use", &DelayForObstacle::use);
}

void ObstacleTaskBase::Describe(FieldBuilder<ObstacleTaskBase>& b) {
    b.Field("isActive", &ObstacleTaskBase::isActive)
        .Field("startDelay", &ObstacleTaskBase::startDelay)
        .Field("endDelay", &ObstacleTaskBase::endDelay);
}

void RotateObstacle::Describe(FieldBuilder<RotateObstacle>& b) {
    b.Include<ObstacleTaskBase>()
        .Field("local", &RotateObstacle::local)
        .Field("actingTransform", &RotateObstacle::actingTransform)
        .Field("target", &RotateObstacle::target, &CheckObstacleVector)
        .Field("withinTime", &RotateObstacle::withinTime, &CheckObstacleDuration)
        .Field("shouldUseTargetOverride", &RotateObstacle::shouldUseTargetOverride)
        .Field("targetOverrideAtLast", &RotateObstacle::targetOverrideAtLast, &CheckObstacleVector);
}

void TranslateObstacle::Describe(FieldBuilder<TranslateObstacle>& b) {
    b.Include<ObstacleTaskBase>()
        .Field("local", &TranslateObstacle::local)
        .Field("actingTransform", &TranslateObstacle::actingTransform)
        .Field("target", &TranslateObstacle::target, &CheckObstacleVector)
        .Field("withinTime", &TranslateObstacle::withinTime, &CheckObstacleDuration);
}

void ScaleObstacle::Describe(FieldBuilder<ScaleObstacle>& b) {
    b.Include<ObstacleTaskBase>()
        .Field("actingTransform", &ScaleObstacle::actingTransform)
        .Field("target", &ScaleObstacle::target, &CheckObstacleVector)
        .Field("withinTime", &ScaleObstacle::withinTime, &CheckObstacleDuration);
}

void RotationTask::Describe(FieldBuilder<RotationTask>& b) {
    b.Field("localTarget", &RotationTask::localTarget, &CheckObstacleVector)
        .Field("rotSpeed", &RotationTask::rotSpeed, &CheckObstacleRate)
        .Field("postWait", &RotationTask::postWait, &CheckObstacleDuration);
}

// ---- running ---------------------------------------------------------------------------------------

Transform* ObstacleTaskBase::ActingNode(const Ref<Transform>& acting, Obstacle& obstacle) {
    // A node that was named and is gone moves nothing (not the obstacle in its place).
    if (!acting.Handle().IsNull()) return acting.Get();
    return obstacle.GetTransform();
}

// The delays are part of the task's length, so its set waits for them too: a start delay of 1, a
// tween of 2 and an end delay of 0.5 seconds take about 3.5 seconds.
Routine ObstacleTaskBase::ManipulateObstacle(Obstacle& obstacle) {
    if (startDelay.use) co_await WaitSeconds(startDelay.amount);
    co_await OnRunObstacle(obstacle);
    if (endDelay.use) co_await WaitSeconds(endDelay.amount);
}

// The kinds below repeat this wait in their overrides, so a task lasts at least a frame even when
// its node is gone.
Routine ObstacleTaskBase::OnRunObstacle(Obstacle&) {
    co_await NextFrame();
}

Routine RotateObstacle::OnRunObstacle(Obstacle& obstacle) {
    co_await NextFrame();  // the base step
    // Kept as a Ref because it is tested again after the tween, when the node may be gone.
    const Ref<Transform> node = ActingNode(actingTransform, obstacle);
    if (!node) co_return;
    const Tween tween = local ? Tweens::LocalRotate(node.Get(), target, withinTime)
                              : Tweens::Rotate(node.Get(), target, withinTime);
    tween.SetEase(Ease::Linear);
    while (tween.IsActive()) co_await NextFrame();
    // The override puts the node at a set pose once the tween is over: turn to 90 degrees, reset
    // to 0, and a looped task makes the same turn on every pass.
    if (!shouldUseTargetOverride || !node) co_return;
    if (local)
        node->SetLocalEulerAngles(targetOverrideAtLast);
    else
        node->SetEulerAngles(targetOverrideAtLast);
}

void TranslateObstacle::OnInit(Obstacle& obstacle) {
    if (const Transform* node = ActingNode(actingTransform, obstacle))
        initValue = local ? node->LocalPosition() : node->Position();
}

Routine TranslateObstacle::OnRunObstacle(Obstacle& obstacle) {
    co_await NextFrame();
    Transform* node = ActingNode(actingTransform, obstacle);
    if (!node) co_return;
    // Measured from the position recorded in OnInit, not from where the node is now: a start of
    // (2, 0, 0) and a target of (0, 3, 0) give (2, 3, 0) on every run. A target of zero leads back
    // to the start.
    const Vector3 to = initValue + target;
    const Tween tween = local ? Tweens::LocalMove(node, to, withinTime) : Tweens::Move(node, to, withinTime);
    while (tween.IsActive()) co_await NextFrame();
}

Routine ScaleObstacle::OnRunObstacle(Obstacle& obstacle) {
    co_await NextFrame();
    Transform* node = ActingNode(actingTransform, obstacle);
    if (!node) co_return;
    // The target goes in as it is; no start value is added, unlike in TranslateObstacle.
    const Tween tween = Tweens::Scale(node, target, withinTime);
    while (tween.IsActive()) co_await NextFrame();
}

// Covers a share of the angle still left: a rate of 5 over 0.02 seconds is a tenth, so 90 degrees
// become 81, then 72.9. Such shrinking steps would not land exactly, hence the test for near
// enough and the final snap to the target.
bool RotationTask::Step(Transform& node, const Quaternion& target, float rate, float dt) {
    node.SetLocalRotation(Quat::Slerp(node.LocalRotation(), target, rate * dt));
    if (!RotationReached(node.LocalRotation(), target)) return false;
    node.SetLocalRotation(target);
    return true;
}

// Run reads this task's fields as it goes, so the task must outlive the routine.
RoutineHandle RotationTask::StartTask(Transform* node, Behaviour& runner, std::function<void()> onComplete) {
    return runner.StartRoutine(Run(node, std::move(onComplete)));
}

Routine RotationTask::Run(Ref<Transform> node, std::function<void()> onComplete) {
    const Quaternion q = Quat::Euler(localTarget);
    while (true) {
        Transform* t = node.Get();
        if (!t) co_return;  // the node is gone: nothing reaches the target
        // A rate of 0 leaves the node where it is, so unless it already stands at the target the
        // loop goes on and onComplete is not called.
        if (Step(*t, q, rotSpeed, Time::DeltaTime())) break;
        co_await NextFrame();
    }
    co_await WaitSeconds(postWait);
    if (onComplete) onComplete();
}

// ---- the kinds content can name --------------------------------------------------------------------

namespace {

// Builds a table entry whose functions hide T behind the task interface. The static_casts are
// unchecked, so write and copy may be given only a task that really is a T; KindOfTask picks the
// entry by exact type for that reason.
template <typename T>
ObstacleTaskKind KindFor(const char* name) {
    return {
        name,
        &typeid(T),
        [](const Json& fields, ReadContext& ctx) -> ObstacleTaskPtr {
            auto task = std::make_unique<T>();
            ReadFields(FieldTraits<T>::Description().fields, task.get(), fields, ctx, FieldTraits<T>::Name());
            return task;
        },
        [](const IPlatformObstacleTask& task) {
            return WriteFields(FieldTraits<T>::Description().fields, &static_cast<const T&>(task));
        },
        [](const IPlatformObstacleTask& task, CopyContext& ctx) -> ObstacleTaskPtr {
            // The copy gets the described fields. TranslateObstacle's initValue is not among them;
            // OnInit fills it.
            auto copy = std::make_unique<T>();
            CopyFields(FieldTraits<T>::Description().fields, &static_cast<const T&>(task), copy.get(), ctx);
            return copy;
        },
    };
}

const ObstacleTaskKind* KindNamed(std::string_view name) {
    for (const auto& k : ObstacleTaskKinds())
        if (name == k.name) return &k;
    return nullptr;
}

// typeid gives the object's dynamic type and the match is exact, so a class derived from a listed
// kind is not found.
const ObstacleTaskKind* KindOfTask(const IPlatformObstacleTask& task) {
    for (const auto& k : ObstacleTaskKinds())
        if (*k.type == typeid(task)) return &k;
    return nullptr;
}

std::string KindNames() {
    std::string names;
    for (const auto& k : ObstacleTaskKinds()) names += (names.empty() ? "" : ", ") + std::string(k.name);
    return names;
}

}  // namespace

std::span<const ObstacleTaskKind> ObstacleTaskKinds() {
    // Built on the first call and kept, so the span and pointers to its entries stay valid. A new
    // kind needs a line here before content can read, write or copy it.
    static const ObstacleTaskKind kinds[] = {
        KindFor<RotateObstacle>("RotateObstacle"),
        KindFor<TranslateObstacle>("TranslateObstacle"),
        KindFor<ScaleObstacle>("ScaleObstacle"),
    };
    return kinds;
}

// A JSON null empties the slot, while the error returns here leave `v` as it was.
void FieldTraits<ObstacleTaskPtr>::Read(const Json& j, ObstacleTaskPtr& v, ReadContext& ctx) {
    if (j.is_null()) {
        v.reset();
        return;
    }
    if (!j.is_object()) {
        ctx.Error("expected a task ({\"kind\": ..., fields}) or null, got " + KindOf(j));
        return;
    }
    const auto kind = j.find("kind");
    if (kind == j.end() || !kind->is_string()) {
        ctx.Error("a task names its \"kind\": one of " + KindNames());
        return;
    }
    const ObstacleTaskKind* k = KindNamed(kind->get_ref<const std::string&>());
    if (!k) {
        auto at = ctx.Push("kind");
        ctx.Error("'" + kind->get<std::string>() + "' is not a task kind: one of " + KindNames());
        return;
    }
    // The input is const, so "kind" is taken out of a copy; it selects the type and is not one of
    // the task's own fields.
    Json fields = j;
    fields.erase("kind");
    v = k->read(fields, ctx);
}

Json FieldTraits<ObstacleTaskPtr>::Write(const ObstacleTaskPtr& v) {
    if (!v) return nullptr;
    const ObstacleTaskKind* k = KindOfTask(*v);
    if (!k) return nullptr;
    Json j = k->write(*v);
    j["kind"] = k->name;
    return j;
}

void FieldTraits<ObstacleTaskPtr>::Copy(const ObstacleTaskPtr& from, ObstacleTaskPtr& to, CopyContext& ctx) {
    // Emptied first, so a kind that cannot be copied leaves no old task behind. `from` and `to`
    // must be different slots, or the source would be lost here.
    to.reset();
    if (!from) return;
    if (const ObstacleTaskKind* k = KindOfTask(*from))
        to = k->copy(*from, ctx);
    else
        Log::Warning("Instantiate: a task of a kind content cannot name ({}) is not copied",
                     TypeNameOf(typeid(*from)));
}

}  // namespace kl
