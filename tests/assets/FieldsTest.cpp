// Reading every kind of authored field, copying it with Instantiate, and listeners from content.

#include <gtest/gtest.h>

#include "ContentFixture.h"
#include "TestTypes.h"
#include "platform/assets/SceneBuilder.h"

namespace kl::test {
namespace {

// References come in two spellings: "#hand" names an id in this document, while "Outsider" and
// "Root/Hand" name objects by their path. Outsider stands beside Root, not under it, so that
// copying Root can show which references move to the copy and which stay. Hand starts inactive, so
// its Target has not woken when a test first reads it.
const char* kEverythingScene = R"({
  "format": 1,
  "objects": [
    { "id": "outsider", "name": "Outsider" },
    { "id": "root", "name": "Root", "tag": "g_player", "layer": 3,
      "transform": { "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2] },
      "components": [
        { "type": "Everything", "id": "all", "fields": {
            "flag": true, "count": -12, "coins": 9000000000, "speed": 2.25, "precise": 0.125,
            "text": "Level ", "v2": [1, 2], "v3": [1, 2, 3], "v4": [1, 2, 3, 4],
            "rotation": [0, 45, 0], "color": "#FF800040", "mode": "Fly",
            "object": "#hand", "target": "#hand", "outside": "Outsider", "model": "prefabs/thing.json",
            "asset": "prefabs/thing.json", "settings": "resources/Settings/Test.json",
            "numbers": [1, 2, 3], "flags": [true, false, true], "objects": ["#hand", "Outsider", null],
            "waypoints": [ { "position": [0, 0, 5], "wait": 1, "marker": "Root/Hand" }, { "marker": "#outsider" } ],
            "single": { "wait": 2 },
            "onFire": [ { "target": "#hand", "component": "Target", "method": "Hit" },
                        { "target": "#outsider", "method": "SetActive", "argument": false } ],
            "onScore": [ { "target": "#hand", "component": "Target", "method": "Add" },
                         { "target": "#hand", "component": "Target", "method": "Add", "argument": 100 } ] } }
      ],
      "children": [
        { "id": "hand", "name": "Hand", "active": false,
          "components": [ { "type": "Target", "fields": { "hits": 4, "label": "x" } } ] }
      ] }
  ]
})";

// A component base describes its fields once; the types below take them in. The runner's walker part
// sits after another base, so each step down must move to the right address.
class Creature : public Behaviour {
public:
    int life = 0;
    // Not described to the builder, so it is neither read, written nor copied. It only counts
    // calls of Hurt.
    int hurts = 0;
    void Hurt() { ++hurts; }
    static void Describe(FieldBuilder<Creature>& b) {
        b.Field("life", &Creature::life).Method("Hurt", &Creature::Hurt);
    }
};
class Walker : public Creature {
public:
    float pace = 0;
    // Include comes before the own field, which puts "life" ahead of "pace" in the field list.
    static void Describe(FieldBuilder<Walker>& b) { b.Include<Creature>().Field("pace", &Walker::pace); }
};
// Has a virtual destructor and data, so as the first base of Runner it takes up space and pushes
// the Walker part away from the start of the object.
struct Padding {
    virtual ~Padding() = default;
    double padding[3] = {0, 0, 0};
};
class Runner final : public Padding, public Walker {
public:
    bool sprint = false;
};
// Content and the registry know the type by this string, not by its class name.
KL_REGISTER_TYPE(Runner, "IncludeRunner") {
    b.Include<Walker>().Field("sprint", &Runner::sprint);
}

class FieldsTest : public ContentTest {
protected:
    void SetUp() override {
        // The base must run first: it creates the content root that Write puts files into.
        ContentTest::SetUp();
        Write("scenes/all.json", kEverythingScene);
        Write("prefabs/thing.json", R"({"format": 1, "objects": [{"name": "Thing"}]})");
        Write("resources/Settings/Test.json",
              R"({"format": 1, "type": "TestSettings", "fields": {"interval": 45}})");
    }
    // Prepares the document and builds it into a new scene. The checks here are the non-fatal
    // kind, because gtest's fatal ones need a function that returns void. A null result tells the
    // caller to stop, which is why the tests wrap the call in ASSERT_TRUE.
    Scene* Load() {
        Scene* scene = engine.Scenes().CreateScene("all");
        Diagnostics diag;
        auto tree = PrepareDocument("scenes/all.json", diag);
        EXPECT_TRUE(tree) << diag.Summary();
        if (!tree) return nullptr;
        // Passed to the build so that fields naming other content, such as the prefab and the
        // settings, can be loaded while the scene is read.
        AssetLoader loader = [](std::string_view p, std::string& e) {
            return AssetSystem::Current().LoadNow(std::string(p), e);
        };
        EXPECT_TRUE(BuildScene(*tree, *scene, diag, loader)) << diag.Summary();
        return scene;
    }
    Engine engine;
};

TEST_F(FieldsTest, EveryFieldKindIsReadFromContent) {
    ASSERT_TRUE(Load());
    GameObject* root = GameObject::Find("Root");
    ASSERT_TRUE(root);
    auto* all = root->GetComponent<Everything>();
    auto* hand = root->GetTransform()->Find("Hand")->GetGameObject();
    GameObject* outsider = GameObject::Find("Outsider");
    EXPECT_EQ(root->tag, "g_player");
    EXPECT_EQ(root->layer, 3);
    EXPECT_FALSE(hand->ActiveSelf());
    EXPECT_NEAR(root->GetTransform()->LocalEulerAngles().y, 90, 1e-3);
    EXPECT_EQ(root->GetTransform()->LocalScale(), Vector3(2, 2, 2));

    EXPECT_TRUE(all->flag);
    EXPECT_EQ(all->count, -12);
    // Too large for 32 bits, so a reader that went through int would fail here.
    EXPECT_EQ(all->coins, 9000000000LL);
    EXPECT_FLOAT_EQ(all->speed, 2.25f);
    EXPECT_DOUBLE_EQ(all->precise, 0.125);
    EXPECT_EQ(all->text, "Level ");
    EXPECT_EQ(all->v4, Vector4(1, 2, 3, 4));
    EXPECT_NEAR(Quat::ToEuler(all->rotation).y, 45, 1e-3);
    // The digits are red, green, blue, alpha: FF is 255, 80 is 128, 00 is 0 and 40 is 64.
    EXPECT_EQ(all->color, Color::FromBytes(255, 128, 0, 64));
    EXPECT_EQ(all->mode, Mode::Fly);
    EXPECT_EQ(all->object.Get(), hand);
    // The same "#hand" gave the object itself one line above. The type of the field decides
    // whether the object or one of its components is taken.
    EXPECT_EQ(all->target.Get(), hand->GetComponent<Target>());
    EXPECT_EQ(all->outside.Get(), outsider->GetTransform());
    EXPECT_EQ(all->asset.path, "prefabs/thing.json");
    ASSERT_TRUE(all->model) << "a prefab named by its path is loaded as a template";
    EXPECT_EQ(all->model->name, "Thing");
    EXPECT_FALSE(all->model->GetScene()->IsLoaded()) << "the template sleeps outside the loaded scenes";
    ASSERT_TRUE(all->settings);
    EXPECT_EQ(all->settings->interval, 45);
    EXPECT_EQ(all->settings.Get(), Resources::Load<TestSettings>("Settings/Test"))
        << "settings are shared by identity";
    EXPECT_EQ(all->numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(all->flags, (std::vector<bool>{true, false, true}));
    // The authored null keeps its place in the list as an empty reference, so there are three
    // entries and not two.
    ASSERT_EQ(all->objects.size(), 3u);
    EXPECT_EQ(all->objects[1].Get(), outsider);
    EXPECT_FALSE(all->objects[2]);
    ASSERT_EQ(all->waypoints.size(), 2u);
    EXPECT_EQ(all->waypoints[0].marker.Get(), hand->GetTransform());
    EXPECT_FLOAT_EQ(all->waypoints[1].wait, 0.5f) << "an unset record field keeps its default";
    EXPECT_FLOAT_EQ(all->single.wait, 2);
    EXPECT_EQ(hand->GetComponent<Target>()->hits, 4);
}

// Reads values in unusual spellings, writes them out, reads that into a second object and writes
// again. The two written forms must match, apart from the rotation.
TEST_F(FieldsTest, ValuesWrittenOutReadBackTheSame) {
    const TypeInfo* type = TypeRegistry::Instance().Find("Everything");
    ASSERT_TRUE(type);
    Diagnostics diag;
    // The name only labels error messages; no such file is written.
    ReadContext ctx(diag, "values.json");
    Everything first;
    // Other spellings: an enum by number, a whole number written with a fraction, a colour as a list.
    ReadFields(type->fields, &first, Json::parse(R"({"mode": 5, "count": 3.0, "color": [0.5, 0.25, 1],
        "coins": -9000000000, "rotation": [10, 20, 30], "flags": [false], "single": {"position": [1, 2, 3]}})"),
               ctx, "Everything");
    ASSERT_TRUE(diag.Empty()) << diag.Summary();
    EXPECT_EQ(first.mode, Mode::Fly);
    EXPECT_EQ(first.count, 3);
    // A colour list of three numbers gets an alpha of 1.
    EXPECT_EQ(first.color, Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(first.coins, -9000000000LL);

    Json written = WriteObject(first);
    // Read as the number 5, but written by name.
    EXPECT_EQ(written["mode"], "Fly");
    Everything second;
    ReadFields(type->fields, &second, written, ctx, "Everything");
    ASSERT_TRUE(diag.Empty()) << diag.Summary();
    EXPECT_LT(Quat::Angle(second.rotation, first.rotation), 1e-3f)
        << "Euler angles round to the same rotation";
    Json rewritten = WriteObject(second);
    // Rotations pass through Euler angles, and rounding may change the last digits. They were
    // compared by angle above, so they are taken out of both texts before the exact comparison.
    written.erase("rotation");
    rewritten.erase("rotation");
    EXPECT_EQ(rewritten, written);
}

TEST_F(FieldsTest, FieldsAndMethodsOfABaseClassRegisterOnTheDerivedType) {
    const TypeInfo* type = TypeRegistry::Instance().Find("Boss");
    ASSERT_TRUE(type);
    Diagnostics diag;
    ReadContext ctx(diag, "boss.json");
    Boss boss;
    // The field readers work on an untyped address, so toOwner turns the object's pointer into the
    // address they expect.
    ReadFields(type->fields, type->toOwner(&boss), Json::parse(R"({"hits": 2, "rage": 0.5})"), ctx, "Boss");
    ASSERT_TRUE(diag.Empty()) << diag.Summary();
    EXPECT_EQ(boss.hits, 2);
    EXPECT_FLOAT_EQ(boss.rage, 0.5f);
    MethodInvoker hit = type->FindMethod("Hit")->bind(nullptr, nullptr, ctx);
    ASSERT_TRUE(hit);
    // The read above set hits to 2, and one call of Hit makes it 3.
    hit(type->toOwner(&boss), nullptr);
    EXPECT_EQ(boss.hits, 3);
}

TEST_F(FieldsTest, IncludedComponentBasesReadWriteAndCopyThroughTheDerivedType) {
    const TypeInfo* type = TypeRegistry::Instance().Find("IncludeRunner");
    ASSERT_TRUE(type);
    std::vector<std::string> names;
    for (const auto& f : type->fields) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{"life", "pace", "sprint"})) << "bases first, once each";

    Runner runner;
    // Makes sure the setup is worth testing. If the Walker part began at the same address as
    // Runner, a missing pointer adjustment would go unnoticed.
    ASSERT_NE(static_cast<void*>(static_cast<Walker*>(&runner)), static_cast<void*>(&runner));
    Diagnostics diag;
    ReadContext ctx(diag, "runner.json");
    ReadFields(type->fields, type->toOwner(&runner),
               Json::parse(R"({"life": 5, "pace": 1.5, "sprint": true})"), ctx, "IncludeRunner");
    ASSERT_TRUE(diag.Empty()) << diag.Summary();
    EXPECT_EQ(runner.life, 5);
    EXPECT_FLOAT_EQ(runner.pace, 1.5f);
    EXPECT_TRUE(runner.sprint);
    // Padding lies ahead of the Walker part, so a write through an unadjusted address could land
    // here.
    EXPECT_EQ(runner.padding[0], 0) << "nothing written beside the base";
    EXPECT_EQ(WriteObject(runner), Json::parse(R"({"life": 5, "pace": 1.5, "sprint": true})"));

    Runner copy;
    CopyContext copying;
    // Both ends need toOwner, since source and target are each reached through an untyped address.
    CopyFields(type->fields, type->toOwner(&runner), type->toOwner(&copy), copying);
    EXPECT_EQ(WriteObject(copy), WriteObject(runner));

    // Hurt is described on Creature, two steps below Runner, so the call also has to reach the
    // right base address.
    MethodInvoker hurt = type->FindMethod("Hurt")->bind(nullptr, nullptr, ctx);
    ASSERT_TRUE(hurt);
    hurt(type->toOwner(&runner), nullptr);
    EXPECT_EQ(runner.hurts, 1);
}

TEST_F(FieldsTest, AuthoredListenersCallRegisteredMethods) {
    ASSERT_TRUE(Load());
    auto* all = GameObject::Find("Root")->GetComponent<Everything>();
    auto* target = all->target.Get();
    GameObject* outsider = GameObject::Find("Outsider");
    int codeCalls = 0;
    all->onFire.AddListener([&] {
        // Hand is authored with 4 hits, and the authored Hit listener has already added one.
        EXPECT_EQ(target->hits, 5) << "authored listeners run before code listeners";
        ++codeCalls;
    });
    all->onFire.Invoke();
    EXPECT_EQ(target->hits, 5);
    EXPECT_FALSE(outsider->ActiveSelf());
    // The check inside the listener proves nothing unless the listener ran, so its calls are
    // counted.
    EXPECT_EQ(codeCalls, 1);
    all->onScore.Invoke(7);  // one listener passes the event's value, one its own argument
    // The listener without an argument adds the event's 7 and the other adds its authored 100.
    EXPECT_EQ(target->total, 107);
}

TEST_F(FieldsTest, InstantiateCopiesCurrentValuesAndRemapsInsideReferences) {
    ASSERT_TRUE(Load());
    engine.RunFrames(1);
    GameObject* root = GameObject::Find("Root");
    auto* all = root->GetComponent<Everything>();
    all->count = 99;  // current values are copied, not the authored ones
    GameObject* holder = GameObject::Create("Holder");
    // Moved off the origin so that local and world positions differ. The copy keeps its local
    // position under the new parent.
    holder->GetTransform()->SetPosition({10, 0, 0});

    GameObject* copy = Instantiate(root, holder->GetTransform());
    ASSERT_TRUE(copy);
    auto* copied = copy->GetComponent<Everything>();
    GameObject* copiedHand = copy->GetTransform()->Find("Hand")->GetGameObject();
    EXPECT_EQ(copied->count, 99);
    std::string copiedText = WriteObject(*copied).dump();
    // References are written as paths, and those of the copy begin with "Holder/" because it sits
    // under that object. Cutting out these seven characters wherever they occur makes the two
    // texts comparable.
    for (size_t at; (at = copiedText.find("Holder/")) != std::string::npos;) copiedText.erase(at, 7);
    EXPECT_EQ(copiedText, WriteObject(*all).dump()) << "every authored field has the same value";
    EXPECT_EQ(copy->GetTransform()->LocalPosition(), root->GetTransform()->LocalPosition());
    EXPECT_EQ(copy->GetTransform()->Parent(), holder->GetTransform());
    EXPECT_FALSE(copiedHand->ActiveSelf());

    // Inside the copied hierarchy: the copy's own objects. Outside: the same objects as before.
    EXPECT_EQ(copied->object.Get(), copiedHand);
    EXPECT_EQ(copied->target.Get(), copiedHand->GetComponent<Target>());
    EXPECT_EQ(copied->waypoints[0].marker.Get(), copiedHand->GetTransform());
    EXPECT_EQ(copied->outside.Get(), all->outside.Get());
    EXPECT_EQ(copied->objects[1].Get(), all->objects[1].Get());
    EXPECT_EQ(copied->settings.Get(), all->settings.Get());
    EXPECT_EQ(copied->model.Get(), all->model.Get());

    // Listeners are re-bound: the copy's event hits the copy's target.
    copied->onFire.Invoke();
    // The copy started from the 4 hits of the original, and its own event added one. The original
    // must still have 4.
    EXPECT_EQ(copiedHand->GetComponent<Target>()->hits, 5);
    EXPECT_EQ(all->target->hits, 4);
    EXPECT_EQ(copiedHand->GetComponent<Target>()->hitsSeenInAwake, -1) << "the inactive copy has not woken";
    // Activating the object wakes the Target for the first time. By then hits is 5, the copied 4
    // plus the Hit above.
    copiedHand->SetActive(true);
    EXPECT_EQ(copiedHand->GetComponent<Target>()->hitsSeenInAwake, 5) << "Awake sees the copied values";
}

TEST_F(FieldsTest, InstantiateOfAComponentReturnsTheCopysComponent) {
    ASSERT_TRUE(Load());
    auto* all = GameObject::Find("Root")->GetComponent<Everything>();
    // The whole object is copied, not just the component, and the result is the matching component
    // on the copy.
    Everything* copy = Instantiate(all);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, all);
    EXPECT_EQ(copy->GetGameObject()->name, "Root");
    EXPECT_EQ(copy->GetTransform()->Position(), all->GetTransform()->Position())
        << "at the original's world placement";
    EXPECT_EQ(copy->GetGameObject()->GetScene(), engine.Scenes().GetActiveScene());
}

}  // namespace
}  // namespace kl::test
