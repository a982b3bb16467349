// Scripted obstacles: the default rotation, the order and timing of task sets, loops, and where
// each task leaves its node.

#include <gtest/gtest.h>

#include "game/obstacles/Obstacle.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "support/Near.h"

using namespace kl;

namespace {

/// Logs the frame its run starts and ends in, and every interaction it hears.
class LogTask final : public ObstacleTaskBase {
public:
    LogTask(std::vector<std::string>* log, std::string name, int frames)
        : log_(log), name_(std::move(name)), frames_(frames) {}
    int64_t started = -1, ended = -1;
    int runs = 0;

protected:
    Routine OnRunObstacle(Obstacle&) override {
        started = Time::FrameCount();
        ++runs;
        if (log_) log_->push_back(name_ + " start");
        for (int i = 0; i < frames_; ++i) co_await NextFrame();
        ended = Time::FrameCount();
        if (log_) log_->push_back(name_ + " end");
    }
    void OnEnterActorVolume(Actor*) override { Hear("enter"); }
    void OnExitActorVolume(Actor*) override { Hear("exit"); }
    void OnHitActor(Actor*) override { Hear("hit"); }
    void OnStopHitActor(Actor*) override { Hear("stophit"); }

private:
    void Hear(const char* what) {
        if (log_) log_->push_back(name_ + " " + what);
    }
    std::vector<std::string>* log_;
    std::string name_;
    int frames_;
};

/// Never active; counts how often a sequence asks.
class AskedTask final : public IPlatformObstacleTask {
public:
    int asked = 0;
    bool Active() const override {
        ++const_cast<AskedTask*>(this)->asked;
        return false;
    }
    void SetActive(bool) override {}
    Routine ManipulateObstacle(Obstacle&) override { co_return; }
    void InitTask(Obstacle&) override {}
    void OnHit(Actor*) override {}
    void OnStopHit(Actor*) override {}
    void OnEnterVolume(Actor*) override {}
    void OnExitVolume(Actor*) override {}
};

class ObstacleTest : public ::testing::Test {
protected:
    Engine engine;
    std::vector<std::string> log;

    Obstacle* Make(const Vector3& at = {0, 0, 0}) {
        GameObject* go = GameObject::Create("Obstacle");
        go->GetTransform()->SetPosition(at);
        return go->AddComponent<Obstacle>();
    }
    static PlatformObstacleSequence& AddSequence(Obstacle* o, bool loop) {
        o->parallelSequencesForObstacle.emplace_back();
        o->parallelSequencesForObstacle.back().loop = loop;
        return o->parallelSequencesForObstacle.back();
    }
    template <typename T, typename... A>
    static T* AddTask(PlatformObstacleSequence& s, size_t set, A&&... args) {
        while (s.serialMoveSet.size() <= set) s.serialMoveSet.emplace_back();
        auto task = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = task.get();
        s.serialMoveSet[set].parallelMoves.push_back(std::move(task));
        return raw;
    }
    void Seconds(float s) { engine.RunFrames(static_cast<int64_t>(s * 60 + 0.5f)); }
};

}  // namespace

TEST_F(ObstacleTest, DefaultsDoNotMove) {
    Obstacle* o = Make({1, 2, 3});
    Seconds(2);
    test::ExpectNear(o->GetTransform()->Position(), Vector3(1, 2, 3), 1e-6f);
    EXPECT_LT(Quat::Angle(o->GetTransform()->Rotation(), Quat::identity), 1e-3f);
}

TEST_F(ObstacleTest, DefaultRotationModes) {
    // Rotate: Euler speed about world or own axes; NoRotation: nothing, whatever the speeds.
    struct Case {
        ObstacleRotateMode mode;
        bool local;
        Vector3 expectEulerAfterHalfSecond;
    };
    const Case cases[] = {
        {ObstacleRotateMode::Rotate, false, {0, 45, 0}},
        {ObstacleRotateMode::Rotate, true, {0, 45, 0}},
        {ObstacleRotateMode::NoRotation, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        Obstacle* o = Make();
        o->defaultRotationMode = c.mode;
        o->rotateLocal = c.local;
        o->rotateSpeed = {0, 90, 0};
        engine.Frame();  // birth: the first turn happens in this frame's update
        Seconds(0.5f);
        const Quaternion expected = Quat::Euler(c.expectEulerAfterHalfSecond);
        // The birth frame turns too: 31 frames of 1.5 degrees.
        const float slack = c.mode == ObstacleRotateMode::NoRotation ? 1e-3f : 1.6f;
        EXPECT_LT(Quat::Angle(o->GetTransform()->Rotation(), expected), slack) << int(c.mode);
        Destroy(o->GetGameObject());
        engine.Frame();
    }
}

TEST_F(ObstacleTest, RotateAroundKeepsItsStartCentreOrFollowsItsCentreNode) {
    // No centre node: the centre is fixed at start (position + offset), even when the obstacle moves.
    Obstacle* o = Make({0, 0, 0});
    GameObject* arm = GameObject::Create("Arm", o->GetTransform());
    o->defaultRotationTransforms = {arm->GetTransform()};
    o->defaultRotationMode = ObstacleRotateMode::RotateAround;
    o->centerOffsetForAround = {0, 0, 5};
    o->rotateAroundAxis = {0, 1, 0};
    o->rotateAroundAngle = 90;  // a quarter turn a second
    engine.Frame();             // birth, and the first 1.5 degrees
    EXPECT_FALSE(o->hasTransformCenter);
    test::ExpectNear(o->centerVec, Vector3(0, 0, 5), 1e-6f);
    o->GetTransform()->SetPosition({0, 0, 0});  // the root stays; the arm turns about (0, 0, 5)
    engine.RunFrames(59);                       // 60 frames in all: 90 degrees
    const Vector3 expected = Vector3(0, 0, 5) + Quat::AngleAxis(90, Vec3::up) * Vector3(0, 0, -5);
    test::ExpectNear(arm->GetTransform()->Position(), expected, 1e-3f);

    // A centre node is followed as it moves.
    Obstacle* f = Make({0, 0, 0});
    GameObject* centre = GameObject::Create("Centre");
    f->centerForRotateAround = centre->GetTransform();
    f->defaultRotationMode = ObstacleRotateMode::RotateAround;
    f->rotateAroundAxis = {0, 1, 0};
    f->rotateAroundAngle = 0;  // stand still while the centre moves, then turn half round it
    engine.Frame();
    EXPECT_TRUE(f->hasTransformCenter);
    centre->GetTransform()->SetPosition({3, 0, 0});
    f->rotateAroundAngle = 180 * 60;  // one frame: half a turn about (3, 0, 0)
    engine.Frame();
    test::ExpectNear(f->GetTransform()->Position(), Vector3(6, 0, 0), 1e-3f);

    // No axis: no circle, and no NaN.
    Obstacle* n = Make({1, 0, 0});
    n->defaultRotationMode = ObstacleRotateMode::RotateAround;
    engine.RunFrames(10);
    test::ExpectNear(n->GetTransform()->Position(), Vector3(1, 0, 0), 1e-6f);
}

TEST_F(ObstacleTest, SetsPlayInOrderAndASetLastsAsLongAsItsSlowestTask) {
    Obstacle* o = Make();
    PlatformObstacleSequence& s = AddSequence(o, false);
    LogTask* a = AddTask<LogTask>(s, 0, &log, "a", 10);
    LogTask* b = AddTask<LogTask>(s, 0, &log, "b", 30);
    LogTask* c = AddTask<LogTask>(s, 1, &log, "c", 5);
    int ends = 0;
    o->OnSequenceEnd.Add([&](int index) {
        EXPECT_EQ(index, 0);
        ++ends;
    });
    engine.RunFrames(60);
    EXPECT_EQ(log, (std::vector<std::string>{"a start", "b start", "a end", "b end", "c start", "c end"}));
    EXPECT_EQ(a->started, b->started);
    EXPECT_EQ(b->ended - b->started, 30);
    // The next set starts only once the slowest task is over, and no more than two frames later
    // (the set runner and then the sequence notice it, a frame each).
    EXPECT_GT(c->started, b->ended);
    EXPECT_LE(c->started, b->ended + 2);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(c->runs, 1);  // unlooped: played once
}

TEST_F(ObstacleTest, DelaysWaitBeforeAndAfterTheRun) {
    Obstacle* o = Make();
    PlatformObstacleSequence& s = AddSequence(o, false);
    LogTask* plain = AddTask<LogTask>(s, 0, nullptr, "plain", 1);
    LogTask* late = AddTask<LogTask>(s, 0, nullptr, "late", 1);
    late->startDelay = {0.5f, true};
    late->endDelay = {0.25f, true};
    LogTask* unused = AddTask<LogTask>(s, 0, nullptr, "unused", 1);
    unused->startDelay = {5, false};  // not used: no wait
    LogTask* next = AddTask<LogTask>(s, 1, nullptr, "next", 1);
    engine.RunFrames(120);
    EXPECT_EQ(late->started - plain->started, 30);
    EXPECT_EQ(unused->started, plain->started);
    // The end delay holds the set: 15 frames after the late task's run.
    EXPECT_GE(next->started - late->ended, 15);
    EXPECT_LE(next->started - late->ended, 17);
}

TEST_F(ObstacleTest, LoopsReplayTheSetsAndInactiveTasksAreSkippedButStillHear) {
    Obstacle* o = Make();
    PlatformObstacleSequence& s = AddSequence(o, true);
    LogTask* first = AddTask<LogTask>(s, 0, &log, "first", 4);
    LogTask* off = AddTask<LogTask>(s, 1, &log, "off", 4);
    off->isActive = false;
    LogTask* second = AddTask<LogTask>(s, 2, &log, "second", 4);
    engine.RunFrames(61);
    EXPECT_GE(first->runs, 5);
    EXPECT_GE(second->runs, first->runs - 1);
    EXPECT_EQ(off->runs, 0);
    // The inactive set is no pause: the third set starts in the frame the first set is noticed done.
    std::vector<std::string> firstPass(log.begin(), log.begin() + 4);
    EXPECT_EQ(firstPass,
              (std::vector<std::string>{"first start", "first end", "second start", "second end"}));

    // Switched off, the sequence stops between passes; switched on, it goes on.
    s.active = false;
    engine.RunFrames(30);
    const int runs = first->runs;
    engine.RunFrames(30);
    EXPECT_EQ(first->runs, runs);
    s.active = true;
    engine.RunFrames(30);
    EXPECT_GT(first->runs, runs);
}

TEST_F(ObstacleTest, AnInactiveSetCompletesInTheSameFrame) {
    Obstacle* o = Make();
    PlatformObstacleSequence& s = AddSequence(o, false);
    AddTask<LogTask>(s, 0, nullptr, "off", 10)->isActive = false;
    s.serialMoveSet.emplace_back();  // an empty set too
    LogTask* on = AddTask<LogTask>(s, 2, nullptr, "on", 1);
    engine.Frame();  // birth
    const int64_t born = Time::FrameCount();
    engine.RunFrames(3);
    EXPECT_EQ(on->started, born + 1);  // the frame the sequence started in
}

TEST_F(ObstacleTest, ALoopThatStartsNothingYieldsAFramePerPass) {
    Obstacle* o = Make();
    PlatformObstacleSequence& s = AddSequence(o, true);
    AskedTask* asked = AddTask<AskedTask>(s, 0);
    AddTask<AskedTask>(s, 1);
    PlatformObstacleSequence& empty = AddSequence(o, true);
    empty.serialMoveSet.resize(3);  // sets with no tasks at all
    engine.Frame();
    const int64_t before = Time::FrameCount();
    engine.RunFrames(100);  // returns: no frame is held up
    EXPECT_EQ(Time::FrameCount() - before, 100);
    // One pass a frame: asked once per pass, from the frame the sequences started.
    EXPECT_EQ(asked->asked, 100);
}

TEST_F(ObstacleTest, AStoppedSequenceReportsNoCompletion) {
    Obstacle* o = Make();
    PlatformObstacleSequence& s = AddSequence(o, false);
    LogTask* slow = AddTask<LogTask>(s, 0, nullptr, "slow", 30);
    LogTask* after = AddTask<LogTask>(s, 1, nullptr, "after", 1);
    int ends = 0;
    o->OnSequenceEnd.Add([&](int) { ++ends; });
    bool setDone = false;
    engine.RunFrames(10);
    std::vector<Routine> none;
    o->RunPlatformTasks(none, [&] { setDone = true; });
    EXPECT_TRUE(setDone);  // an empty list completes within the call
    setDone = false;
    std::vector<Routine> one;
    one.push_back([]() -> Routine { co_await WaitSeconds(1); }());
    o->RunPlatformTasks(one, [&] { setDone = true; });
    EXPECT_TRUE(one.empty());
    o->GetGameObject()->SetActive(false);  // the actor's routines stop
    engine.RunFrames(120);
    EXPECT_EQ(slow->ended, -1);
    EXPECT_EQ(after->runs, 0);
    EXPECT_EQ(ends, 0);
    EXPECT_FALSE(setDone);
}

TEST_F(ObstacleTest, EachTaskEndsWhereItSays) {
    struct Case {
        const char* name;
        bool loop;  // looped: the second run must end in the same place
        std::function<ObstacleTaskPtr(Transform*)> make;
        std::function<void(Transform*)> check;
    };
    const Vector3 start{1, 2, 3};
    const Case cases[] = {
        {"rotate local", true,
         [](Transform* t) {
             auto r = std::make_unique<RotateObstacle>();
             r->actingTransform = t;
             r->target = {0, 90, 0};
             r->withinTime = 0.5f;
             return r;
         },
         [](Transform* t) { EXPECT_LT(Quat::Angle(t->LocalRotation(), Quat::Euler(0, 90, 0)), 1e-2f); }},
        {"rotate world with override", false,
         [](Transform* t) {
             auto r = std::make_unique<RotateObstacle>();
             r->actingTransform = t;
             r->local = false;
             r->target = {0, 90, 0};
             r->shouldUseTargetOverride = true;
             r->targetOverrideAtLast = {0, 0, 45};
             r->withinTime = 0.5f;
             return r;
         },
         [](Transform* t) { EXPECT_LT(Quat::Angle(t->Rotation(), Quat::Euler(0, 0, 45)), 1e-3f); }},
        {"translate world, from the start position", true,
         [](Transform* t) {
             auto m = std::make_unique<TranslateObstacle>();
             m->actingTransform = t;
             m->target = {0, 0, 4};
             m->withinTime = 0.3f;
             return m;
         },
         [start](Transform* t) { test::ExpectNear(t->Position(), start + Vector3(0, 0, 4), 1e-4f); }},
        {"translate local", true,
         [](Transform* t) {
             auto m = std::make_unique<TranslateObstacle>();
             m->actingTransform = t;
             m->local = true;
             m->target = {2, 0, 0};
             m->withinTime = 0;
             return m;
         },
         [](Transform* t) { test::ExpectNear(t->LocalPosition(), Vector3(3, 2, 3), 1e-4f); }},
        {"scale", true,
         [](Transform* t) {
             auto s = std::make_unique<ScaleObstacle>();
             s->actingTransform = t;
             s->target = {2, 0.5f, 1};
             s->withinTime = 0.4f;
             return s;
         },
         [](Transform* t) { test::ExpectNear(t->LocalScale(), Vector3(2, 0.5f, 1), 1e-4f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Obstacle* o = Make({10, 0, 0});
        GameObject* part = GameObject::Create("Part");  // outside the obstacle: world = local
        part->GetTransform()->SetPosition(start);
        PlatformObstacleSequence& s = AddSequence(o, c.loop);
        s.serialMoveSet.emplace_back();
        s.serialMoveSet[0].parallelMoves.push_back(c.make(part->GetTransform()));
        Seconds(1);
        c.check(part->GetTransform());
        Seconds(1.3f);  // a second run goes to the same place; an unlooped task stays
        c.check(part->GetTransform());
        test::ExpectNear(o->GetTransform()->Position(), Vector3(10, 0, 0), 1e-6f);  // not the acting node
        Destroy(o->GetGameObject());
        engine.Frame();
    }
}

TEST_F(ObstacleTest, RotationTaskEndsExactlyOnItsTargetAfterItsPostWait) {
    GameObject* host = GameObject::Create("Host");
    auto* runner = host->AddComponent<Obstacle>();
    GameObject* arm = GameObject::Create("Arm");
    RotationTask task{{0, 0, 90}, 10, 0.5f};
    int64_t calledAt = -1;
    int64_t reachedAt = -1;
    const Quaternion exact = glm::normalize(Quat::Euler(0, 0, 90));  // as a transform keeps it
    engine.Frame();
    task.StartTask(arm->GetTransform(), *runner, [&] { calledAt = Time::FrameCount(); });
    for (int i = 0; i < 240 && calledAt < 0; ++i) {
        engine.Frame();
        if (reachedAt < 0 && arm->GetTransform()->LocalRotation() == exact) reachedAt = Time::FrameCount();
    }
    ASSERT_GT(reachedAt, 0);
    EXPECT_EQ(arm->GetTransform()->LocalRotation(), exact);  // snapped
    EXPECT_GE(calledAt - reachedAt, 30);
    EXPECT_LE(calledAt - reachedAt, 31);
}

TEST_F(ObstacleTest, OnlyThePlayerReachesTheTasksHooks) {
    Obstacle* o = Make();
    o->GetGameObject()->AddComponent<BoxCollider>()->isTrigger = true;
    o->needVolumeExitEvent = true;
    PlatformObstacleSequence& s = AddSequence(o, false);
    s.active = false;
    AddTask<LogTask>(s, 0, &log, "a", 1)->isActive = false;  // inactive tasks hear too
    GameObject* stranger = GameObject::Create("Stranger");
    stranger->AddComponent<Obstacle>();
    Collider* strangerCollider = stranger->AddComponent<SphereCollider>();
    GameObject* player = GameObject::Create("Player");
    player->AddComponent<Obstacle>()->isPlayer = true;
    Collider* playerCollider = player->AddComponent<SphereCollider>();
    engine.Frame();
    o->ProcessVolume(strangerCollider, true);
    EXPECT_TRUE(log.empty());
    o->ProcessVolume(playerCollider, true);
    o->ProcessVolume(playerCollider, false);
    EXPECT_EQ(log, (std::vector<std::string>{"a enter", "a exit"}));
}

TEST_F(ObstacleTest, ATaskWhoseNodeIsGoneMovesNothingInItsPlace) {
    Obstacle* o = Make({1, 0, 0});
    GameObject* part = GameObject::Create("Part");
    PlatformObstacleSequence& s = AddSequence(o, true);
    auto* turn = AddTask<RotateObstacle>(s, 0);
    turn->actingTransform = part->GetTransform();
    turn->target = {0, 90, 0};
    turn->withinTime = 0.2f;
    turn->shouldUseTargetOverride = true;
    turn->targetOverrideAtLast = {0, 45, 0};
    auto* move = AddTask<TranslateObstacle>(s, 0);
    move->actingTransform = part->GetTransform();
    move->target = {0, 5, 0};
    engine.RunFrames(5);  // mid-tween
    Destroy(part);
    Seconds(3);
    test::ExpectNear(o->GetTransform()->Position(), Vector3(1, 0, 0), 1e-6f);
    EXPECT_LT(Quat::Angle(o->GetTransform()->Rotation(), Quat::identity), 1e-3f);
}
