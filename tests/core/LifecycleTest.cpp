#include <gtest/gtest.h>

#include <algorithm>

#include "Recorder.h"

using namespace kl;
using namespace kl::test;

namespace {

class OrderProbe : public Behaviour {
public:
    Journal* journal = nullptr;
    void Update() override { journal->push_back("Update"); }
    void FixedUpdate() override { journal->push_back("FixedUpdate"); }
    void LateUpdate() override { journal->push_back("LateUpdate"); }
    void Start() override { journal->push_back("Start"); }
    void OnDestroy() override { journal->push_back("OnDestroy"); }
};

Routine Ticker(Journal* journal) {
    for (;;) {
        co_await NextFrame();
        journal->push_back("Routine");
    }
}

// The Update calls of the frame after the next one: the next runs the Starts, so every
// component is in its lists by then.
Journal UpdatesOfTheSecondFrame(Engine& engine, Journal& j) {
    engine.Frame();
    j.clear();
    engine.Frame();
    Journal updates;
    for (const auto& e : j)
        if (e.ends_with(".Update")) updates.push_back(e);
    return updates;
}
}  // namespace

TEST(FrameOrder, StepsRunInTheDocumentedOrder) {
    Journal j;
    Engine engine;
    engine.TimeData().fixedDeltaTime = 1.0f / 60.0f;  // exactly one fixed step per frame
    auto stage = [&](FrameStage s, const char* name) {
        engine.AddStageHook(s, [&j, name] { j.push_back(name); });
    };
    stage(FrameStage::Input, "Input");
    stage(FrameStage::PhysicsStep, "Physics");
    stage(FrameStage::AfterRoutines, "Tweens");
    stage(FrameStage::Animation, "Animation");
    stage(FrameStage::SceneLoading, "Loading");
    stage(FrameStage::EndOfFrame, "EndOfFrame");
    stage(FrameStage::Render, "Render");

    GameObject* host = GameObject::Create("host");
    auto* probe = host->AddComponent<OrderProbe>();
    probe->journal = &j;
    GameObject* doomed = GameObject::Create("doomed");
    doomed->AddComponent<OrderProbe>()->journal = &j;

    engine.Frame();  // first frame: Start precedes the first Update
    probe->StartRoutine(Ticker(&j));
    Destroy(doomed);
    j.clear();
    engine.Frame();
    const Journal expected = {"Input",      "FixedUpdate", "FixedUpdate", "Physics",    "Update",
                              "Update",     "Routine",     "Tweens",      "Animation",  "LateUpdate",
                              "LateUpdate", "Loading",     "OnDestroy",   "EndOfFrame", "Render"};
    EXPECT_EQ(j, expected);
}

TEST(FrameOrder, StartRunsOnceBeforeTheFirstUpdate) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    MakeRecorder(j, "a");
    EXPECT_EQ(j, (Journal{"a.Awake", "a.OnEnable"}));  // at once on an active object
    engine.RunFrames(2);
    EXPECT_EQ(j, (Journal{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate", "a.FixedUpdate",
                          "a.Update", "a.LateUpdate"}));
}

TEST(FrameOrder, ExecutionOrderThenEnableOrder) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    MakeRecorder(j, "late", nullptr, true, 10);
    MakeRecorder(j, "first", nullptr, true, -5);
    MakeRecorder(j, "zeroA");
    MakeRecorder(j, "zeroB");
    EXPECT_EQ(UpdatesOfTheSecondFrame(engine, j),
              (Journal{"first.Update", "zeroA.Update", "zeroB.Update", "late.Update"}));
}

TEST(FrameOrder, ManyJoiningAtOnceRunByExecutionOrderThenEnableOrder) {
    // As a level start adds them: a few execution orders among many, more orders than a handful,
    // and one re-enabled before its Start (later in enable order than its place in the queue).
    struct Case {
        const char* name;
        std::vector<int> orders;
        int reEnabled;  // index re-enabled before the first frame, or -1
    };
    const std::vector<Case> cases = {
        {"three orders", {3, -1, 0, 0, 3, -1, 0, 3, 3, -1, 0, 0}, -1},
        {"twelve orders", {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, -1},
        {"re-enabled", {0, 5, 0, 0, 5, 0}, 1},
    };
    for (const Case& c : cases) {
        Journal j;
        Engine engine;
        std::vector<Recorder*> recorders;
        for (size_t i = 0; i < c.orders.size(); ++i)
            recorders.push_back(MakeRecorder(j, std::to_string(i), nullptr, true, c.orders[i]));
        std::vector<size_t> expected(c.orders.size());
        for (size_t i = 0; i < expected.size(); ++i) expected[i] = i;
        if (c.reEnabled >= 0) {
            recorders[size_t(c.reEnabled)]->SetEnabled(false);
            recorders[size_t(c.reEnabled)]->SetEnabled(true);
            std::rotate(expected.begin() + c.reEnabled, expected.begin() + c.reEnabled + 1, expected.end());
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [&](size_t a, size_t b) { return c.orders[a] < c.orders[b]; });
        Journal want;
        for (size_t i : expected) want.push_back(std::to_string(i) + ".Update");
        EXPECT_EQ(UpdatesOfTheSecondFrame(engine, j), want) << c.name;
        j.clear();
    }
}

TEST(FrameOrder, StartedOnesEnabledAgainWhileNewOnesWaitForStartRunByEnableOrder) {
    // The started ones join the lists at once, ahead of the new ones that join after their Start,
    // though the new ones were enabled first.
    Journal j;
    Engine engine;
    Recorder* a = MakeRecorder(j, "a");
    Recorder* b = MakeRecorder(j, "b", nullptr, true, 5);
    engine.Frame();
    MakeRecorder(j, "n0");
    MakeRecorder(j, "n5", nullptr, true, 5);
    MakeRecorder(j, "n1");
    for (Recorder* r : {b, a}) {
        r->SetEnabled(false);
        r->SetEnabled(true);
    }
    MakeRecorder(j, "n2");
    EXPECT_EQ(UpdatesOfTheSecondFrame(engine, j),
              (Journal{"n0.Update", "n1.Update", "a.Update", "n2.Update", "n5.Update", "b.Update"}));
}

TEST(Lifecycle, ActivationCascadesThroughChildren) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    GameObject* parent = GameObject::Create("parent");
    parent->SetActive(false);
    Recorder* child = MakeRecorder(j, "child", parent->GetTransform());
    EXPECT_TRUE(j.empty()) << "no Awake under an inactive parent";
    EXPECT_FALSE(child->GetGameObject()->ActiveInHierarchy());

    parent->SetActive(true);
    EXPECT_EQ(j, (Journal{"child.Awake", "child.OnEnable"}));
    engine.Frame();
    parent->SetActive(false);
    parent->SetActive(true);
    engine.Frame();
    EXPECT_EQ(j, (Journal{"child.Awake", "child.OnEnable", "child.Start", "child.Update", "child.LateUpdate",
                          "child.OnDisable", "child.OnEnable", "child.FixedUpdate", "child.Update",
                          "child.LateUpdate"}))
        << "no second Awake or Start";
}

TEST(Lifecycle, InactiveChildStaysAsleepWhenParentWakes) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    GameObject* parent = GameObject::Create("parent");
    parent->SetActive(false);
    Recorder* child = MakeRecorder(j, "child", parent->GetTransform(), false);
    parent->SetActive(true);
    EXPECT_TRUE(j.empty());
    child->GetGameObject()->SetActive(true);
    EXPECT_EQ(j, (Journal{"child.Awake", "child.OnEnable"}));
}

TEST(Lifecycle, DisabledComponentGetsNoUpdatesAndEnabledOneJoinsNextStep) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    Recorder* a = MakeRecorder(j, "a");
    engine.Frame();
    a->SetEnabled(false);
    EXPECT_EQ(j.back(), "a.OnDisable");
    j.clear();
    engine.Frame();
    EXPECT_TRUE(j.empty());
    a->SetEnabled(true);
    EXPECT_EQ(j, (Journal{"a.OnEnable"}));
    engine.Frame();
    EXPECT_NE(std::find(j.begin(), j.end(), "a.Update"), j.end());
}

namespace {
class StartOnly : public Behaviour {
public:
    int starts = 0;
    void Start() override { ++starts; }
};
class StartOnlyThatUpdates : public StartOnly {
public:
    int updates = 0;
    void Update() override { ++updates; }
};
}  // namespace

// A type whose base hooks ran once keeps its later objects out of those lists from the start,
// while a type made from it that does update still gets its calls.
TEST(Lifecycle, HooksATypeLeavesUnusedAreLearnedPerType) {
    Engine engine;
    GameObject::Create("first")->AddComponent<StartOnly>();
    engine.Frame();
    engine.Frame();  // its base hooks ran and dropped it
    ASSERT_EQ(engine.UpdateListSize(), 0u);

    size_t listedAfterStarts = 0;
    engine.AddStageHook(FrameStage::BeforeUpdate, [&] { listedAfterStarts = engine.UpdateListSize(); });
    auto* later = GameObject::Create("later")->AddComponent<StartOnly>();
    auto* derived = GameObject::Create("derived")->AddComponent<StartOnlyThatUpdates>();
    engine.Frame();  // their Starts: only the one that updates joins
    EXPECT_EQ(later->starts, 1);
    EXPECT_EQ(listedAfterStarts, 1u);
    engine.Frame();
    EXPECT_EQ(derived->starts, 1);
    EXPECT_EQ(derived->updates, 2);
}

TEST(Lifecycle, ComponentEnabledDuringUpdateWaitsForTheNextFrame) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    struct Spawner : Behaviour {
        Journal* j = nullptr;
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            MakeRecorder(*j, "late");
        }
    };
    GameObject::Create("spawner")->AddComponent<Spawner>()->j = &j;
    engine.RunFrames(2);  // frame 1: Start of the spawner; its Update spawns
    // Created in frame 1's Update: no Update or LateUpdate in frame 1, Start first thing in frame 2.
    EXPECT_EQ(j, (Journal{"late.Awake", "late.OnEnable", "late.Start", "late.Update", "late.LateUpdate"}));
}

TEST(Destruction, DeferredToTheEndOfTheFrameWithChildren) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    Recorder* parent = MakeRecorder(j, "p");
    Recorder* child = MakeRecorder(j, "c", parent->GetTransform());
    const Ref<Recorder> parentRef = parent, childRef = child;
    const Ref<GameObject> childObject = child->GetGameObject();
    engine.Frame();
    j.clear();

    Destroy(parent->GetGameObject());
    EXPECT_TRUE(parentRef) << "still there until the end of the frame";
    EXPECT_TRUE(parent->GetGameObject()->IsPendingDestroy());
    engine.Frame();
    EXPECT_FALSE(parentRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(childObject);
    EXPECT_EQ(j, (Journal{"p.FixedUpdate", "c.FixedUpdate", "p.Update", "c.Update", "p.LateUpdate",
                          "c.LateUpdate", "p.OnDisable", "c.OnDisable", "p.OnDestroy", "c.OnDestroy"}));
    EXPECT_THROW(parentRef->label, MissingReferenceError);
}

TEST(Destruction, DelayedDestroyWaitsGameTime) {
    Engine engine;
    const Ref<GameObject> go = GameObject::Create("timed");
    Destroy(go.Get(), 0.5f);
    engine.RunFrames(29);
    EXPECT_TRUE(go);
    engine.RunFrames(2);
    EXPECT_FALSE(go);
}

TEST(Destruction, ImmediateDestroyDuringUpdateIsSafe) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    struct Killer : Behaviour {
        Ref<GameObject> victim;
        void Update() override { DestroyImmediate(victim); }
    };
    auto* killer = GameObject::Create("killer")->AddComponent<Killer>();
    Recorder* victim = MakeRecorder(j, "v");
    killer->victim = victim->GetGameObject();
    const Ref<Recorder> victimRef = victim;
    engine.RunFrames(3);
    EXPECT_FALSE(victimRef);
    EXPECT_EQ(std::count(j.begin(), j.end(), std::string("v.Update")), 0);
    EXPECT_EQ(j.back(), "v.OnDestroy");
}

TEST(Destruction, DestroyingAComponentLeavesTheObject) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    Recorder* r = MakeRecorder(j, "r");
    GameObject* go = r->GetGameObject();
    Destroy(r);
    EXPECT_EQ(go->GetComponent<Recorder>(), r) << "deferred";
    engine.Frame();
    EXPECT_EQ(go->GetComponent<Recorder>(), nullptr);
    EXPECT_NE(go->GetTransform(), nullptr);
    LogCapture log;
    Destroy(go->GetTransform());
    EXPECT_TRUE(log.Contains("Transform cannot be destroyed"));
}

TEST(Lifecycle, ExceptionInAHookIsLoggedAndTheFrameGoesOn) {
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    struct Thrower : Behaviour {
        void Update() override { throw std::runtime_error("boom"); }
    };
    GameObject::Create("bad")->AddComponent<Thrower>();
    MakeRecorder(j, "good");
    LogCapture log;
    engine.RunFrames(2);
    EXPECT_TRUE(log.Contains("Thrower.Update on 'bad': boom"));
    EXPECT_NE(std::find(j.begin(), j.end(), "good.Update"), j.end());
}
