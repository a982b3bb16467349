/*
 * Drives a level's moving part on two tracks. UpdateActor applies the default rotation every
 * frame, while OnStartAsync starts one routine per sequence. RunSequence collects the routines of
 * a set's active tasks, hands them to RunPlatformTasks and waits for its callback before it goes
 * on to the next set. The tasks must have been through InitTask in OnStart before a sequence moves
 * anything, since a task may record its start values there. Volume and hit callbacks reach the
 * tasks through CallEventFunc.
 */
#include "game/obstacles/Obstacle.h"

#include <cmath>

#include "platform/assets/TypeRegistry.h"

namespace kl {

void ObstacleTaskSet::Describe(FieldBuilder<ObstacleTaskSet>& b) {
    b.Field("setName", &ObstacleTaskSet::setName).Field("parallelMoves", &ObstacleTaskSet::parallelMoves);
}

void PlatformObstacleSequence::Describe(FieldBuilder<PlatformObstacleSequence>& b) {
    b.Field("sequenceName", &PlatformObstacleSequence::sequenceName)
        .Field("active", &PlatformObstacleSequence::active)
        .Field("serialMoveSet", &PlatformObstacleSequence::serialMoveSet)
        .Field("loop", &PlatformObstacleSequence::loop);
}

// Inactive tasks count as well, since Active() is asked anew on every pass; empty slots do not.
size_t PlatformObstacleSequence::TaskCount() const {
    size_t n = 0;
    for (const auto& set : serialMoveSet)
        for (const auto& task : set.parallelMoves) n += task ? 1 : 0;
    return n;
}

namespace {
void CheckSequences(const std::vector<PlatformObstacleSequence>& sequences, ReadContext& ctx) {
    for (size_t i = 0; i < sequences.size(); ++i) {
        // Every task waits a frame at least; a loop of nothing would only spin.
        if (!sequences[i].loop || sequences[i].TaskCount() > 0) continue;
        // Both guards add to the path the error is reported under, the index and then the field,
        // so they must stay in scope until Error has run.
        auto at = ctx.Push(i);
        auto sets = ctx.Push("serialMoveSet");
        ctx.Error("a looped sequence needs at least one task in its sets");
    }
}
}  // namespace

void Obstacle::Describe(FieldBuilder<Obstacle>& b) {
    b.Include<ReactorActor>()
        .Field("defaultRotationTransforms", &Obstacle::defaultRotationTransforms)
        .Field("rotateLocal", &Obstacle::rotateLocal)
        .Field("defaultRotationMode", &Obstacle::defaultRotationMode)
        .Field("rotateSpeed", &Obstacle::rotateSpeed, &CheckObstacleVector)
        .Field("centerForRotateAround", &Obstacle::centerForRotateAround)
        .Field("rotateAroundAngle", &Obstacle::rotateAroundAngle,
               [](const float& v, ReadContext& ctx) {
                   // NaN fails every comparison, so the range test alone would let it through.
                   if (!std::isfinite(v) || std::abs(v) > kMaxObstacleValue)
                       ctx.Error("the angular speed is beyond reach (-10000 to 10000 degrees a second)");
               })
        .Field("centerOffsetForAround", &Obstacle::centerOffsetForAround, &CheckObstacleVector)
        .Field("rotateAroundAxis", &Obstacle::rotateAroundAxis, &CheckObstacleVector)
        .Field("parallelSequencesForObstacle", &Obstacle::parallelSequencesForObstacle, &CheckSequences);
}

KL_REGISTER_TYPE(Obstacle, "Obstacle") {
    Obstacle::Describe(b);
}

void Obstacle::OnStart() {
    ReactorActor::OnStart();
    hasTransformCenter = static_cast<bool>(centerForRotateAround);
    // The centre is the obstacle's world position at start plus the offset, taken once, so it
    // stays put while the obstacle itself circles it.
    centerVec = GetTransform()->Position() + centerOffsetForAround;
    // Inactive tasks are prepared too, so one that is switched on later has its start values.
    for (auto& sequence : parallelSequencesForObstacle)
        for (auto& set : sequence.serialMoveSet)
            for (auto& task : set.parallelMoves)
                if (task) task->InitTask(*this);
}

Routine Obstacle::OnStartAsync() {
    co_await ReactorActor::OnStartAsync();
    for (size_t i = 0; i < parallelSequencesForObstacle.size(); ++i) StartRoutine(RunSequence(i));
}

// Turns by rate times time: a rotateSpeed of (0, 90, 0) over 0.1 seconds gives 9 degrees about y.
// RotateAround goes by its own axis and angle and ignores rotateLocal.
void Obstacle::TurnNode(Transform& node, float dt, const Vector3& center) {
    if (defaultRotationMode == ObstacleRotateMode::RotateAround)
        node.RotateAround(center, rotateAroundAxis, rotateAroundAngle * dt);
    else
        node.Rotate(rotateSpeed * dt, rotateLocal ? Space::Self : Space::World);
}

void Obstacle::UpdateActor(float dt) {
    if (defaultRotationMode == ObstacleRotateMode::NoRotation) return;
    Vector3 center = centerVec;
    if (defaultRotationMode == ObstacleRotateMode::RotateAround) {
        // No axis gives no circle (and a zero axis cannot be normalised).
        if (Vec3::SqrMagnitude(rotateAroundAxis) == 0) return;
        // A live centre node is followed each frame, without the offset. If it was there at start
        // but is now gone, centerVec serves instead.
        if (hasTransformCenter)
            if (const Transform* c = centerForRotateAround.Get()) center = c->Position();
    }
    // Only an empty list means the obstacle itself: a list whose nodes are all gone turns nothing.
    if (defaultRotationTransforms.empty()) {
        TurnNode(*GetTransform(), dt, center);
        return;
    }
    for (const auto& node : defaultRotationTransforms)
        if (Transform* t = node.Get()) TurnNode(*t, dt, center);
}

bool Obstacle::SetInteractionValidity(Actor* rival) {
    return rival && rival->IsPlayer();
}

void Obstacle::OnEnterVolume(Actor* rival) {
    ReactorActor::OnEnterVolume(rival);
    CallEventFunc(InteractionEventPhysics::EnterVolume, rival);
}
void Obstacle::OnExitVolume(Actor* rival) {
    ReactorActor::OnExitVolume(rival);
    CallEventFunc(InteractionEventPhysics::ExitVolume, rival);
}
void Obstacle::OnStartHitEntity(Actor* rival) {
    ReactorActor::OnStartHitEntity(rival);
    CallEventFunc(InteractionEventPhysics::HitEvent, rival);
}
void Obstacle::OnStopHitEntity(Actor* rival) {
    ReactorActor::OnStopHitEntity(rival);
    CallEventFunc(InteractionEventPhysics::StopHitEvent, rival);
}

void Obstacle::CallEventFunc(InteractionEventPhysics kind, Actor* rival) {
    for (auto& sequence : parallelSequencesForObstacle)
        for (auto& set : sequence.serialMoveSet)
            for (auto& task : set.parallelMoves) {
                if (!task) continue;
                switch (kind) {
                    case InteractionEventPhysics::EnterVolume:
                        task->OnEnterVolume(rival);
                        break;
                    case InteractionEventPhysics::ExitVolume:
                        task->OnExitVolume(rival);
                        break;
                    case InteractionEventPhysics::HitEvent:
                        task->OnHit(rival);
                        break;
                    case InteractionEventPhysics::StopHitEvent:
                        task->OnStopHit(rival);
                        break;
                }
            }
}

void Obstacle::RunPlatformTasks(std::vector<Routine>& routines, std::function<void()> onComplete) {
    StartRoutine(RunSet(routines, std::move(onComplete)));
}

// The list is only read before the first wait, while the caller is still in RunPlatformTasks.
Routine Obstacle::RunSet(std::vector<Routine>& routines, std::function<void()> onComplete) {
    // The wrappers hold the address of this counter, which lives in this routine's frame, so the
    // routine must not end before they do.
    size_t finished = 0;
    const size_t count = routines.size();
    for (auto& routine : routines) StartRoutine(CountWhenDone(std::move(routine), &finished));
    // The routines have been moved out, and the emptied list goes back to the caller, who can fill
    // it for the next set.
    routines.clear();
    // The wrappers live on this obstacle as this runner does, so they end together.
    while (finished < count) co_await NextFrame();
    if (onComplete) onComplete();
}

Routine Obstacle::CountWhenDone(Routine task, size_t* finished) {
    co_await std::move(task);
    ++*finished;
}

Routine Obstacle::RunSequence(size_t index) {
    // The reference is held across all the waits below, so the list of sequences must not be
    // resized while this runs.
    PlatformObstacleSequence& sequence = parallelSequencesForObstacle[index];
    // Leaves without raising OnSequenceEnd, even when the sequence is not looped.
    if (sequence.serialMoveSet.empty()) co_return;
    std::vector<Routine> routines;  // reused by every set of every pass
    while (true) {
        // Tells whether this pass has given up a frame, either while inactive or while waiting for
        // a set.
        bool waited = false;
        while (!sequence.active) {
            co_await NextFrame();
            waited = true;
        }
        for (size_t h = 0; h < sequence.serialMoveSet.size(); ++h) {
            ObstacleTaskSet& set = sequence.serialMoveSet[h];
            if (set.parallelMoves.empty()) continue;
            // Activity is read when the set starts: a task switched off midway still plays out,
            // and while the sequence is switched off the sets that follow start nothing.
            for (auto& task : set.parallelMoves)
                if (task && task->Active() && sequence.active)
                    routines.push_back(task->ManipulateObstacle(*this));
            bool done = false;
            // If no routine was collected, the callback comes within this call, so `done` is
            // already true and the wait below is skipped.
            RunPlatformTasks(routines, [&done] { done = true; });
            while (!done) {
                co_await NextFrame();
                waited = true;
            }
        }
        if (!sequence.loop) {
            OnSequenceEnd.Invoke(static_cast<int>(index));
            co_return;
        }
        // A pass that started nothing would come round again in this same frame, for ever.
        if (!waited) co_await NextFrame();
    }
}

}  // namespace kl
