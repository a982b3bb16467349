/*
 * Moves balls at constant speed from waypoint to waypoint, each record in an endless routine of
 * its own: one kind shuttles between two ends, the other goes round the children of a root. In
 * both, StartThing stops the record's earlier routine, places the ball and sets the waypoint to
 * head for. The routine then steps towards it, snaps onto it when close, picks the next one and
 * rests where asked. The obstacle classes add only their record type and field description to the
 * shared base.
 */
#include "game/obstacles/BowlingObstacle.h"

#include "game/obstacles/ObstacleTasks.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {
namespace {
// World units; the snap that follows takes up what is left, so the error does not build up from
// lap to lap.
constexpr float kArrived = 0.02f;
}

void BowlingDesc::Describe(FieldBuilder<BowlingDesc>& b) {
    b.Field("target", &BowlingDesc::target)
        .Field("position1", &BowlingDesc::position1)
        .Field("position2", &BowlingDesc::position2)
        .Field("moveSpeed1", &BowlingDesc::moveSpeed1, &CheckObstacleRate)
        .Field("moveSpeed2", &BowlingDesc::moveSpeed2, &CheckObstacleRate)
        .Field("shouldWait1", &BowlingDesc::shouldWait1)
        .Field("endWait1", &BowlingDesc::endWait1, &CheckObstacleDuration)
        .Field("shouldWait2", &BowlingDesc::shouldWait2)
        .Field("endWait2", &BowlingDesc::endWait2, &CheckObstacleDuration);
}

void BowlingRotatingDesc::Describe(FieldBuilder<BowlingRotatingDesc>& b) {
    b.Field("target", &BowlingRotatingDesc::target)
        .Field("wayPointRoot", &BowlingRotatingDesc::wayPointRoot)
        .Field("moveSpeed", &BowlingRotatingDesc::moveSpeed, &CheckObstacleRate)
        .Field("shouldWaitAtFullCycle", &BowlingRotatingDesc::shouldWaitAtFullCycle)
        .Field("shouldWaitAtHalfCycle", &BowlingRotatingDesc::shouldWaitAtHalfCycle)
        .Field("fullCycleWaitTime", &BowlingRotatingDesc::fullCycleWaitTime, &CheckObstacleDuration)
        .Field("halfCycleWaitTime", &BowlingRotatingDesc::halfCycleWaitTime, &CheckObstacleDuration)
        .Field("initIndex", &BowlingRotatingDesc::initIndex,
               [](const int& i, ReadContext& ctx) {
                   // Only the lower bound can be judged here: the number of waypoints is known
                   // when StartThing collects them, and it refuses an index past the end.
                   if (i < 0) ctx.Error("a waypoint index counts from 0");
               })
        .Field("reverse", &BowlingRotatingDesc::reverse);
}

void BowlingObstacle::Describe(FieldBuilder<BowlingObstacle>& b) {
    b.Include<TaskedKartObstacle<BowlingDesc>>();
}

KL_REGISTER_TYPE(BowlingObstacle, "BowlingObstacle") {
    BowlingObstacle::Describe(b);
}

void BowlingRotatingObstacle::Describe(FieldBuilder<BowlingRotatingObstacle>& b) {
    b.Include<TaskedKartObstacle<BowlingRotatingDesc>>();
}

KL_REGISTER_TYPE(BowlingRotatingObstacle, "BowlingRotatingObstacle") {
    BowlingRotatingObstacle::Describe(b);
}

void BowlingDesc::StartThing(Behaviour& runner) {
    // Two routines on one record would both move the ball.
    if (runner.IsRoutineRunning(handle)) runner.StopRoutine(handle);
    currentPosition = position1;
    if (Transform* t = target.Get())
        if (const Transform* p2 = position2.Get()) t->SetPosition(p2->Position());
    handle = runner.StartRoutine(StartObstacle());
}

Routine BowlingDesc::StartObstacle() {
    while (true) {
        Transform* t = target.Get();
        const Transform* heading = currentPosition.Get();
        // With the ball or the heading gone, the routine idles from frame to frame instead of
        // ending.
        if (t && heading) {
            const bool toFirst = heading == position1.Get();
            // Speed and rest belong to the end being approached: moveSpeed1 and endWait1 go with
            // position1.
            const float speed = toFirst ? moveSpeed1 : moveSpeed2;
            const Vector3 goal = heading->Position();
            t->SetPosition(Vec3::MoveTowards(t->Position(), goal, speed * Time::DeltaTime()));
            if (Vec3::Distance(t->Position(), goal) < kArrived) {
                t->SetPosition(goal);
                const bool wait = toFirst ? shouldWait1 : shouldWait2;
                const float seconds = toFirst ? endWait1 : endWait2;
                const Transform* p1 = position1.Get();
                const Transform* p2 = position2.Get();
                // The goal is one of the two ends, so one distance is 0 and the nearer end is the
                // one just reached. If both ends share a place the comparison ties, and position1
                // is chosen.
                const bool nearFirst =
                    p1 && p2 ? Vec3::Distance(goal, p1->Position()) < Vec3::Distance(goal, p2->Position())
                             : toFirst;
                currentPosition = nearFirst ? position2 : position1;
                if (wait) co_await WaitSeconds(seconds);
            }
        }
        co_await NextFrame();
    }
}

void BowlingRotatingDesc::StartThing(Behaviour& runner) {
    if (runner.IsRoutineRunning(handle)) runner.StopRoutine(handle);
    Transform* root = wayPointRoot.Get();
    Transform* t = target.Get();
    if (!root || !t) return;
    // A restart would otherwise append the same children a second time.
    wps.clear();
    for (int i = 0; i < root->ChildCount(); ++i)
        if (Transform* child = root->GetChild(i)) wps.emplace_back(child);
    // Also catches a root without children, as index 0 is not below a size of 0; RunExec relies on
    // this when it takes the remainder by count.
    if (initIndex < 0 || initIndex >= static_cast<int>(wps.size())) return;
    currentWP = wps[static_cast<size_t>(initIndex)];
    // The ball starts on its first waypoint, so RunExec's first pass already counts as an arrival
    // and picks the next one.
    t->SetPosition(currentWP->Position());
    curIndex = initIndex;
    handle = runner.StartRoutine(RunExec());
}

Routine BowlingRotatingDesc::RunExec() {
    const int count = static_cast<int>(wps.size());
    // Where the half-cycle rest is: not wrapped, so from a late start index it never comes.
    const int halfIndex = initIndex + (count - 1) / 2 + 1;
    while (true) {
        Transform* t = target.Get();
        const Transform* wp = currentWP.Get();
        if (t && wp) {
            const Vector3 goal = wp->Position();
            t->SetPosition(Vec3::MoveTowards(t->Position(), goal, moveSpeed * Time::DeltaTime()));
            if (Vec3::Distance(t->Position(), goal) < kArrived) {
                t->SetPosition(goal);
                // With 5 waypoints, forwards 4 leads to 0 and in reverse 0 leads to 4. Reverse
                // tests for 0 because -1 % 5 is -1 in C++, not 4.
                curIndex = reverse ? (curIndex == 0 ? count - 1 : curIndex - 1) : (curIndex + 1) % count;
                // curIndex already names the next waypoint while the ball stands on the one
                // before: going forwards from 0 with 5 waypoints, the full-cycle rest is taken on
                // waypoint 4.
                if (curIndex == initIndex && shouldWaitAtFullCycle) co_await WaitSeconds(fullCycleWaitTime);
                // In the same case halfIndex is 0 + 2 + 1 = 3, so the ball rests on waypoint 2.
                // From a start index of 3 it would be 6, which curIndex never reaches.
                if (curIndex == halfIndex && shouldWaitAtHalfCycle) co_await WaitSeconds(halfCycleWaitTime);
                currentWP = wps[static_cast<size_t>(curIndex)];
            }
        }
        co_await NextFrame();
    }
}

}  // namespace kl
