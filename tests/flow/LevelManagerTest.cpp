// The level manager over real content files: boot, progression, reload, the end road's travels
// and the screens shown when a load fails.

#include "FlowFixture.h"
#include "platform/core/Log.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Selectable.h"

namespace kl::test {
namespace {

using Flow = FlowTest;

// With no manager in the scene the static calls still have to answer: levels run on their own, the
// total reads -1, there is no end road copy, and completing a level leaves the store without a
// curLevelNum key.
TEST_F(Flow, WithoutAManagerALevelRunsByItself) {
    EXPECT_FALSE(LevelManagerV2::IsOk());
    EXPECT_TRUE(LevelManagerV2::MetaEnabled());
    EXPECT_EQ(LevelManagerV2::TotalLevelNum(), -1);
    EXPECT_EQ(LevelManagerV2::EndRoadCloned(), nullptr);
    LevelManagerV2::SetActiveEndRoadColliders(true);  // nothing to switch, nothing breaks
    LevelManagerV2::DoNextLevelCalculation();
    EXPECT_FALSE(Prefs::HasKey("curLevelNum"));
}

TEST_F(Flow, FirstStartWithAnEmptyStoreBootsIntoTheFirstLevel) {
    // Listening starts before the boot so that the start event raised during the boot is caught;
    // the event carries the displayed level number.
    std::vector<int> started;
    Listen(LevelManagerV2::OnStartLevel, started);
    LevelManagerV2* m = Boot();
    EXPECT_TRUE(LevelManagerV2::IsOk());
    // The total is one less than the number of scenes: the default list holds three levels and
    // this reports 2.
    EXPECT_EQ(LevelManagerV2::TotalLevelNum(), 2);
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), -1) << "unknown until boot has read the store";
    EXPECT_EQ(m->GetGameObject()->GetScene(), engine().Scenes().PersistentScene());
    EXPECT_EQ(Time::TargetFrameRate(), 60);

    // The returned frame count is checked below: 0.3 s at 60 frames a second is 18 frames at the
    // least, and the upper bound of 26 leaves eight more for loading and activating the scene.
    const int frames = RunUntil([] { return LevelManagerV2::BootFinished(); });
    EXPECT_EQ(ActiveScene(), "level1");
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 1);
    EXPECT_EQ(LevelManagerV2::CurRealLevelNum(), 1);
    EXPECT_EQ(LevelManagerV2::NextRealLevelNum(), 2);
    EXPECT_EQ(LevelManagerV2::levelToLoadImmediately, 0);
    EXPECT_EQ(started, (std::vector<int>{1}));
    EXPECT_EQ(Prefs::GetInt("curRealLevelNum", -9), 1);
    // The first load already counts towards the review prompt, so a fresh store holds 1 after the
    // boot.
    EXPECT_EQ(Prefs::GetInt("CC_STORE_REVIEW", 0), 1);
    // The minimum boot time holds the level back: 0.3 s at 60 frames a second.
    EXPECT_GE(frames, 18);
    EXPECT_LE(frames, 26);
    // The loading screen may already have been destroyed at this point, and its fill image with
    // it, so a missing image counts as a full bar.
    EXPECT_FLOAT_EQ(m->loaderFill ? m->loaderFill->fillAmount : 1.0f, 1.0f);
    // The loading screen is only checked one frame after the boot has finished, which gives its
    // destruction time to take effect.
    engine().RunFrames(1);
    EXPECT_FALSE(m->loaderUI) << "the loading screen is gone after the first level";
    EXPECT_TRUE(LevelManagerV2::GetCartAndSkinLoader());
    EXPECT_EQ(LevelManagerV2::GetCartAndSkinLoader()->carts.size(), 1u);
}

// The equipped cart's and rider's models are loaded during the boot, not in the first level's
// first frame: once the level is in they are served from the cache even with their files gone. A
// broken model does not hold the boot.
TEST_F(Flow, TheEquippedLooksAreLoadedBeforeTheFirstLevel) {
    // The smallest content the loader accepts here: one named object without components.
    const std::string model = R"({"format": 1, "objects": [{"name": "Model"}]})";
    Write("prefabs/cart1.json", model);
    Write("prefabs/rider1a.json", model);
    Write("prefabs/cart2.json", model);
    // A number where the object's name should be a string makes this model fail to load.
    Write("prefabs/broken.json", R"({"format": 1, "objects": [{"name": 5}]})");
    // Two carts are listed but only cart 1 is equipped, so cart 2 shows that models which are not
    // in use stay unloaded. The broken model is the second variant of skin 1, next to one that
    // loads.
    Write("prefabs/cartandskin.json", R"({"format": 1, "objects": [
        {"name": "Cart And Skin Loader", "components": [{"type": "CartAndSkinLoader", "fields": {
          "carts": [{"cart": 1, "model": "prefabs/cart1.json"}, {"cart": 2, "model": "prefabs/cart2.json"}],
          "skins": [{"skin": 1, "variants": ["prefabs/rider1a.json", "prefabs/broken.json"]}]}}]}]})");
    LogCapture log;
    Boot();
    RunUntil([] { return LevelManagerV2::BootFinished(); });
    ASSERT_EQ(ActiveScene(), "level1");
    // With the files deleted, LoadNow can succeed only from the cache, so success below proves
    // that the boot loaded the model and failure proves that it did not.
    for (const char* path : {"prefabs/cart1.json", "prefabs/rider1a.json", "prefabs/cart2.json"})
        std::filesystem::remove(root_ / path);
    std::string error;
    AssetSystem& assets = AssetSystem::Current();
    EXPECT_TRUE(assets.LoadNow("prefabs/cart1.json", error)) << error;
    EXPECT_TRUE(assets.LoadNow("prefabs/rider1a.json", error)) << error;
    EXPECT_FALSE(assets.LoadNow("prefabs/cart2.json", error)) << "only the equipped cart is loaded ahead";
    EXPECT_TRUE(log.Contains("prefabs/broken.json")) << "the broken model is reported";
}

TEST_F(Flow, StoredRealLevelsOutOfRangeAreRepairedBeforeLoading) {
    struct Case {
        int stored;
        const char* scene;
        int written;
    };
    // The list has three scenes. 0 and -3 lie below the first level and become 1; 9 lies past the
    // last and becomes 2, the level play continues from once the list is done. The corrected
    // number also replaces the stored one.
    for (const Case& c : {Case{0, "level1", 1}, Case{-3, "level1", 1}, Case{9, "level2", 2}}) {
        // Each case needs its own store and engine, or the number repaired by the previous case
        // would be the one read.
        Prefs::DeleteAll();
        Prefs::SetInt("curRealLevelNum", c.stored);
        StartEngine();
        ASSERT_TRUE(BootToLevel()) << c.stored;
        EXPECT_EQ(ActiveScene(), c.scene) << c.stored;
        EXPECT_EQ(Prefs::GetInt("curRealLevelNum", 0), c.written) << c.stored;
    }
}

TEST_F(Flow, LevelsAdvanceWrapAfterTheLastAndSurviveARestart) {
    std::vector<int> started, completed;
    Listen(LevelManagerV2::OnStartLevel, started);
    Listen(LevelManagerV2::OnCompleteLevel, completed);
    ASSERT_TRUE(BootToLevel());
    std::vector<std::string> scenes;
    // Four completions go once past the end of the three scenes: level 1 leads to 2 and 3, then
    // back to 2 and 3. The first level is not played again.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(LevelShellKeys::CompleteLevel());
        // CompleteLevel returns false while the next scene is loading, so a repeated request can't
        // advance the numbers twice.
        EXPECT_FALSE(LevelShellKeys::CompleteLevel()) << "no second completion while loading";
        RunUntil([] { return !LevelManagerV2::IsLoading(); });
        scenes.push_back(ActiveScene());
    }
    EXPECT_EQ(scenes, (std::vector<std::string>{"level2", "level3", "level2", "level3"}));
    // The displayed number keeps counting while the scenes repeat: after four completions it is 5,
    // although the scene is level3.
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 5);
    EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(completed, (std::vector<int>{1, 2, 3, 4}));

    // A new process reads the same store and goes on where the player was.
    StartEngine();
    ASSERT_TRUE(BootToLevel());
    EXPECT_EQ(ActiveScene(), "level3");
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 5);
    // The plan survives the restart too: level 3 is the last of the list, so real level 2 follows.
    EXPECT_EQ(LevelManagerV2::NextRealLevelNum(), 2);
}

TEST_F(Flow, RandomContinuationWithThreeAndTwoScenes) {
    // Two different seeds must give the same scenes, because at each step of this short list only
    // one candidate is left to draw.
    for (uint32_t seed : {1u, 77u}) {
        Prefs::DeleteAll();
        Prefs::SetInt("curLevelNum", 2);
        Prefs::SetInt("curRealLevelNum", 2);
        StartEngine(seed);
        // Real level 2 is current and 3 is already planned at boot, so the first completion goes
        // to level3 before a random choice takes effect.
        ASSERT_TRUE(BootToLevel({.loadRandomlyAfterDone = true}));
        std::vector<std::string> scenes;
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(LevelShellKeys::CompleteLevel());
            RunUntil([] { return !LevelManagerV2::IsLoading(); });
            scenes.push_back(ActiveScene());
        }
        // 2 → 3; then 3's only candidate is itself; then 3 leaves only 2.
        EXPECT_EQ(scenes, (std::vector<std::string>{"level3", "level3", "level2"})) << seed;
    }
    Prefs::DeleteAll();
    Prefs::SetInt("curRealLevelNum", 2);
    StartEngine(5);
    // With two scenes the draw has nothing to choose from: the first level is excluded and level 2
    // is the one just completed. The plan falls back to real level 2 instead of leaving the list.
    ASSERT_TRUE(BootToLevel({.sceneCount = 2, .loadRandomlyAfterDone = true}));
    ASSERT_TRUE(LevelShellKeys::CompleteLevel());
    RunUntil([] { return !LevelManagerV2::IsLoading(); });
    EXPECT_EQ(ActiveScene(), "level2") << "two scenes: no candidate, real level 2 follows";
    EXPECT_EQ(LevelManagerV2::NextRealLevelNum(), 2);
}

TEST_F(Flow, ReviewFallsDueOnTheFifthTenthAndTwentiethLoad) {
    ASSERT_TRUE(BootToLevel());  // load 1
    std::vector<int> due;
    for (int load = 2; load <= 20; ++load) {
        // Even loads complete a level and odd ones restart it, which shows that both kinds are
        // counted. Load 5, for instance, is a restart and is due.
        ASSERT_TRUE(load % 2 ? LevelShellKeys::RestartLevel() : LevelShellKeys::CompleteLevel());
        // The flag has to be read right after the request, while the load is still running; it is
        // cleared again once the level is in.
        if (LevelManagerV2::ShowReview()) due.push_back(load);
        RunUntil([] { return !LevelManagerV2::IsLoading(); });
        engine().RunFrames(2);
        EXPECT_FALSE(LevelManagerV2::ShowReview()) << "cleared once the level is in";
    }
    // Load 15 is absent: after the fifth load only multiples of ten are due.
    EXPECT_EQ(due, (std::vector<int>{5, 10, 20}));
    EXPECT_EQ(Prefs::GetInt("CC_STORE_REVIEW", 0), 20);
}

TEST_F(Flow, AReloadKeepsTheNumbersAndTheStore) {
    std::vector<int> started, reloaded;
    ASSERT_TRUE(BootToLevel());
    ASSERT_TRUE(LevelShellKeys::CompleteLevel());
    RunUntil([] { return !LevelManagerV2::IsLoading(); });
    // The listeners are attached only now, after level 2 has started, so what they record comes
    // from the reload alone.
    Listen(LevelManagerV2::OnStartLevel, started);
    Listen(LevelManagerV2::OnReloadLevel, reloaded);
    const char* keys[] = {"curLevelNum", "curRealLevelNum", "nextLevelNum", "nextRealLevelNum"};
    std::vector<int> before;
    // The default of -99 is no valid level number, so a key that is missing before the reload and
    // written by it would show up as a difference.
    for (const char* k : keys) before.push_back(Prefs::GetInt(k, -99));
    // The Ref turns null when its scene is destroyed, which is how the test tells a newly loaded
    // level2 from the old one left in place.
    const Ref<Scene> oldScene(engine().Scenes().GetActiveScene());
    GameObject* oldMarker = GameObject::Find("Level 2");
    ASSERT_TRUE(oldMarker);

    ASSERT_TRUE(LevelShellKeys::RestartLevel());
    RunUntil([] { return !LevelManagerV2::IsLoading(); });
    EXPECT_EQ(ActiveScene(), "level2");
    EXPECT_FALSE(oldScene) << "a fresh copy of the level";
    // A reload raises OnReloadLevel with the displayed number and leaves OnStartLevel silent, so
    // listeners can tell a retry from a new level.
    EXPECT_EQ(reloaded, (std::vector<int>{2}));
    EXPECT_TRUE(started.empty());
    std::vector<int> after;
    for (const char* k : keys) after.push_back(Prefs::GetInt(k, -99));
    EXPECT_EQ(after, before);
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 2);
}

TEST_F(Flow, TheEndRoadCopyTravelsFromLevelToLevel) {
    LevelManagerV2* m = Boot();
    // This stops as soon as the copy exists, before the first level takes it, so the checks below
    // see it still parented to the manager.
    RunUntil([] { return LevelManagerV2::EndRoadCloned() != nullptr; });
    GameObject* copy = LevelManagerV2::EndRoadCloned();
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->GetTransform()->Parent(), m->GetTransform());
    EXPECT_NE(copy, m->LoadedEndRoad()) << "a copy, not the loaded template";
    ASSERT_TRUE(m->EndCols());
    // The end road has three colliders and one of them is authored off. Only the two that were on
    // are remembered, so switching them back on later can't enable the third.
    EXPECT_EQ(m->EndCols()->size(), 2u) << "only colliders on when copied";
    EXPECT_EQ(CollidersOn(), (std::vector<bool>{false, false, false}));

    // A Ref instead of the raw pointer, because the question is whether this same copy survives
    // the scene changes; it would turn null if the copy were destroyed.
    const Ref<GameObject> ref(copy);
    RunUntil([] { return LevelManagerV2::BootFinished(); });
    // True only when the named level is in the scene, the copy is still alive and its parent is
    // the transform of that level's EndRoadContentLoader.
    auto anchored = [&](const char* level) {
        auto* anchor = FindObjectOfType<EndRoadContentLoader>();
        return anchor && GameObject::Find(level) && ref &&
               ref->GetTransform()->Parent() == anchor->GetTransform();
    };
    EXPECT_TRUE(anchored("Level 1"));
    // The anchor's position differs by level, z 51 in level 1 and 52 in level 2, so the second
    // position check fails if the copy keeps its old place.
    EXPECT_EQ(ref->GetTransform()->Position(), Vector3(0, 0, 51));

    ASSERT_TRUE(LevelShellKeys::RestartLevel());
    // Checked before any frame has run: the copy must leave the level during the restart call
    // itself, or it would be destroyed along with the old scene.
    EXPECT_EQ(ref->GetTransform()->Parent(), m->GetTransform()) << "handed back before the reload";
    RunUntil([] { return !LevelManagerV2::IsLoading(); });
    EXPECT_TRUE(anchored("Level 1"));

    ASSERT_TRUE(LevelShellKeys::CompleteLevel());
    RunUntil([] { return !LevelManagerV2::IsLoading(); });
    EXPECT_TRUE(anchored("Level 2"));
    EXPECT_EQ(ref->GetTransform()->Position(), Vector3(0, 0, 52));
    EXPECT_EQ(LevelManagerV2::EndRoadCloned(), ref.Get());
}

TEST_F(Flow, EndRoadCollidersStayOffForTwoFramesAndAnOffOneStaysOff) {
    Boot();
    int activatedAt = -1;
    // Notes the frame in which level1 is loaded, so that the samples below start at that frame.
    const ListenerId id = engine().Scenes().sceneLoaded.Add([&](Scene* s, LoadSceneMode) {
        if (s->GetName() == "level1") activatedAt = int(engine().TimeData().frameCount);
    });
    RunUntil([&] { return activatedAt >= 0; });
    std::vector<std::vector<bool>> perFrame;
    for (int i = 0; i < 5; ++i) {
        // The state is sampled before the frame runs: entry 0 is the end of the frame that loaded
        // the level, and entry 3 is the state three frames later.
        perFrame.push_back(CollidersOn());
        engine().Frame();
    }
    // The listener writes to a local variable of this test, so it has to be removed before that
    // variable goes out of scope.
    engine().Scenes().sceneLoaded.Remove(id);
    const std::vector<bool> off{false, false, false}, on{true, true, false};
    EXPECT_EQ(perFrame[0], off) << "the frame the level started";
    EXPECT_EQ(perFrame[1], off);
    EXPECT_EQ(perFrame[2], off);
    EXPECT_EQ(perFrame[3], on) << "on from the third frame; the one authored off never";

    ASSERT_TRUE(LevelShellKeys::CompleteLevel());
    EXPECT_EQ(CollidersOn(), off) << "off while the copy waits under the manager";
    RunUntil([] { return !LevelManagerV2::IsLoading(); });
    // Three frames after the load match entry 3 of the first level, so the delay applies again in
    // the next level.
    engine().RunFrames(3);
    EXPECT_EQ(CollidersOn(), on);
}

TEST_F(Flow, ALevelWithoutAnAnchorLeavesTheCopyWithTheManager) {
    LevelManagerV2* m = nullptr;
    // Real levels count from 1 and the extra scene follows the three standard ones, so 4 selects
    // noanchor.
    Prefs::SetInt("curRealLevelNum", 4);
    m = Boot({.extraScenes = {"scenes/noanchor.json"}});
    RunUntil([] { return LevelManagerV2::BootFinished(); });
    EXPECT_EQ(ActiveScene(), "noanchor");
    ASSERT_TRUE(LevelManagerV2::EndRoadCloned());
    EXPECT_EQ(LevelManagerV2::EndRoadCloned()->GetTransform()->Parent(), m->GetTransform());
}

TEST_F(Flow, AFailedLevelLoadShowsARetryScreenAndRetryLoadsIt) {
    LogCapture log;
    std::vector<int> started;
    Listen(LevelManagerV2::OnStartLevel, started);
    Prefs::SetInt("curRealLevelNum", 4);
    Boot({.extraScenes = {"scenes/broken.json"}});
    RunUntil([] { return LevelManagerV2::ErrorScreen() != nullptr; });
    LoadErrorScreen* screen = LevelManagerV2::ErrorScreen();
    ASSERT_TRUE(screen);
    // Half a second with the screen up shows that the manager doesn't retry, start the level or
    // finish the boot on its own.
    engine().RunFrames(30);
    EXPECT_TRUE(log.Contains("Scene load error on LevelManagerV2"));
    EXPECT_NE(ActiveScene(), "broken") << "nothing activated";
    EXPECT_FALSE(LevelManagerV2::BootFinished());
    EXPECT_TRUE(started.empty());
    ASSERT_TRUE(screen->CanRetry());
    ASSERT_TRUE(screen->RetryButton());

    // Valid content is put in place before the button is pressed, so the retry has to read the
    // file again and can't reuse the failed result.
    Write("scenes/broken.json", LevelScene(4));
    screen->RetryButton()->onClick.Invoke();
    RunUntil([] { return LevelManagerV2::BootFinished(); });
    EXPECT_EQ(ActiveScene(), "broken");
    EXPECT_TRUE(GameObject::Find("Level 4"));
    // The event carries the displayed number, which is 1 in this store, and not the real level 4
    // that was loaded.
    EXPECT_EQ(started, (std::vector<int>{1}));
    engine().RunFrames(1);
    EXPECT_FALSE(LevelManagerV2::ErrorScreen());
}

TEST_F(Flow, AFailedExtraObjectHoldsTheBootOnARetryScreenWhileTheBarRunsItsStages) {
    LogCapture log;
    // The end road prefab has no file yet, so its load fails and the boot can't finish; that keeps
    // the bar on screen long enough to sample all its stages.
    LevelManagerV2* m = Boot({.endRoad = "prefabs/late.json"});
    // Fill of the bar at the end of each frame, for the first two seconds.
    std::vector<float> fill;
    for (int i = 0; i < 120; ++i) {
        engine().Frame();
        fill.push_back(m->loaderFill->fillAmount);
    }
    // Turns a time into the sample at the end of that frame: 0.4 s is 24 frames, so it reads
    // fill[23], the 24th entry.
    auto at = [&](double seconds) { return fill[size_t(seconds * 60) - 1]; };
    EXPECT_GT(at(0.2), 0.0f);
    EXPECT_LT(at(0.2), 0.1f);
    EXPECT_NEAR(at(0.4), 0.1f, 1e-4) << "first stage: 0.1 over 0.3 s after one frame";
    EXPECT_NEAR(at(0.45), 0.1f, 1e-4) << "pause";
    EXPECT_GT(at(0.7), 0.1f);
    EXPECT_NEAR(at(1.0), 0.7f, 1e-4) << "second stage: 0.7 over 0.4 s";
    EXPECT_NEAR(at(1.05), 0.7f, 1e-4) << "pause";
    EXPECT_NEAR(at(1.7), 0.9f, 1e-4) << "third stage: 0.9 over 0.4 s";
    EXPECT_NEAR(at(2.0), 0.9f, 1e-4) << "and there it waits";
    // The bar may pause but must not move backwards, also where one stage hands over to the next.
    for (size_t i = 1; i < fill.size(); ++i) ASSERT_GE(fill[i], fill[i - 1]) << i;

    LoadErrorScreen* screen = LevelManagerV2::ErrorScreen();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(log.Contains("the end road did not load"));
    EXPECT_FALSE(LevelManagerV2::BootFinished());
    // Only the part that failed needs loading again, so the handle of the cart and skin loader
    // stays valid behind the error screen.
    EXPECT_TRUE(m->CartAndSkinLoaderHandle().IsValid()) << "what did load is kept";

    Write("prefabs/late.json", R"({"format": 1, "objects": [{"name": "Late Road"}]})");
    screen->RetryButton()->onClick.Invoke();
    RunUntil([] { return LevelManagerV2::BootFinished(); });
    EXPECT_EQ(ActiveScene(), "level1");
    ASSERT_TRUE(LevelManagerV2::EndRoadCloned());
    EXPECT_EQ(LevelManagerV2::EndRoadCloned()->name, "Late Road");
}

// While a load is in flight nothing else is started: the numbers already name the level that
// load brings. A second request is refused with a log line, and the load in flight still lands
// with the end road on its anchor.
TEST_F(Flow, ARequestWhileALoadIsInFlightIsRefusedAndTheLoadLandsWithTheEndRoad) {
    enum class First { GatedNextLevel, Reload };
    enum class Second { Reload, NextLevel };
    // The cases pair a load in flight with a refused second request. The gated ones end on level 2
    // with one completion; the reload ends on level 1 with none, since only the accepted request
    // counts.
    const struct Case {
        const char* name;
        First first;
        Second second;
        const char* lands;  // the level marker after the load
        int curLevel;       // the displayed number then (and stored)
        size_t reloads;     // OnReloadLevel raised
    } cases[] = {
        {"reload while a gated next level waits", First::GatedNextLevel, Second::Reload, "Level 2", 2, 0},
        {"two next-level loads in a row", First::GatedNextLevel, Second::NextLevel, "Level 2", 2, 0},
        {"a reload while a reload loads", First::Reload, Second::Reload, "Level 1", 1, 1},
    };
    std::vector<int> reloaded, completed;
    Listen(LevelManagerV2::OnReloadLevel, reloaded);
    Listen(LevelManagerV2::OnCompleteLevel, completed);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::DeleteAll();
        StartEngine();
        ASSERT_TRUE(BootToLevel());
        LogCapture log;
        reloaded.clear();
        completed.clear();
        // The gate captures this flag by reference, so it has to outlive the load; each pass waits
        // until the level is in before the flag goes out of scope.
        bool open = false;
        const Ref<GameObject> copy(LevelManagerV2::EndRoadCloned());

        // What the road's end and the level session do, in their order.
        if (c.first == First::GatedNextLevel) {
            // The order matters: the numbers advance first, and LoadNextLevel then loads the level
            // they name, waiting until the gate returns true.
            LevelManagerV2::DoNextLevelCalculation();
            ASSERT_TRUE(LevelManagerV2::LoadNextLevel([&open] { return open; }));
        } else {
            EndRoadContentLoader::OnLoadNextLevel();
            ASSERT_TRUE(LevelManagerV2::ReloadThisLevel());
        }
        // A few frames put the first load properly under way before the second request arrives.
        engine().RunFrames(3);
        if (c.second == Second::Reload) {
            EndRoadContentLoader::OnLoadNextLevel();
            EXPECT_FALSE(LevelManagerV2::ReloadThisLevel());
        } else {
            // The calculation has to be refused as well as the load. If it still advanced the
            // numbers, the game would show and store level 3 while level 2 comes in.
            LevelManagerV2::DoNextLevelCalculation();
            EXPECT_FALSE(LevelManagerV2::LoadNextLevel({}));
        }
        EXPECT_TRUE(log.Contains("refused"));
        if (c.first == First::GatedNextLevel) {
            // Twenty frames are given for the scene to load, so what still holds it back is the
            // closed gate. Opening it afterwards must let the same load finish.
            engine().RunFrames(20);
            EXPECT_EQ(ActiveScene(), "level1") << "the gate still holds the next level back";
            EXPECT_TRUE(LevelManagerV2::IsLoading());
            open = true;
        }
        RunUntil([] { return LevelManagerV2::InLevel(); });
        ASSERT_TRUE(LevelManagerV2::InLevel()) << "no deadlock";
        EXPECT_TRUE(CopyOnAnchorOf(c.lands));
        EXPECT_EQ(LevelManagerV2::EndRoadCloned(), copy.Get());
        EXPECT_EQ(LevelManagerV2::CurLevelNum(), c.curLevel);
        // The default of 1 lets a store without this key count as the first level, which matters
        // for the case that never leaves it.
        EXPECT_EQ(Prefs::GetInt("curLevelNum", 1), c.curLevel) << "the store names the level in play";
        EXPECT_EQ(completed.size(), size_t(c.curLevel - 1));
        EXPECT_EQ(reloaded.size(), c.reloads);
        EXPECT_FALSE(LevelManagerV2::ErrorScreen());

        // And the flow goes on as usual.
        ASSERT_TRUE(LevelShellKeys::CompleteLevel());
        RunUntil([] { return LevelManagerV2::InLevel(); });
        EXPECT_EQ(LevelManagerV2::CurLevelNum(), c.curLevel + 1);
        EXPECT_TRUE(CopyOnAnchorOf(c.curLevel == 1 ? "Level 2" : "Level 3"));
    }
}

// The road's end does not hand the copy back itself; the manager does, before the next scene
// replaces the one the copy sits in.
TEST_F(Flow, TheManagerHandsTheEndRoadBackBeforeTheNextLevelReplacesThisOne) {
    ASSERT_TRUE(BootToLevel());
    const Ref<GameObject> copy(LevelManagerV2::EndRoadCloned());
    ASSERT_TRUE(CopyOnAnchorOf("Level 1"));
    for (const char* next : {"Level 2", "Level 3"}) {
        LevelManagerV2::DoNextLevelCalculation();
        // An empty gate means there is nothing to wait for. EndRoadContentLoader::OnLoadNextLevel
        // is not called either, so only the manager can save the copy from the scene being
        // replaced.
        ASSERT_TRUE(LevelManagerV2::LoadNextLevel({}));
        RunUntil([] { return LevelManagerV2::InLevel(); });
        ASSERT_TRUE(copy) << next;
        EXPECT_TRUE(CopyOnAnchorOf(next));
    }
    ASSERT_TRUE(LevelManagerV2::ReloadThisLevel());
    RunUntil([] { return LevelManagerV2::InLevel(); });
    ASSERT_TRUE(copy);
    EXPECT_TRUE(CopyOnAnchorOf("Level 3"));
}

// A level whose numbers are stored but whose scene is gone: the retry screen first, then the game
// goes on with the next level that loads, and stores that one.
TEST_F(Flow, ALevelThatFailsItsRetryIsSkippedAndLaterLaunchesStartPastIt) {
    // The displayed level 4 is the second visit to real level 2, so the test can tell the two
    // numbers apart: skipping changes the real one to 3 and leaves the displayed one at 4.
    Prefs::SetInt("curLevelNum", 4);
    Prefs::SetInt("curRealLevelNum", 2);
    RemoveLevelFile(2);
    LogCapture log;
    std::vector<int> started;
    Listen(LevelManagerV2::OnStartLevel, started);
    Boot();
    RunUntil([] { return LevelManagerV2::ErrorScreen() != nullptr; });
    LoadErrorScreen* screen = LevelManagerV2::ErrorScreen();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->CanRetry());
    engine().RunFrames(5);
    EXPECT_FALSE(LevelManagerV2::BootFinished()) << "the first failure waits for the player";
    // The file is still missing, so this retry fails too. The second failure is what makes the
    // manager move on by itself.
    screen->RetryButton()->onClick.Invoke();

    RunUntil([] { return LevelManagerV2::BootFinished(); });
    ASSERT_TRUE(LevelManagerV2::BootFinished());
    EXPECT_EQ(ActiveScene(), "level3");
    EXPECT_TRUE(log.Contains("level 2 'scenes/level2.json' did not load again; going on with level 3"));
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 4) << "no level was reached in between";
    EXPECT_EQ(started, (std::vector<int>{4}));
    EXPECT_EQ(Prefs::GetInt("curRealLevelNum", 0), 3);
    EXPECT_EQ(Prefs::GetInt("curLevelNum", 0), 4);
    EXPECT_TRUE(CopyOnAnchorOf("Level 3"));
    engine().RunFrames(1);
    EXPECT_FALSE(LevelManagerV2::ErrorScreen());

    // The next launch starts where the game went on, without a screen (and stays there with the
    // level back).
    Write("scenes/level2.json", LevelScene(2));
    StartEngine();
    ASSERT_TRUE(BootToLevel());
    EXPECT_EQ(ActiveScene(), "level3");
}

// Leaving the level in play for one that fails: the level stays behind the screen (a failed
// reload too), and a failed retry goes on with the level after the one that failed.
TEST_F(Flow, ALevelLeftForOneThatFailsStaysUntilTheGameGoesOnPastIt) {
    // Each row removes the scene about to be loaded. Completing level 1 fails on level 2 and goes
    // on with 3; reloading level 1 fails on 1 and goes on with 2, with the displayed number still
    // at 1.
    const struct Case {
        const char* name;
        bool (*leave)();
        int removed;
        const char* scene;
        const char* marker;
        int curLevel, storedReal;
    } cases[] = {
        {"next level", &LevelShellKeys::CompleteLevel, 2, "level3", "Level 3", 2, 3},
        {"reload", &LevelShellKeys::RestartLevel, 1, "level2", "Level 2", 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Prefs::DeleteAll();
        // The files are written anew for each case, because the previous one deleted a level that
        // this one needs.
        for (int n = 1; n <= 3; ++n) Write("scenes/level" + std::to_string(n) + ".json", LevelScene(n));
        StartEngine();
        ASSERT_TRUE(BootToLevel());
        RemoveLevelFile(c.removed);
        ASSERT_TRUE(c.leave());
        RunUntil([] { return LevelManagerV2::ErrorScreen() != nullptr; });
        ASSERT_TRUE(LevelManagerV2::ErrorScreen());
        engine().RunFrames(5);
        EXPECT_EQ(ActiveScene(), "level1") << "nothing replaced the level in play";
        EXPECT_TRUE(GameObject::Find("Level 1"));
        EXPECT_TRUE(LevelManagerV2::EndRoadCloned()) << "the end road waits with the manager";
        EXPECT_FALSE(LevelShellKeys::CompleteLevel()) << "the screen is the way on";

        LevelManagerV2::ErrorScreen()->RetryButton()->onClick.Invoke();
        RunUntil([] { return LevelManagerV2::InLevel(); });
        EXPECT_EQ(ActiveScene(), c.scene);
        EXPECT_TRUE(CopyOnAnchorOf(c.marker));
        EXPECT_EQ(LevelManagerV2::CurLevelNum(), c.curLevel);
        EXPECT_EQ(Prefs::GetInt("curRealLevelNum", 0), c.storedReal);
        // The plan follows the level actually taken: after real level 3 the list wraps to 2, and
        // after 2 comes 3.
        EXPECT_EQ(LevelManagerV2::NextRealLevelNum(), c.storedReal == 3 ? 2 : 3)
            << "planned from the level taken";
    }
}

TEST_F(Flow, WhenNoLevelLoadsTheScreenSaysSoAndTheStoreIsKept) {
    Prefs::SetInt("curRealLevelNum", 2);
    for (int n = 1; n <= 3; ++n) RemoveLevelFile(n);
    LogCapture log;
    Boot();
    RunUntil([] { return LevelManagerV2::ErrorScreen() != nullptr; });
    ASSERT_TRUE(LevelManagerV2::ErrorScreen());
    LevelManagerV2::ErrorScreen()->RetryButton()->onClick.Invoke();
    // An error screen is already up when the retry is pressed, so waiting for a screen alone would
    // return at once; the wait has to look for the new message.
    RunUntil([] {
        const LoadErrorScreen* s = LevelManagerV2::ErrorScreen();
        return s && s->Message() == "No level could be loaded.";
    });
    ASSERT_TRUE(LevelManagerV2::ErrorScreen());
    EXPECT_EQ(LevelManagerV2::ErrorScreen()->Message(), "No level could be loaded.");
    EXPECT_TRUE(log.Contains("none of the 3 level scenes could be loaded"));
    EXPECT_FALSE(LevelManagerV2::BootFinished());
    // Trying the other levels must not move the current number when none of them loads, or the
    // player's place would be lost.
    EXPECT_EQ(LevelManagerV2::CurRealLevelNum(), 2);
    EXPECT_EQ(Prefs::GetInt("curRealLevelNum", 0), 2);

    // Content put back: the retry plays the stored level.
    Write("scenes/level2.json", LevelScene(2));
    // After a total failure the retry starts from the stored level 2 again, and not from the first
    // of the list.
    LevelManagerV2::ErrorScreen()->RetryButton()->onClick.Invoke();
    RunUntil([] { return LevelManagerV2::BootFinished(); });
    EXPECT_EQ(ActiveScene(), "level2");
}

// A session opened on a chosen level plays it as the first pass through the list reaches it, and
// leaves the player's stored progress as it was.
TEST_F(Flow, ALevelPlayedFirstByNameLeavesTheStoreAlone) {
    Prefs::SetInt("curLevelNum", 7);
    Prefs::SetInt("curRealLevelNum", 3);
    Prefs::SetInt("CC_STORE_REVIEW", 11);
    // The request is made before the boot that uses it. The stored values above differ from what
    // level2 gives, so a write to the store or a read from it would be noticed.
    LevelManagerV2::PlayFirst("scenes/level2.json");
    ASSERT_TRUE(BootToLevel());
    EXPECT_EQ(ActiveScene(), "level2");
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 2);
    EXPECT_EQ(LevelManagerV2::CurRealLevelNum(), 2);
    EXPECT_EQ(LevelManagerV2::NextLevelNum(), 3);
    EXPECT_EQ(LevelManagerV2::NextRealLevelNum(), 3);
    EXPECT_TRUE(CopyOnAnchorOf("Level 2"));
    EXPECT_FALSE(LevelManagerV2::instance->StoresProgress());
    ASSERT_TRUE(LevelShellKeys::CompleteLevel());
    RunUntil([] { return LevelManagerV2::InLevel(); });
    EXPECT_EQ(ActiveScene(), "level3");
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 3);
    EXPECT_EQ(Prefs::GetInt("curLevelNum", 0), 7);
    EXPECT_EQ(Prefs::GetInt("curRealLevelNum", 0), 3);
    // Boot and completion both normally store their plan; a key that is still missing shows that
    // neither did so in this session.
    EXPECT_FALSE(Prefs::HasKey("nextRealLevelNum"));
    // Two levels were loaded in this session and neither was counted towards the review prompt.
    EXPECT_EQ(Prefs::GetInt("CC_STORE_REVIEW", 0), 11);

    // Taken once: the next boot plays the stored level; a name that is no level is ignored.
    LogCapture log;
    // An unknown name is logged and dropped, and the boot falls back to the stored progress:
    // displayed level 7 on real level 3.
    LevelManagerV2::PlayFirst("scenes/demo.json");
    StartEngine();
    ASSERT_TRUE(BootToLevel());
    EXPECT_EQ(ActiveScene(), "level3");
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 7);
    EXPECT_TRUE(log.Contains("'scenes/demo.json' is not one of the level scenes"));
}

TEST_F(Flow, ASecondManagerDestroysItselfAndTheHandlesAreReleased) {
    LevelManagerV2* first = Boot();
    RunUntil([] { return LevelManagerV2::BootFinished(); });
    // Booting again without a new engine puts a second manager beside the first. It has to give
    // way within a frame and leave the static instance pointing at the first.
    LevelManagerV2* second = Boot();
    const Ref<LevelManagerV2> secondRef(second);
    engine().RunFrames(1);
    EXPECT_FALSE(secondRef);
    EXPECT_EQ(LevelManagerV2::instance.Get(), first);

    // These copies are taken while the manager lives, because its getters can't be used after the
    // destruction; the copies then show that the loads were released with it.
    LoadHandle endRoad = first->EndRoadHandle(), cart = first->CartAndSkinLoaderHandle();
    ASSERT_TRUE(endRoad.IsValid());
    ASSERT_TRUE(cart.IsValid());
    Destroy(first->GetGameObject());
    engine().RunFrames(1);
    EXPECT_FALSE(endRoad.IsValid());
    EXPECT_FALSE(cart.IsValid());
    EXPECT_FALSE(LevelManagerV2::IsOk());
}

}  // namespace
}  // namespace kl::test
