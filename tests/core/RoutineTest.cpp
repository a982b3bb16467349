/*
 * Steps the engine frame by frame and compares what coroutine routines wrote to a journal with the
 * exact sequence expected. StartRoutine runs a body up to its first wait, and later frames resume
 * it when that wait is over, so the number of frames run decides which entries must be present.
 * Some bodies hold a local object whose destructor shows when the coroutine frame goes away, which
 * separates a routine that really ended from one that is merely no longer resumed. Handles and
 * per-host counts are checked alongside, since both must agree with the journal.
 */
#include <gtest/gtest.h>

#include "Recorder.h"

using namespace kl;
using namespace kl::test;

namespace {

// Counts how many frames of its kind are alive, to see frames end when a routine is stopped.
struct FrameGuard {
    // Points at a counter owned by the test, which must still exist when the coroutine frame is
    // destroyed, as the destructor writes through it.
    int* alive;
    explicit FrameGuard(int* a) : alive(a) { ++*alive; }
    ~FrameGuard() { --*alive; }
};

struct Host : Behaviour {};

// Needs its start and two frames to finish: "a" is written inside StartRoutine, "b" in the first
// frame and "c" in the second. The guard is a local of the coroutine, so the count falls both when
// the body ends and when a suspended frame is destroyed.
Routine Steps(Journal* j, int* alive) {
    FrameGuard guard(alive);
    j->push_back("a");
    co_await NextFrame();
    j->push_back("b");
    co_await NextFrame();
    j->push_back("c");
}

Routine Sleeper(Journal* j, float seconds, bool realtime) {
    if (realtime) {
        co_await WaitSecondsRealtime(seconds);
    } else {
        co_await WaitSeconds(seconds);
    }
    // The frame number turns the length of the wait into an exact value to compare.
    j->push_back("woke@" + std::to_string(Time::FrameCount()));
}

Routine Inner(Journal* j) {
    j->push_back("inner1");
    co_await NextFrame();
    j->push_back("inner2");
}

// Started alone, it writes outer1 and inner1 at once, then inner2, outer2@1 and the second inner1
// in frame 1, then inner2 and outer3 in frame 2. Going from a finished child to the next one costs
// no extra frame.
Routine Outer(Journal* j) {
    j->push_back("outer1");
    co_await Inner(j);
    j->push_back("outer2@" + std::to_string(Time::FrameCount()));
    co_await Inner(j);  // a child that ends at once still runs to its end first
    j->push_back("outer3");
}

class RoutineTest : public ::testing::Test {
protected:
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    int alive = 0;
    // Members are initialised in declaration order, so this must stay below the engine it creates
    // its object in.
    Host* host = GameObject::Create("host")->AddComponent<Host>();
};

}  // namespace

TEST_F(RoutineTest, RunsAtOnceToTheFirstWaitThenOncePerFrame) {
    host->StartRoutine(Steps(&j, &alive));
    EXPECT_EQ(j, (Journal{"a"}));
    engine.Frame();
    EXPECT_EQ(j, (Journal{"a", "b"}));
    engine.Frame();
    EXPECT_EQ(j, (Journal{"a", "b", "c"}));
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(host->RoutineCount(), 0u);
}

TEST_F(RoutineTest, StoppedByStopRoutineDisableOrDestroyAndNeverResumes) {
    struct Case {
        const char* name;
        std::function<void(Host*, RoutineHandle)> stop;
    };
    const Case cases[] = {
        {"StopRoutine", [](Host* h, RoutineHandle r) { h->StopRoutine(r); }},
        {"StopAllRoutines", [](Host* h, RoutineHandle) { h->StopAllRoutines(); }},
        {"disable host", [](Host* h, RoutineHandle) { h->SetEnabled(false); }},
        {"deactivate object", [](Host* h, RoutineHandle) { h->GetGameObject()->SetActive(false); }},
        {"deactivate parent",
         [](Host* h, RoutineHandle) { h->GetTransform()->Parent()->GetGameObject()->SetActive(false); }},
        {"destroy object", [](Host* h, RoutineHandle) { DestroyImmediate(h->GetGameObject()); }},
        {"destroy parent",
         [](Host* h, RoutineHandle) { DestroyImmediate(h->GetTransform()->Parent()->GetGameObject()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Journal, counter and objects are new for each case, because some cases destroy their
        // host and an entry left over from one case would spoil the next.
        Journal jj;
        int frames = 0;
        GameObject* parent = GameObject::Create("parent");
        Host* h = GameObject::Create("h", parent->GetTransform())->AddComponent<Host>();
        const RoutineHandle r = h->StartRoutine(Steps(&jj, &frames));
        // The destroy cases leave h dangling, so the checks below use only the handle, the journal
        // and the counter.
        c.stop(h, r);
        // Steps needs two frames to finish, so three would bring out "b" and "c" if the routine
        // were still alive.
        engine.RunFrames(3);
        EXPECT_EQ(jj, (Journal{"a"}));
        EXPECT_EQ(frames, 0) << "the routine's frame is destroyed";
        EXPECT_FALSE(engine.Routines().IsRunning(r));
    }
}

TEST_F(RoutineTest, NotStartedOnAnInactiveHost) {
    host->GetGameObject()->SetActive(false);
    LogCapture log;
    const RoutineHandle r = host->StartRoutine(Steps(&j, &alive));
    EXPECT_TRUE(r.IsNull());
    EXPECT_TRUE(j.empty());
    EXPECT_EQ(alive, 0);
    EXPECT_TRUE(log.Contains("not started"));
}

TEST_F(RoutineTest, WaitSecondsFollowsTheTimeScaleAndRealtimeDoesNot) {
    Time::SetTimeScale(0.5f);
    host->StartRoutine(Sleeper(&j, 1.0f, false));
    host->StartRoutine(Sleeper(&j, 1.0f, true));
    // Ten frames more than the slower sleeper needs, so a wake-up that is slightly late shows as a
    // wrong frame number and not as a missing entry.
    engine.RunFrames(130);
    // Realtime: 60 frames of 1/60 s; game time at half speed: 120 frames.
    EXPECT_EQ(j, (Journal{"woke@60", "woke@120"}));
}

TEST_F(RoutineTest, WaitUntilAndWhileCheckFromTheNextFrame) {
    bool ready = true;
    // The pointers are parameters because a coroutine copies its parameters into its frame, while
    // a lambda's captures stay in the lambda object and would depend on its lifetime.
    auto until = [](Journal* jj, bool* flag) -> Routine {
        co_await WaitUntil([flag] { return *flag; });
        jj->push_back("until@" + std::to_string(Time::FrameCount()));
    };
    auto whileHeld = [](Journal* jj, bool* flag) -> Routine {
        co_await WaitWhile([flag] { return !*flag; });
        jj->push_back("while@" + std::to_string(Time::FrameCount()));
    };
    host->StartRoutine(until(&j, &ready));
    EXPECT_TRUE(j.empty()) << "a wait never ends in the frame it began";
    engine.Frame();
    ready = false;
    // Starts after frame 1 with the flag false, so the condition holds through frames 2, 3 and 4.
    // The flag is set before frame 5, which gives while@5.
    host->StartRoutine(whileHeld(&j, &ready));
    engine.RunFrames(3);
    ready = true;
    engine.Frame();
    EXPECT_EQ(j, (Journal{"until@1", "while@5"}));
}

TEST_F(RoutineTest, NestedRoutineRunsToItsEndBeforeTheParentGoesOn) {
    host->StartRoutine(Outer(&j));
    EXPECT_EQ(j, (Journal{"outer1", "inner1"}));
    engine.Frame();
    EXPECT_EQ(j, (Journal{"outer1", "inner1", "inner2", "outer2@1", "inner1"}));
    engine.Frame();
    EXPECT_EQ(j.back(), "outer3");
    EXPECT_EQ(host->RoutineCount(), 0u);
}

TEST_F(RoutineTest, StoppingTheParentEndsItsChild) {
    const RoutineHandle r = host->StartRoutine(Outer(&j));
    // A nested child counts as a routine of the same host, so Outer and its waiting Inner make
    // two.
    EXPECT_EQ(host->RoutineCount(), 2u);
    host->StopRoutine(r);
    EXPECT_EQ(host->RoutineCount(), 0u);
    engine.RunFrames(3);
    EXPECT_EQ(j, (Journal{"outer1", "inner1"}));
}

TEST_F(RoutineTest, WaitsForARoutineOnAnotherHostHoweverItEnds) {
    Host* other = GameObject::Create("other")->AddComponent<Host>();
    auto waiter = [](Journal* jj, RoutineHandle target) -> Routine {
        co_await WaitForRoutine(target);
        jj->push_back("done@" + std::to_string(Time::FrameCount()));
    };
    // Its condition stays false, so only the loss of its host can end it.
    auto forever = []() -> Routine { co_await WaitUntil([] { return false; }); };
    const RoutineHandle target = other->StartRoutine(forever());
    host->StartRoutine(waiter(&j, target));
    engine.Frame();
    Destroy(other->GetGameObject());  // the target ends with its host at the end of frame 2
    // Runs frames 2 and 3. The target is still there when routines resume in frame 2, so the
    // waiter goes on in frame 3.
    engine.RunFrames(2);
    EXPECT_EQ(j, (Journal{"done@3"}));
}

TEST_F(RoutineTest, StopAllFromInsideTheRoutineEndsItAtItsNextWait) {
    auto selfStopper = [](Journal* jj, Host* h, int* a) -> Routine {
        FrameGuard g(a);
        jj->push_back("before");
        // The body is executing here, and C++ allows a coroutine frame to be destroyed only while
        // it is suspended, so the stop can take effect no earlier than the next co_await.
        h->StopAllRoutines();
        jj->push_back("after");  // runs on until the next wait, as in the engines people know
        co_await NextFrame();
        jj->push_back("never");
    };
    host->StartRoutine(selfStopper(&j, host, &alive));
    engine.RunFrames(2);
    EXPECT_EQ(j, (Journal{"before", "after"}));
    EXPECT_EQ(alive, 0);
}

TEST_F(RoutineTest, ExceptionEndsOnlyThatRoutine) {
    auto thrower = []() -> Routine {
        co_await NextFrame();
        throw std::runtime_error("bad step");
    };
    LogCapture log;
    host->StartRoutine(thrower());
    host->StartRoutine(Steps(&j, &alive));
    // The throw comes in the first frame, while Steps still has "b" and "c" to write, so a full
    // journal shows that the other routine was left alone.
    engine.RunFrames(3);
    EXPECT_TRUE(log.Contains("bad step"));
    EXPECT_EQ(j, (Journal{"a", "b", "c"}));
}

TEST_F(RoutineTest, AStartedRoutineCanStartOneOnAnotherHost) {
    Host* other = GameObject::Create("other")->AddComponent<Host>();
    auto starter = [](Journal* jj, Host* o, int* a) -> Routine {
        co_await NextFrame();
        o->StartRoutine(Steps(jj, a));
    };
    host->StartRoutine(starter(&j, other, &alive));
    engine.Frame();
    // Steps was started in the middle of frame 1 and wrote "a" at once, but it must not be resumed
    // again in that same frame.
    EXPECT_EQ(j, (Journal{"a"}));
    EXPECT_EQ(other->RoutineCount(), 1u);
    host->StopAllRoutines();  // belongs to the other host: unaffected
    engine.RunFrames(2);
    EXPECT_EQ(j, (Journal{"a", "b", "c"}));
}

namespace {

// Ends with a note in the journal, to see which frames end and in what order.
struct EndNote {
    Journal* j;
    const char* name;
    // Runs when the coroutine frame is destroyed, so stopping a suspended routine writes its note
    // at that moment.
    ~EndNote() { j->push_back(std::string("end ") + name); }
};

Routine Forever(Journal* j, const char* name) {
    EndNote note{j, name};
    co_await WaitUntil([] { return false; });
}

}  // namespace

TEST_F(RoutineTest, StopAllEndsTheHostsRoutinesOldestFirstWhateverEndedBefore) {
    Host* other = GameObject::Create("other")->AddComponent<Host>();
    const RoutineHandle a = host->StartRoutine(Forever(&j, "a"));
    const RoutineHandle b = host->StartRoutine(Forever(&j, "b"));
    other->StartRoutine(Forever(&j, "other"));
    host->StartRoutine(Forever(&j, "c"));
    host->StopRoutine(b);  // out of the middle of the host's list
    host->StartRoutine(Forever(&j, "d"));
    host->StopRoutine(a);  // its head
    EXPECT_EQ(host->RoutineCount(), 2u);
    host->StartRoutine(Outer(&j));  // a parent and its nested child
    EXPECT_EQ(host->RoutineCount(), 4u);
    // In this frame the first Inner ends and Outer starts a second one, so the host's list changes
    // once more before everything is stopped.
    engine.Frame();
    j.clear();
    host->StopAllRoutines();
    // Only c and d are left with an EndNote. Outer and Inner are stopped too but write nothing
    // when they end.
    EXPECT_EQ(j, (Journal{"end c", "end d"}));
    EXPECT_EQ(host->RoutineCount(), 0u);
    EXPECT_EQ(other->RoutineCount(), 1u);
    engine.RunFrames(3);
    EXPECT_EQ(j, (Journal{"end c", "end d"})) << "the nested one never goes on";
    // The host's list starts over cleanly.
    host->StartRoutine(Steps(&j, &alive));
    EXPECT_EQ(host->RoutineCount(), 1u);
    engine.RunFrames(2);
    EXPECT_EQ(host->RoutineCount(), 0u);
    EXPECT_EQ(alive, 0);
}

TEST_F(RoutineTest, AnEndedRoutinesHandleNeverReachesTheOneReusingItsPlace) {
    // The same routine again takes the first one's record and pooled frame.
    const RoutineHandle first = host->StartRoutine(Steps(&j, &alive));
    engine.RunFrames(2);
    ASSERT_FALSE(engine.Routines().IsRunning(first));
    const RoutineHandle second = host->StartRoutine(Steps(&j, &alive));
    // The old handle may name the same record as the second routine, so stopping through it must
    // do nothing.
    host->StopRoutine(first);
    EXPECT_TRUE(engine.Routines().IsRunning(second));
    engine.RunFrames(2);
    EXPECT_EQ(j, (Journal{"a", "b", "c", "a", "b", "c"})) << "the second ran on its own state";
    EXPECT_EQ(alive, 0);
}
