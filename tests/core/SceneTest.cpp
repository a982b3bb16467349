/*
 * Loads and unloads scenes built in code and checks what exists after each frame. A provider maps
 * scene names to builder functions, and the scene manager runs the chosen builder when a load is
 * carried out, so the tests request a load, step the engine and then look. Recorders placed by a
 * builder write their hooks to the fixture's journal, which gives the order of activation and
 * teardown. Weak references show whether an object still lives, where a raw pointer could not.
 */
#include <gtest/gtest.h>

#include "Recorder.h"

using namespace kl;
using namespace kl::test;

namespace {

class SceneTest : public ::testing::Test {
protected:
    Journal j;  // outlives the engine, whose teardown still reports OnDisable/OnDestroy
    Engine engine;
    std::shared_ptr<CodeSceneProvider> provider = std::make_shared<CodeSceneProvider>();

    // The order of the Add calls sets the build index: boot is 0 and level1 is 1. The tests load
    // by these numbers, so a new scene belongs at the end.
    void SetUp() override {
        provider->Add("boot", [this](Scene& s) {
            GameObject::Create("manager", &s);
            (void)s;
        });
        provider->Add("level1", [this](Scene& s) {
            GameObject* go = GameObject::Create("player", &s);
            go->AddComponent<Recorder>(&j, "player");
        });
        engine.Scenes().SetProvider(provider);
    }
};

}  // namespace

TEST_F(SceneTest, SingleLoadReplacesScenesButNotThePersistentOne) {
    SceneManager& scenes = engine.Scenes();
    scenes.LoadScene("boot");
    engine.Frame();
    ASSERT_EQ(scenes.GetActiveScene()->GetName(), "boot");
    EXPECT_EQ(scenes.GetActiveScene()->BuildIndex(), 0);
    GameObject* manager = GameObject::Find("manager");
    ASSERT_NE(manager, nullptr);
    DontDestroyOnLoad(manager);
    // Turns false once the object is destroyed, so it can be tested after the load even if the
    // manager did not survive.
    const Ref<GameObject> keep = manager;

    std::vector<std::string> loaded;
    scenes.sceneLoaded.Add([&](Scene* s, LoadSceneMode) {
        loaded.push_back(s->GetName());
        j.push_back("sceneLoaded");
    });
    scenes.LoadScene(1);
    engine.Frame();
    // The persistent scene holds the manager at this point but is not part of the count.
    EXPECT_EQ(scenes.SceneCount(), 1);
    EXPECT_EQ(scenes.GetActiveScene()->GetName(), "level1");
    EXPECT_TRUE(keep) << "survives in the persistent scene";
    EXPECT_EQ(keep->GetScene(), scenes.PersistentScene());
    EXPECT_EQ(loaded, (std::vector<std::string>{"level1"}));
    // Awake and OnEnable happen at activation, before the notice; Start comes next frame.
    EXPECT_EQ(j, (Journal{"player.Awake", "player.OnEnable", "sceneLoaded"}));
}

TEST_F(SceneTest, ActivationOnDemandWaitsAtNinetyPercent) {
    auto op = engine.Scenes().LoadSceneAsync("level1");
    // Must be set before a frame runs, or the scene could be activated before the test can hold it
    // back.
    op->allowSceneActivation = false;
    engine.RunFrames(3);
    EXPECT_FLOAT_EQ(op->Progress(), 0.9f);
    EXPECT_FALSE(op->IsDone());
    EXPECT_TRUE(j.empty()) << "objects of a scene not yet activated stay asleep";
    EXPECT_EQ(GameObject::Find("player"), nullptr);
    bool completed = false;
    op->completed.Add([&](AsyncOperation*) { completed = true; });
    op->allowSceneActivation = true;
    engine.Frame();
    EXPECT_TRUE(op->IsDone());
    EXPECT_TRUE(completed);
    EXPECT_NE(GameObject::Find("player"), nullptr);
}

TEST_F(SceneTest, UnknownSceneFailsWithAClearError) {
    LogCapture log;
    auto op = engine.Scenes().LoadSceneAsync("nowhere");
    // A failed load is done at once, without a frame, so IsDone alone does not mean that the scene
    // is there; Succeeded tells the two apart.
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(op->Succeeded());
    EXPECT_TRUE(log.Contains("scene 'nowhere' is not in the build list"));
    auto byIndex = engine.Scenes().LoadSceneAsync(7);
    EXPECT_FALSE(byIndex->Succeeded());
}

TEST_F(SceneTest, AdditiveLoadAndUnload) {
    SceneManager& scenes = engine.Scenes();
    scenes.LoadScene("boot");
    engine.Frame();
    scenes.LoadScene("level1", LoadSceneMode::Additive);
    engine.Frame();
    EXPECT_EQ(scenes.SceneCount(), 2);
    EXPECT_EQ(scenes.GetActiveScene()->GetName(), "boot");
    const Ref<GameObject> player = GameObject::Find("player");
    // The request takes effect during the next frame, so the checks come after it.
    scenes.UnloadSceneAsync(scenes.GetSceneByName("level1"));
    engine.Frame();
    EXPECT_EQ(scenes.SceneCount(), 1);
    EXPECT_FALSE(player);
    EXPECT_EQ(j.back(), "player.OnDestroy");
}

namespace {
// Counts its own end, for a scene's teardown spread over frames.
class EndCounter : public Behaviour {
public:
    std::vector<std::string>* ends = nullptr;
    ~EndCounter() override {
        // Reads the name through the owner, so a component must be destroyed while its game object
        // still exists. The pointer is null until the builder sets it after AddComponent.
        if (ends) ends->push_back(GetGameObject()->name);
    }
};
}  // namespace

TEST_F(SceneTest, UnloadedSceneIsGoneAtOnceAndFreedOverTheFramesAfter) {
    std::vector<std::string> ends;
    provider->Add("big", [&ends](Scene& s) {
        for (int i = 0; i < 300; ++i) {
            GameObject* root = GameObject::Create("root" + std::to_string(i), &s);
            // No scene is given here; the child belongs with the big scene through the parent set
            // on the next line.
            GameObject* child = GameObject::Create("child" + std::to_string(i));
            child->GetTransform()->SetParent(root->GetTransform());
            root->AddComponent<EndCounter>()->ends = &ends;
            child->AddComponent<EndCounter>()->ends = &ends;
        }
    });
    SceneManager& scenes = engine.Scenes();
    scenes.LoadScene("big");
    engine.Frame();
    GameObject* root = GameObject::Find("root7");
    ASSERT_NE(root, nullptr);
    const Ref<GameObject> rootRef = root;
    const Ref<Transform> childRef = root->GetTransform()->GetChild(0);
    const Ref<EndCounter> counterRef = root->GetComponent<EndCounter>();
    const size_t liveBefore = ObjectTable::LiveCount();

    scenes.LoadScene("boot");
    engine.Frame();
    EXPECT_FALSE(rootRef);
    EXPECT_FALSE(childRef);
    EXPECT_FALSE(counterRef);
    EXPECT_EQ(GameObject::Find("root7"), nullptr);
    // The 600 game objects also carry 600 transforms and 600 counters, so the count must fall by
    // more than 1200 even though boot adds its own objects.
    EXPECT_LT(ObjectTable::LiveCount() + 1200, liveBefore) << "out of the table at once";
    // With the check below, this places the freed count strictly between 0 and 600: the work has
    // begun in this frame but is not finished.
    EXPECT_LT(ends.size(), 600u) << "not all freed in the frame that unloads";
    EXPECT_GT(ends.size(), 0u);

    engine.RunFrames(10);
    // Stops the test here if a name is missing, because the search below would then compare end
    // iterators and mislead.
    ASSERT_EQ(ends.size(), 600u);
    for (int i = 0; i < 300; ++i) {
        const auto at = [&ends](const std::string& name) {
            return std::find(ends.begin(), ends.end(), name);
        };
        // An earlier position means an earlier end, so each child must be destroyed before its own
        // root.
        EXPECT_LT(at("child" + std::to_string(i)), at("root" + std::to_string(i))) << i;
    }
}
