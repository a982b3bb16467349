/*
 * Rolls balls back and forth along waypoints and lets a separate look follow a ball. BallRoll
 * hands its list of followers to StartRecords with the optional delay. BallFollower's StartThing
 * gathers the waypoints and starts two routines on the runner: MoveIt moves the ball, KeepRotating
 * spins it. The two share isInMotion and id_raising, so the spin stops during waits and turns
 * round with the travel. BallRollObstacleMovement copies its target's position each frame and
 * holds back its trails at first.
 */
#include "game/obstacles/BallRoll.h"

#include "game/obstacles/EnemyRules.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/render/TrailRenderer.h"

namespace kl {

namespace {
constexpr float kRollArrived = 0.02f;

// Reports an unset root as well as one with fewer than two children, since a turn at either end
// needs a neighbour to go to.
void CheckWaypointRoot(const Ref<Transform>& root, ReadContext& ctx) {
    if (!root || root->ChildCount() < 2)
        ctx.Error(
            "a rolling ball needs two or more waypoints (children of its waypoint root) to roll between");
}
}  // namespace

void BallFollower::Describe(FieldBuilder<BallFollower>& b) {
    b.Field("ball", &BallFollower::ball)
        .Field("waypointRoot", &BallFollower::waypointRoot, &CheckWaypointRoot)
        .Field("moveSpeed", &BallFollower::moveSpeed, &CheckObstacleRate)
        .Field("rotateSpeed", &BallFollower::rotateSpeed, &CheckEnemySpin)
        .Field("terminalWait", &BallFollower::terminalWait, &CheckObstacleDuration)
        .Field("reverse", &BallFollower::reverse);
}

void BallRoll::Describe(FieldBuilder<BallRoll>& b) {
    b.Include<KartObstacle>()
        .Field("startDelay", &BallRoll::startDelay)
        .Field("startDelayAmount", &BallRoll::startDelayAmount, &CheckObstacleDuration)
        .Field("followList", &BallRoll::followList);
}

KL_REGISTER_TYPE(BallRoll, "BallRoll") {
    BallRoll::Describe(b);
}

KL_REGISTER_TYPE(BallRollObstacleMovement, "BallRollObstacleMovement") {
    b.Field("target", &BallRollObstacleMovement::target)
        .Field("activationDelay", &BallRollObstacleMovement::activationDelay, &CheckObstacleDuration)
        .Field("trails", &BallRollObstacleMovement::trails);
}

void BallRoll::OnStart() {
    KartObstacle::OnStart();
    StartRoutine(StartRecords(startDelay, startDelayAmount, followList));
}

void BallFollower::StartThing(Behaviour& runner) {
    Transform* root = waypointRoot.Get();
    if (!ball || !root) return;
    // Routines from an earlier call are stopped first, or two pairs would move and spin the ball
    // at once.
    if (runner.IsRoutineRunning(handle)) runner.StopRoutine(handle);
    if (runner.IsRoutineRunning(handle2)) runner.StopRoutine(handle2);
    // The list is rebuilt from the root's children in their order, and that order is the route.
    waypoints.clear();
    for (int i = 0; i < root->ChildCount(); ++i)
        if (Transform* child = root->GetChild(i)) waypoints.emplace_back(child);
    // MoveIt relies on this: with two or more waypoints, the index after a turn stays within the
    // list.
    if (waypoints.size() < 2) {
        Log::Warning(
            "Rolling ball '{}' has {} waypoint(s) under '{}': it needs two or more, and stays where it is",
            ball->GetGameObject()->name, waypoints.size(), root->GetGameObject()->name);
        return;
    }
    handle = runner.StartRoutine(MoveIt());
    handle2 = runner.StartRoutine(KeepRotating());
}

// Heads for the nearest waypoint first, then steps through the list one index at a time and turns
// at both ends.
Routine BallFollower::MoveIt() {
    const int last = static_cast<int>(waypoints.size()) - 1;
    int current = 0;
    if (const Transform* b = ball.Get()) {
        float nearest = 0;
        for (int i = 0; i <= last; ++i) {
            const Transform* w = waypoints[static_cast<size_t>(i)].Get();
            if (!w) continue;
            const float d = Vec3::Distance(b->Position(), w->Position());
            // A strict comparison, so of two equally near waypoints the earlier one is kept.
            if (i == 0 || d < nearest) {
                nearest = d;
                current = i;
            }
        }
    }
    // Set here as well as after the waits, because a restart may have stopped the earlier routine
    // in the middle of one.
    isInMotion = true;
    // With reverse set the ball starts towards higher indices, otherwise towards lower ones. A
    // ball that begins at waypoint 0 with reverse off therefore turns there and waits before it
    // sets out for waypoint 1.
    id_raising = reverse;
    while (true) {
        // Looked up again each frame, since the ball or the waypoint may have gone while the
        // routine was waiting.
        Transform* b = ball.Get();
        const Transform* w = waypoints[static_cast<size_t>(current)].Get();
        if (b && w) {
            const Vector3 goal = w->Position();
            b->SetPosition(Vec3::MoveTowards(b->Position(), goal, moveSpeed * Time::DeltaTime()));
            if (Vec3::Distance(b->Position(), goal) < kRollArrived) {
                int next = id_raising ? current + 1 : current - 1;
                // With 4 waypoints, last is 3: arriving at 3 while rising gives next 4, so the
                // direction flips and next becomes 2. At the other end, arriving at 0 gives -1 and
                // next becomes 1. The end is not visited twice.
                if (id_raising && next > last) {
                    id_raising = false;
                    next = current - 1;
                    // Cleared for the length of the wait so that KeepRotating leaves the ball
                    // still.
                    isInMotion = false;
                    co_await WaitSeconds(terminalWait);
                    isInMotion = true;
                } else if (!id_raising && next < 0) {
                    id_raising = true;
                    next = current + 1;
                    isInMotion = false;
                    co_await WaitSeconds(terminalWait);
                    isInMotion = true;
                }
                current = next;
            }
        }
        co_await NextFrame();
    }
}

Routine BallFollower::KeepRotating() {
    while (true) {
        // The sign follows id_raising, so the spin reverses with the travel. At rotateSpeed 90 and
        // a frame of 0.02 seconds the step is 1.8, positive while rising and negative while
        // falling.
        if (Transform* b = ball.Get(); b && isInMotion)
            b->Rotate(Vec3::forward, (id_raising ? 1.0f : -1.0f) * rotateSpeed * Time::DeltaTime(),
                      Space::Self);
        co_await NextFrame();
    }
}

void BallRollObstacleMovement::Awake() {
    tr = GetTransform();
}

void BallRollObstacleMovement::Start() {
    StartRoutine(ShowTrails());
}

Routine BallRollObstacleMovement::ShowTrails() {
    // Hidden while the look jumps onto its ball, so no streak is drawn from where it was placed.
    for (auto& trail : trails)
        if (TrailRenderer* t = trail.Get()) {
            // Clear drops points already recorded, which switching the trail off need not do.
            t->Clear();
            t->SetEnabled(false);
        }
    co_await WaitSeconds(activationDelay);
    for (auto& trail : trails)
        if (TrailRenderer* t = trail.Get()) t->SetEnabled(true);
}

// Takes over the position but not the rotation, so the look does not spin with the ball. When the
// target is gone it stays where it last was.
void BallRollObstacleMovement::Update() {
    if (const Transform* t = target.Get())
        if (Transform* self = tr.Get()) self->SetPosition(t->Position());
}

}  // namespace kl
