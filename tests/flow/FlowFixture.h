/*
 * Runs flow tests on a real engine and real content files in a scratch directory. SetUp registers
 * the types, points Content at the scratch root, writes the files and loads the boot scene; a test
 * then calls Boot or BootToLevel to make the level manager and steps frames. The content root and
 * Prefs are reached through static calls and outlast a test, so TearDown puts the first back and
 * closes the second. Static helpers look at the manager's end-road copy and its colliders, and
 * Listen records event values.
 */
#pragma once
// A throw-away content root with three small levels, an end road with colliders and a cart-and-skin
// loader, and a level manager built in code on top of it (the way boot.json builds it).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/flow/CartAndSkinLoader.h"
#include "game/flow/EndRoadContentLoader.h"
#include "game/flow/FlowLinks.h"
#include "game/flow/FlowTypes.h"
#include "game/flow/GameStarter.h"
#include "game/flow/LevelManagerV2.h"
#include "game/flow/LevelShellKeys.h"
#include "game/flow/LoadErrorScreen.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/EngineTypes.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Graphic.h"
#include "support/ScratchDir.h"

namespace kl::test {

struct BootOptions {
    // Scenes level1 up to this number go into the manager's list. The fixture writes files for 1
    // to 3, so a higher count names levels that have no file.
    int sceneCount = 3;
    bool loadRandomlyAfterDone = false;
    int levelStartNumAfterAllDone = 2;
    std::string endRoad = "prefabs/endroad.json";
    std::string cartAndSkinLoader = "prefabs/cartandskin.json";
    std::vector<std::string> extraScenes;  // appended to the manager's list
};

/// Counts the runs that the level's tap starts.
class CountingRunStarter final : public Behaviour, public IRunStarter {
public:
    // Must be set before StartRun, which does not check for null. CountRunStarts does so right
    // after adding the component.
    int* starts = nullptr;
    void DeclareImplementations(Implementations& out) override { out.Add<IRunStarter>(this); }
    void StartRun() override { ++*starts; }
};

/// A run starter that outlives the level scenes, counting into `starts`.
inline void CountRunStarts(int& starts) {
    GameObject* go = GameObject::Create("RunStarts");
    // A level load would otherwise destroy the counter along with its scene.
    DontDestroyOnLoad(go);
    go->AddComponent<CountingRunStarter>()->starts = &starts;
}

class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Component types must be known before a scene or prefab names them, and the files must
        // exist before StartEngine loads the boot scene.
        RegisterEngineTypes();
        RegisterFlowTypes();
        Application::SetHeadless(true);
        root_ = scratch_.Path();
        previousRoot_ = Content::Root();
        Content::SetRoot(root_);
        Prefs::UseMemory();
        WriteDefaultContent();
        StartEngine();
    }
    void TearDown() override {
        // The engine goes first, while the content root and the Prefs store that its objects may
        // use are still in place.
        engine_.reset();
        for (auto& [d, id] : listeners_) d->Remove(id);
        Prefs::Close();
        Content::SetRoot(previousRoot_);
    }

    void Write(const std::string& path, const std::string& text) {
        const auto file = root_ / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    // For 2 this gives a marker object "Level 2" and an end anchor at z = 52, so the anchors of
    // two levels differ in place. CopyOnAnchorOf looks for the marker by name, so the two must
    // agree.
    static std::string LevelScene(int n) {
        return R"({"format": 1, "objects": [
            {"name": "Level )" +
               std::to_string(n) + R"("},
            {"name": "Starter", "components": [{"type": "GameStarter"}]},
            {"name": "End Anchor", "transform": {"position": [0, 0, )" +
               std::to_string(50 + n) + R"(]},
             "components": [{"type": "EndRoadContentLoader"}]}]})";
    }
    void WriteDefaultContent() {
        Write("build.json", R"({"format": 1, "scenes": ["scenes/boot.json", "scenes/level1.json",
            "scenes/level2.json", "scenes/level3.json", "scenes/broken.json", "scenes/noanchor.json"]})");
        Write("scenes/boot.json", R"({"format": 1, "objects": [{"name": "Boot"}]})");
        for (int n = 1; n <= 3; ++n) Write("scenes/level" + std::to_string(n) + ".json", LevelScene(n));
        // A number stands where the other scenes have a name in text: a file that exists but is
        // malformed. The next one reads well but has no EndRoadContentLoader.
        Write("scenes/broken.json", R"({"format": 1, "objects": [{"name": 5}]})");
        Write("scenes/noanchor.json", R"({"format": 1, "objects": [{"name": "Bare"}]})");
        // Two colliders are on and Spare is off, so CollidersOn can show whether the off one stays
        // off when the others are switched.
        Write("prefabs/endroad.json", R"({"format": 1, "objects": [
            {"name": "End Road", "children": [
              {"name": "Floor", "components": [{"type": "BoxCollider", "fields": {"size": [6, 0.2, 30]}}]},
              {"name": "Gate", "components": [{"type": "BoxCollider"}]},
              {"name": "Spare", "components": [{"type": "BoxCollider", "enabled": false}]}]}]})");
        Write("prefabs/cartandskin.json", R"({"format": 1, "objects": [
            {"name": "Cart And Skin Loader", "components": [{"type": "CartAndSkinLoader", "fields": {
              "carts": [{"cart": 1, "model": null, "offset": {"front": 0.5, "back": -0.5}}],
              "skins": [{"skin": 1, "variants": []}]}}]}]})");
    }

    void StartEngine(uint32_t seed = 0) {
        // Destroys the old engine before the new one is built; assigning alone would build first
        // and have two alive at once. Content and Prefs are not touched here, so a test can start
        // again on the same stored values.
        engine_.reset();
        engine_ = std::make_unique<Engine>(EngineConfig{.seed = seed});
        Diagnostics diag;
        ASSERT_TRUE(engine_->GetSystem<AssetSystem>().InstallSceneProvider(diag)) << diag.Summary();
        engine_->Scenes().LoadScene("boot");
        engine_->RunFrames(1);
    }
    Engine& engine() { return *engine_; }

    /// The manager as boot.json makes it: inactive while its fields are set, then switched on.
    LevelManagerV2* Boot(const BootOptions& o = {}) {
        GameObject* go = GameObject::Create("Level Manager");
        go->SetActive(false);
        auto* m = go->AddComponent<LevelManagerV2>();
        for (int n = 1; n <= o.sceneCount; ++n)
            m->scenes.push_back({"scenes/level" + std::to_string(n) + ".json"});
        for (const auto& s : o.extraScenes) m->scenes.push_back({s});
        m->loadRandomlyAfterDone = o.loadRandomlyAfterDone;
        m->levelStartNumAfterAllDone = o.levelStartNumAfterAllDone;
        m->endRoad = {o.endRoad};
        m->cartAndSkinLoader = {o.cartAndSkinLoader};
        GameObject* ui = GameObject::Create("Loader UI", go->GetTransform());
        ui->SetActive(false);
        ui->AddComponent<RectTransform>();
        GameObject* fill = GameObject::Create("Fill", ui->GetTransform());
        fill->AddComponent<RectTransform>();
        auto* image = fill->AddComponent<Image>();
        image->type = ImageType::Filled;
        image->fillAmount = 0;
        m->loaderUI = ui;
        m->loaderFill = image;
        go->SetActive(true);
        return m;
    }
    /// Runs frames until the condition holds (at most `limit`); returns the frames run.
    template <typename F>
    int RunUntil(F condition, int limit = 600) {
        // The condition is tested before each frame, so one that already holds runs none. A result
        // equal to `limit` can mean either outcome, so test the condition again, as BootToLevel
        // does.
        int n = 0;
        while (!condition() && n < limit) {
            engine().Frame();
            ++n;
        }
        return n;
    }
    bool BootToLevel(const BootOptions& o = {}) {
        Boot(o);
        RunUntil([] { return LevelManagerV2::BootFinished(); });
        return LevelManagerV2::BootFinished();
    }
    std::string ActiveScene() {
        Scene* s = engine().Scenes().GetActiveScene();
        return s ? s->GetName() : "";
    }
    void Listen(OnDoAnything<int>& event, std::vector<int>& into) {
        // `into` is captured by reference and the event is kept by pointer. The vector must live
        // as long as the event can fire, and the event until TearDown removes the listener.
        listeners_.emplace_back(&event, event.Add([&into](int v) { into.push_back(v); }));
    }
    static std::vector<Collider*> EndRoadColliders() {
        GameObject* copy = LevelManagerV2::EndRoadCloned();
        return copy ? copy->GetComponentsInChildren<Collider>(true) : std::vector<Collider*>{};
    }
    /// The end-road copy sits on the anchor of the level whose marker object is `levelMarker`.
    static bool CopyOnAnchorOf(const char* levelMarker) {
        GameObject* copy = LevelManagerV2::EndRoadCloned();
        // The current anchor alone does not tell which level it belongs to, so the marker must be
        // found as well. Without a copy or an anchor the answer is false.
        EndRoadContentLoader* anchor = EndRoadContentLoader::current.Get();
        return copy && anchor && GameObject::Find(levelMarker) &&
               copy->GetTransform()->Parent() == anchor->GetTransform();
    }
    /// Takes a level's scene file away (it stays in the build list): its next load fails.
    void RemoveLevelFile(int n) {
        std::filesystem::remove(root_ / ("scenes/level" + std::to_string(n) + ".json"));
    }
    static std::vector<bool> CollidersOn() {
        std::vector<bool> on;
        for (Collider* c : EndRoadColliders()) on.push_back(c->IsEnabled());
        return on;
    }

    // Declared first and so destroyed last, after the engine that reads from it.
    kl::test::ScratchDir scratch_;
    std::filesystem::path root_, previousRoot_;
    std::unique_ptr<Engine> engine_;
    std::vector<std::pair<OnDoAnything<int>*, ListenerId>> listeners_;
};

}  // namespace kl::test
