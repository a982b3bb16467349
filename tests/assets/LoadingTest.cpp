// Scenes from build.json through the scene manager, background loads with handles, and resources.

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "TestTypes.h"
#include "platform/assets/CopyStock.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"

namespace kl::test {

// Records when it is asked to prepare ahead and when it wakes, in one list for every instance.
class AheadProbe final : public Behaviour, public IPrepareAhead {
public:
    // Static, so entries stay from one test to the next; a test has to clear the list before it
    // counts on the contents.
    static inline std::vector<std::string> calls;
    int value = 0;
    // Notes the value to show whether fields were filled in by then, and the active state to show
    // whether the object was still asleep.
    void PrepareAhead() override {
        calls.push_back("prepare " + GetGameObject()->name + " " + std::to_string(value) +
                        (GetGameObject()->ActiveInHierarchy() ? " awake" : " asleep"));
    }
    void Awake() override { calls.push_back("awake " + GetGameObject()->name); }
};

// The name given here is what scene and prefab files write as a component's "type".
KL_REGISTER_TYPE(AheadProbe, "AheadProbe") {
    b.Field("value", &AheadProbe::value);
}

namespace {

class LoadingTest : public ContentTest {
protected:
    // Puts a small set of scenes and prefabs on disk, then installs the scene provider. The order
    // in build.json is the scene index, so 0 is boot and 1 is level. A test may overwrite a file
    // afterwards, as long as it does so before loading it.
    void SetUp() override {
        ContentTest::SetUp();
        Write(
            "build.json",
            R"({"format": 1, "scenes": ["scenes/boot.json", "scenes/level.json", "scenes/extra.json", "scenes/bad.json"]})");
        // The first object is good and the second has text where a number belongs, so the failure
        // comes with part of the scene already described. That lets a test check that "A" does not
        // stay behind.
        Write(
            "scenes/bad.json",
            R"({"format": 1, "objects": [{"name": "A"}, {"components": [{"type": "Target", "fields": {"hits": "x"}}]}]})");
        Write("scenes/boot.json", R"({"format": 1, "objects": [{"name": "Manager"}]})");
        Write("scenes/level.json", R"({"format": 1, "objects": [
            {"name": "Player", "components": [{"type": "Target", "fields": {"hits": 3}}]}]})");
        Write("scenes/extra.json", R"({"format": 1, "objects": [{"name": "Extra"}]})");
        Write("prefabs/kart.json", R"({"format": 1, "objects": [
            {"name": "Kart", "components": [{"type": "Target", "fields": {"hits": 2}}]}]})");
        // An array where the hits field wants a number.
        Write("prefabs/broken.json",
              R"({"format": 1, "objects": [{"components": [{"type": "Target", "fields": {"hits": []}}]}]})");
        Diagnostics diag;
        ASSERT_TRUE(assets().InstallSceneProvider(diag)) << diag.Summary();
    }
    AssetSystem& assets() { return engine.GetSystem<AssetSystem>(); }
    // Gives an empty string when no scene is active, so a comparison fails cleanly instead of
    // following a null pointer.
    std::string ActiveName() {
        Scene* s = engine.Scenes().GetActiveScene();
        return s ? s->GetName() : "";
    }
    Engine engine;
};

TEST_F(LoadingTest, SceneManagerLoadsScenesFromFiles) {
    std::vector<std::string> loaded;
    // Collects names in the order the scenes arrive; the list is compared once at the end.
    engine.Scenes().sceneLoaded.Add([&](Scene* s, LoadSceneMode) { loaded.push_back(s->GetName()); });
    EXPECT_EQ(engine.Scenes().Provider()->NameAt(0), "boot");
    engine.Scenes().LoadScene("boot");
    // LoadScene only asks for the load; the tests run a frame before they look at the result.
    engine.RunFrames(1);
    // Has to happen before the next single load, which would otherwise take Manager away with the
    // boot scene.
    DontDestroyOnLoad(GameObject::Find("Manager"));

    engine.Scenes().LoadScene(1);
    engine.RunFrames(1);
    EXPECT_EQ(ActiveName(), "level");
    auto* player = FindObjectOfType<Target>();
    ASSERT_TRUE(player);
    // The probe value was copied during Awake, so 3 proves the fields were set before the object
    // woke.
    EXPECT_EQ(player->hitsSeenInAwake, 3) << "Awake sees the authored values";

    engine.Scenes().LoadScene("extra", LoadSceneMode::Additive);
    engine.RunFrames(1);
    EXPECT_TRUE(GameObject::Find("Player")) << "an additive load keeps the level";
    EXPECT_TRUE(GameObject::Find("Extra"));
    engine.Scenes().LoadScene("extra");
    engine.RunFrames(1);
    EXPECT_FALSE(GameObject::Find("Player")) << "a single load replaces every scene";
    EXPECT_TRUE(GameObject::Find("Manager")) << "persistent objects survive";
    // "extra" appears twice because it was loaded twice, first additively and then alone.
    EXPECT_EQ(loaded, (std::vector<std::string>{"boot", "level", "extra", "extra"}));
}

TEST_F(LoadingTest, SceneHandleWaitsForActivationOnDemand) {
    engine.Scenes().LoadScene("boot");
    engine.RunFrames(1);
    assets().SetBuildBudget(1);  // one object's worth of work per frame: the build spreads out
    // The false keeps the scene from being activated when its load ends; it then waits for
    // ActivateAsync.
    LoadHandle handle = assets().LoadSceneAsync("scenes/level.json", LoadSceneMode::Single, false, 100);
    int completions = 0;
    handle.OnCompleted([&](const LoadHandle& h) {
        ++completions;
        EXPECT_EQ(h.Status(), AsyncOperationStatus::Succeeded);
    });
    EXPECT_TRUE(handle.IsValid());
    EXPECT_FALSE(handle.IsDone());
    EXPECT_EQ(handle.PercentComplete(), 0);

    float last = 0;
    int partialFrames = 0;
    // Bounded at ten frames, so a load that gets stuck fails the test instead of hanging it.
    for (int i = 0; i < 10 && !handle.IsDone(); ++i) {
        engine.RunFrames(1);
        EXPECT_GE(handle.PercentComplete(), last) << "progress never goes back";
        last = handle.PercentComplete();
        // The condition counts as 1 or 0, so this adds up the frames on which progress stood
        // strictly between nothing and complete.
        partialFrames += last > 0 && last < 1;
    }
    EXPECT_GE(partialFrames, 2) << "the load reports progress on its way";
    ASSERT_TRUE(handle.IsDone()) << handle.Error();
    EXPECT_EQ(handle.PercentComplete(), 1);
    EXPECT_EQ(completions, 1);
    // Spare frames, to show that a finished load goes on waiting however long it is left.
    engine.RunFrames(3);
    EXPECT_EQ(ActiveName(), "boot") << "not activated until asked";
    // There is no scene to hand out until activation, even though the handle is done.
    EXPECT_FALSE(handle.GetScene());

    auto activation = handle.ActivateAsync();
    engine.RunFrames(1);
    EXPECT_TRUE(activation->IsDone());
    EXPECT_EQ(ActiveName(), "level");
    EXPECT_EQ(handle.GetScene(), engine.Scenes().GetActiveScene());
    // Completion was reported when the load ended; activation must not report it a second time.
    EXPECT_EQ(completions, 1);

    auto unload = assets().UnloadSceneAsync(handle);
    engine.RunFrames(1);
    EXPECT_TRUE(unload->IsDone());
    // Unloading uses up the handle as well as the scene.
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(GameObject::Find("Player"));
}

TEST_F(LoadingTest, BackgroundLoadsBuildASmallSliceAFrameUntilHurried) {
    // Forty objects: eighty steps (made, then filled), four a frame in the background.
    std::string objects;
    // The comma goes before every object but the first, which keeps the list valid JSON.
    for (int i = 0; i < 40; ++i)
        objects += std::string(i ? "," : "") + R"({"name": "O)" + std::to_string(i) + "\"}";
    Write("scenes/extra.json", R"({"format": 1, "objects": [)" + objects + "]}");
    assets().SetBackgroundBuildBudget(4);
    LoadHandle handle = assets().LoadSceneAsync("scenes/extra.json", LoadSceneMode::Single, false);
    handle.SetBackground(true);
    float last = 0;
    // At four steps a frame the 80 steps need 20 frames, so twelve are sure to stop short of the
    // end.
    for (int i = 0; i < 12; ++i) {
        engine.RunFrames(1);
        EXPECT_GE(handle.PercentComplete(), last);
        last = handle.PercentComplete();
    }
    EXPECT_FALSE(handle.IsDone()) << "at most 48 of its 80 steps made";
    EXPECT_GT(last, 0.5f) << "but on its way";
    // Lifts the background limit in the middle of a build. Work already done is kept, and only the
    // rest is made at the normal rate.
    handle.SetBackground(false);
    engine.RunFrames(3);  // the rest of the build, then the scene staged asleep
    EXPECT_TRUE(handle.IsDone()) << "the rest at once when hurried: " << handle.Error();
}

TEST_F(LoadingTest, BuiltScenesPrepareAheadAsleepInTreeOrderAndFailedOnesNever) {
    // B sits under A and C comes after both, so tree order is A, B, C. B's probe is its second
    // component, and C starts inactive.
    Write("scenes/extra.json", R"({"format": 1, "objects": [
        {"name": "A", "components": [{"type": "AheadProbe", "fields": {"value": 1}}],
         "children": [{"name": "B", "components": [{"type": "Target"}, {"type": "AheadProbe", "fields": {"value": 2}}]}]},
        {"name": "C", "active": false, "components": [{"type": "AheadProbe", "fields": {"value": 3}}]}]})");
    // The good probe comes before the bad component, so preparing objects as they are built,
    // rather than once the build has succeeded, would leave a call from D.
    Write("scenes/bad.json", R"({"format": 1, "objects": [
        {"name": "D", "components": [{"type": "AheadProbe"}, {"type": "Target", "fields": {"hits": "x"}}]}]})");
    AheadProbe::calls.clear();
    LoadHandle bad = assets().LoadSceneAsync("scenes/bad.json", LoadSceneMode::Single, false);
    engine.RunFrames(2);
    EXPECT_EQ(bad.Status(), AsyncOperationStatus::Failed);
    EXPECT_TRUE(AheadProbe::calls.empty()) << "a failed build leaves nothing to prepare";

    LoadHandle handle = assets().LoadSceneAsync("scenes/extra.json", LoadSceneMode::Single, false);
    engine.RunFrames(3);
    ASSERT_TRUE(handle.IsDone());
    // Every field is set, nothing is awake yet; inactive objects prepare too (they may wake later).
    EXPECT_EQ(AheadProbe::calls,
              (std::vector<std::string>{"prepare A 1 asleep", "prepare B 2 asleep", "prepare C 3 asleep"}));
    handle.ActivateAsync();
    engine.RunFrames(1);
    // Three prepare calls plus two awake calls. C is inactive and does not wake with the scene.
    EXPECT_EQ(AheadProbe::calls.size(), 5u);
    EXPECT_EQ(AheadProbe::calls[3], "awake A");
    EXPECT_EQ(AheadProbe::calls[4], "awake B");
}

TEST_F(LoadingTest, WorkTasksRunOnceWhoeverRunsThem) {
    // Many tasks: each runs exactly once, on the worker or in Wait, and Wait sees its result.
    std::vector<int> runs(64, 0);
    std::vector<std::shared_ptr<WorkTask>> tasks;
    // Each task has its own element and the vector is not resized while tasks run, so no two
    // threads touch the same counter and the references stay good.
    for (size_t i = 0; i < runs.size(); ++i) tasks.push_back(assets().RunOnWorker([&runs, i] { ++runs[i]; }));
    for (size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_TRUE(tasks[i]->Wait());
        EXPECT_TRUE(tasks[i]->IsDone());
        // Read only after Wait has returned, when the task is known to have finished.
        EXPECT_EQ(runs[i], 1) << "task " << i;
    }
    EXPECT_TRUE(tasks[0]->Wait()) << "waiting again returns at once";
    EXPECT_EQ(runs[0], 1);

    auto throws = assets().RunOnWorker([] { throw std::runtime_error("bad input"); });
    EXPECT_FALSE(throws->Wait()) << "a task that throws reports it instead of ending the worker";
    // Uses runs[0] again, which is free because task 0 is done: 1 from the first task and 1 from
    // this one make the 2 expected below.
    auto after = assets().RunOnWorker([&runs] { ++runs[0]; });
    EXPECT_TRUE(after->Wait());
    EXPECT_EQ(runs[0], 2) << "the worker goes on after a throwing task";
}

TEST(WorkTask, OneTheWorkerNeverReachedRunsInWait) {
    std::shared_ptr<WorkTask> task;
    // Declared outside the block, like the task, because the task may run after the engine is gone
    // and still writes to this counter.
    int runs = 0;
    {
        Engine engine;
        // The system may end before its worker reaches the task: Wait then runs it here. Either
        // way it runs once.
        task = engine.GetSystem<AssetSystem>().RunOnWorker([&runs] { ++runs; });
    }
    // By now the engine has been destroyed, so the handle has to work without its asset system.
    EXPECT_TRUE(task->Wait());
    EXPECT_EQ(runs, 1);
}

TEST_F(LoadingTest, ObjectHandleGivesASleepingTemplateToCopy) {
    LoadHandle a = assets().LoadAssetAsync("prefabs/kart.json");
    LoadHandle b;
    // Starts a second load of the same path from inside the first one's callback, so requests made
    // while completions are being reported are covered too. b is captured by reference and becomes
    // valid only then.
    a.OnCompleted([&](const LoadHandle&) { b = assets().LoadAssetAsync("prefabs/kart.json"); });
    engine.RunFrames(1);
    ASSERT_EQ(a.Status(), AsyncOperationStatus::Succeeded) << a.Error();
    auto* prefab = a.ResultAs<GameObject>();
    ASSERT_TRUE(prefab);
    // -1 is the value from before any Awake; the hits of 2 would show here if the template had
    // woken.
    EXPECT_EQ(prefab->GetComponent<Target>()->hitsSeenInAwake, -1) << "the template never wakes";
    EXPECT_FALSE(FindObjectOfType<Target>(true)) << "nor is it found among scene objects";

    GameObject* holder = GameObject::Create("Holder");
    // The copy wakes as it is made, so its Awake has already seen the 2 from kart.json on the next
    // line.
    GameObject* copy = Instantiate(prefab, holder->GetTransform(), true);
    EXPECT_EQ(copy->GetComponent<Target>()->hitsSeenInAwake, 2);

    // The load begun in the callback gets a frame of its own to finish.
    engine.RunFrames(1);
    ASSERT_TRUE(b.IsDone());
    EXPECT_EQ(b.Result(), prefab) << "one asset per content path";
    // A Ref tests false once its object is destroyed, which lets the lines below watch the
    // template's life without holding it.
    Ref<GameObject> template_(prefab);
    // Two loads gave two holds on one template. The first release leaves one, and the second ends
    // it.
    assets().Release(a);
    EXPECT_TRUE(template_) << "still held by the second handle";
    assets().Release(b);
    EXPECT_FALSE(template_) << "released by every handle";
    EXPECT_FALSE(a.IsValid());
    EXPECT_FALSE(a.Result());
    EXPECT_TRUE(copy->GetComponent<Target>()) << "copies are the caller's";

    // Taken after everything above is settled, so any object left by the early release would show
    // as a higher count.
    const size_t live = ObjectTable::LiveCount();
    LoadHandle early = assets().LoadAssetAsync("prefabs/kart.json");
    assets().Release(early);  // released before it arrived: nothing is kept for it
    engine.RunFrames(1);
    EXPECT_TRUE(early.IsDone());
    EXPECT_FALSE(early.Result());
    EXPECT_EQ(ObjectTable::LiveCount(), live);
}

// The copy stock: what one frame took, made again asleep while a background scene waits built;
// taking a stocked copy is what a fresh copy is (woken under its parent, with its local pose).
TEST_F(LoadingTest, CopyStockRefillsWhileASceneWaitsAheadAndHandsOutWhatItMade) {
    Write("prefabs/probe.json", R"({"format": 1, "objects": [
        {"name": "Probe", "components": [{"type": "AheadProbe", "fields": {"value": 5}}]}]})");
    LoadHandle prefabLoad = assets().LoadAssetAsync("prefabs/probe.json");
    engine.RunFrames(1);
    auto* prefab = prefabLoad.ResultAs<GameObject>();
    ASSERT_TRUE(prefab) << prefabLoad.Error();
    // Moves the template itself, so copies made from here on start with this local position.
    prefab->GetTransform()->SetLocalPosition({1, 2, 3});
    CopyStock& stock = engine.GetSystem<CopyStock>();
    GameObject* holder = GameObject::Create("Holder");
    holder->GetTransform()->SetPosition({10, 0, 0});
    // Clears what earlier tests left, so the sizes checked below count only this test's calls.
    AheadProbe::calls.clear();

    // Two taken in one frame with nothing stocked: made at once, and the target is two.
    GameObject* fresh = stock.Take(prefab, holder->GetTransform());
    ASSERT_TRUE(fresh && stock.Take(prefab, holder->GetTransform()));
    // Both copies woke in Take, and neither was asked to prepare ahead.
    EXPECT_EQ(AheadProbe::calls, (std::vector<std::string>{"awake Probe", "awake Probe"}));
    engine.RunFrames(3);
    EXPECT_EQ(stock.Ready(prefab), 0u) << "nothing is made while no scene waits ahead";

    // Loaded but not activated, which is the waiting state in which the stock may fill.
    LoadHandle ahead = assets().LoadSceneAsync("scenes/extra.json", LoadSceneMode::Additive, false);
    ahead.SetBackground(true);
    // Enough frames for the scene to finish loading and then for two copies at one a frame.
    engine.RunFrames(6);
    ASSERT_TRUE(ahead.IsDone()) << ahead.Error();
    EXPECT_EQ(stock.Ready(prefab), 2u) << "one a frame, up to what a frame took";
    // Further frames must not push the stock past its target of two.
    engine.RunFrames(2);
    EXPECT_EQ(stock.Ready(prefab), 2u);
    // Still just the two calls from the fresh copies, so making a stocked copy calls neither Awake
    // nor PrepareAhead.
    EXPECT_EQ(AheadProbe::calls.size(), 2u) << "stocked copies sleep";

    GameObject* taken = stock.Take(prefab, holder->GetTransform());
    ASSERT_TRUE(taken);
    EXPECT_EQ(stock.Ready(prefab), 1u);
    EXPECT_EQ(AheadProbe::calls.size(), 3u) << "it woke where it went";
    EXPECT_EQ(taken->GetTransform()->Parent(), holder->GetTransform());
    EXPECT_EQ(taken->GetComponent<AheadProbe>()->value, 5);
    // The holder stands at x = 10 and the local position is (1, 2, 3), so the world position is
    // (11, 2, 3).
    EXPECT_EQ(taken->GetTransform()->Position(), Vector3(11, 2, 3)) << "the original's local pose";
    EXPECT_EQ(taken->name, fresh->name);

    // No frame has run since that Take, so it still counts as this frame's.
    EXPECT_EQ(stock.TakenThisFrame(prefab), 1u);
    // Raises the target above what frames have taken. With one copy ready, two more are needed,
    // which three frames cover at one a frame.
    stock.Expect(prefab, 3);  // a caller that picks among several asks for more of each
    engine.RunFrames(3);
    EXPECT_EQ(stock.Ready(prefab), 3u);
    // The count starts again with each frame, while the raised target has lasted through three.
    EXPECT_EQ(stock.TakenThisFrame(prefab), 0u);

    // Once the scene is in, no more are made.
    ahead.ActivateAsync();
    engine.RunFrames(1);
    // Leaves 2 of the 3 copies, and the frames after it must not bring the third back, because no
    // scene waits any more.
    stock.Take(prefab, holder->GetTransform());
    engine.RunFrames(3);
    EXPECT_EQ(stock.Ready(prefab), 2u);
}

TEST_F(LoadingTest, FailedLoadsCompleteWithAReason) {
    struct Case {
        std::string what;
        LoadHandle handle;
        const char* reason;
    };
    // The loads start as this list is built, and all of them fail in different places: finding the
    // file, reading a field, checking the path, and looking up the scene. "bad" is a scene name
    // rather than a path, yet its error still gives the full path.
    std::vector<Case> cases = {
        {"missing", assets().LoadAssetAsync("prefabs/none.json"), "missing content file 'prefabs/none.json'"},
        {"broken", assets().LoadAssetAsync("prefabs/broken.json"),
         "prefabs/broken.json:/objects/0/components/0/fields/hits:"},
        {"escaping", assets().LoadAssetAsync("../secret.json"), "may not leave the content root"},
        {"unlisted scene", assets().LoadSceneAsync("scenes/nowhere.json"), "is not in build.json"},
        {"broken scene", assets().LoadSceneAsync("bad"),
         "scenes/bad.json:/objects/1/components/0/fields/hits:"},
    };
    int callbacks = 0;
    for (auto& c : cases) c.handle.OnCompleted([&](const LoadHandle&) { ++callbacks; });
    engine.RunFrames(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.handle.IsDone());
        EXPECT_EQ(c.handle.Status(), AsyncOperationStatus::Failed);
        EXPECT_NE(c.handle.Error().find(c.reason), std::string::npos) << c.handle.Error();
        EXPECT_FALSE(c.handle.Result());
    }
    // Five loads and one callback each: a failure completes a handle just once, as a success does.
    EXPECT_EQ(callbacks, 5);
    EXPECT_FALSE(GameObject::Find("A")) << "nothing of a failed scene is left";
}

TEST_F(LoadingTest, SettingsAssetsAreSharedAndFallBackToDefaults) {
    // Resource names leave out the resources/ folder and the .json ending, so this file is loaded
    // as "Settings/Test".
    Write("resources/Settings/Test.json",
          R"({"format": 1, "type": "TestSettings", "fields": {"key": "abc"}})");
    auto* settings = Resources::Load<TestSettings>("Settings/Test");
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->key, "abc");
    EXPECT_EQ(settings->interval, 30) << "unset fields keep the constructor default";
    EXPECT_EQ(Resources::Load<TestSettings>("Settings/Test"), settings);
    EXPECT_EQ(settings->Name(), "Test");

    // Plain Load gives null for a missing file, while LoadOrDefault builds an object with the
    // constructor's values.
    EXPECT_FALSE(Resources::Load<TestSettings>("Settings/Missing"));
    auto* fallback = Resources::LoadOrDefault<TestSettings>("Settings/Missing");
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->key, "default");
    // The fallback is kept under its path, so every caller shares one object here as well.
    EXPECT_EQ(Resources::LoadOrDefault<TestSettings>("Settings/Missing"), fallback);
    EXPECT_FALSE(Resources::Load("../build")) << "a resource path may not leave the content root";

    // Assets that refer to each other load once each and get each other.
    Write("resources/Settings/A.json",
          R"({"format": 1, "type": "TestSettings", "fields": {"next": "resources/Settings/B.json"}})");
    // Written before either is loaded, because loading A brings in B through its next field.
    Write("resources/Settings/B.json",
          R"({"format": 1, "type": "TestSettings", "fields": {"next": "resources/Settings/A.json"}})");
    auto* a = Resources::Load<TestSettings>("Settings/A");
    ASSERT_TRUE(a);
    ASSERT_TRUE(a->next);
    // Following next twice leads from A to B and back to the same A, so the loop neither recurses
    // without end nor makes a second copy.
    EXPECT_EQ(a->next->next.Get(), a);
    EXPECT_EQ(Resources::Load<TestSettings>("Settings/B"), a->next.Get());

    // Resources can hold prefabs too; these load as a GameObject that serves as the original for
    // Instantiate.
    Write("resources/Prefabs/Window.json", R"({"format": 1, "objects": [{"name": "Window"}]})");
    auto* window = Resources::Load<GameObject>("Prefabs/Window");
    ASSERT_TRUE(window);
    EXPECT_EQ(Instantiate(window)->name, "Window");
}

}  // namespace
}  // namespace kl::test
