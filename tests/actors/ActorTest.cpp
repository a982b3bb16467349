/*
 * Drives actors and reactors through small stand-alone scenes and through prefabs written as JSON.
 * The first tests mostly call ProcessVolume directly, so counting, validity and exit rules are
 * checked without physics, and the Pad records which callbacks got through. Others cover life,
 * death, shaking and tags, and one moves a real collider into a trigger. The content tests write
 * tag and prefab files, load them and compare the resulting fields or the reported errors. Births
 * and the death routine need engine frames, so where a test calls Frame matters.
 */
#include <gtest/gtest.h>

#include "assets/ContentFixture.h"
#include "game/actors/ReactorActor.h"
#include "game/road/Player.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collider2D.h"

using namespace kl;

namespace {

class Rival final : public Actor {};

// Accepts players only, as obstacles and speed pads do, and logs what it hears.
class Pad final : public ReactorActor {
public:
    std::vector<std::string> heard;

protected:
    // The pointer is used without a null check, so the base class has to turn away colliders that
    // have no actor before it asks.
    bool SetInteractionValidity(Actor* rival) override { return rival->isPlayer; }
    void OnEnterVolume(Actor*) override { heard.push_back("enter"); }
    void OnExitVolume(Actor*) override { heard.push_back("exit"); }
    void OnStartHitEntity(Actor*) override { heard.push_back("hit"); }
};

class ActorTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so the engine exists before the
    // lines below create objects, and playerObject exists before components are added to it.
    Engine engine;
    Pad* pad = GameObject::Create("pad")->AddComponent<Pad>();
    GameObject* playerObject = GameObject::Create("player");
    Rival* player = playerObject->AddComponent<Rival>();
    Collider* playerCollider = playerObject->AddComponent<BoxCollider>();

    void SetUp() override {
        player->isPlayer = true;
        engine.Frame();  // births
    }
};

}  // namespace

TEST_F(ActorTest, InteractionModesCountEntersAndExits) {
    struct Case {
        InteractionMode mode;
        int limit;
        std::vector<bool> events;  // true = enter
        std::vector<std::string> heard;
    };
    // The Infinite row has a limit of 1 and still expects all four events, which shows that the
    // limit does not count in that mode.
    const Case cases[] = {
        // The matching exit is refused in OneTime: the counter is already 1.
        {InteractionMode::OneTime, 1, {true, false, true}, {"enter"}},
        // Enter, exit and enter use up a limit of 3; the fourth is refused.
        {InteractionMode::MultipleTime, 3, {true, false, true, false}, {"enter", "exit", "enter"}},
        {InteractionMode::Infinite, 1, {true, false, true, false}, {"enter", "exit", "enter", "exit"}},
    };
    // The rows share one pad, so what was heard and counted in one row has to be cleared before
    // the next.
    for (const auto& c : cases) {
        pad->heard.clear();
        pad->SetEnabled(false);  // disabling resets the counters
        pad->SetEnabled(true);
        pad->mode = c.mode;
        pad->maxVolumeInteractionCount = c.limit;
        // Exits are off by default, and the expected lists of the last two rows contain them.
        pad->needVolumeExitEvent = true;
        for (bool enter : c.events) pad->ProcessVolume(playerCollider, enter);
        EXPECT_EQ(pad->heard, c.heard) << static_cast<int>(c.mode);
    }
}

TEST_F(ActorTest, ReenablingRestoresTheAllowanceAndListsTrackEnters) {
    pad->mode = InteractionMode::OneTime;
    pad->ProcessVolume(playerCollider, true);
    EXPECT_EQ(pad->InteractedTrigger().size(), 1u);
    // A second enter in OneTime is refused: the allowance was used by the first, so heard stays at
    // one entry.
    pad->ProcessVolume(playerCollider, true);
    EXPECT_EQ(pad->heard.size(), 1u);
    pad->SetEnabled(false);
    pad->SetEnabled(true);
    // The counter has to be back at 0 for the next enter to be accepted; it was 1 before the pad
    // was disabled.
    EXPECT_EQ(pad->IntCountTrig(), 0);
    pad->ProcessVolume(playerCollider, true);
    EXPECT_EQ(pad->heard.size(), 2u);
    EXPECT_EQ(pad->InteractedTrigger().size(), 1u) << "re-entering the same collider is listed once";
}

TEST_F(ActorTest, RivalsMustPassTheValidityTestAndExitsNeedTheirSwitch) {
    // Three refusals with three causes: an actor that is not a player, a collider without an
    // actor, and an exit while exits are off.
    GameObject* stranger = GameObject::Create("stranger");
    stranger->AddComponent<Rival>();  // not a player
    Collider* strangerCollider = stranger->AddComponent<BoxCollider>();
    GameObject* rock = GameObject::Create("rock");  // no actor at all
    Collider* rockCollider = rock->AddComponent<BoxCollider>();
    pad->ProcessVolume(strangerCollider, true);
    pad->ProcessVolume(rockCollider, true);
    pad->ProcessVolume(playerCollider, false);  // exits are off by default
    EXPECT_TRUE(pad->heard.empty());
    // A refused contact must not be counted either, or strangers could use up the allowance meant
    // for players.
    EXPECT_EQ(pad->IntCountTrig(), 0);
}

TEST_F(ActorTest, TwoDimensionalActorsIgnoreThreeDimensionalContactsAndBack) {
    GameObject* flat = GameObject::Create("flat");
    // The Rigidbody2D is what makes this pad two-dimensional; the fixture's pad has none and takes
    // 3D contacts.
    flat->AddComponent<Rigidbody2D>();
    Pad* flatPad = flat->AddComponent<Pad>();
    GameObject* flatPlayer = GameObject::Create("flatPlayer");
    flatPlayer->AddComponent<Rival>()->isPlayer = true;
    Collider2D* flatCollider = flatPlayer->AddComponent<BoxCollider2D>();
    engine.Frame();
    ASSERT_TRUE(flatPad->Is2D());
    flatPad->ProcessVolume(playerCollider, true);
    pad->ProcessVolume2D(flatCollider, true);
    EXPECT_TRUE(flatPad->heard.empty());
    EXPECT_TRUE(pad->heard.empty());
    // The matching kind of contact gets through, so the silence above came from the dimension and
    // not from the player being refused.
    flatPad->ProcessVolume2D(flatCollider, true);
    EXPECT_EQ(flatPad->heard, (std::vector<std::string>{"enter"}));
}

TEST_F(ActorTest, FColliderForwardsOthersButNotItsOwnActor) {
    // The forwarder sits on a child of the pad and passes contacts up to it. The sibling hangs
    // under the same pad, so its collider belongs to the forwarder's own actor.
    GameObject* part = GameObject::Create("part", pad->GetTransform());
    part->AddComponent<BoxCollider>();
    auto* forwarder = part->AddComponent<FCollider>();
    GameObject* sibling = GameObject::Create("sibling", pad->GetTransform());
    Collider* siblingCollider = sibling->AddComponent<BoxCollider>();
    forwarder->OnTriggerEnter(siblingCollider);
    EXPECT_TRUE(pad->heard.empty());
    // Called by hand in place of the physics step; a collider of another actor reaches the pad as
    // a normal enter.
    forwarder->OnTriggerEnter(playerCollider);
    EXPECT_EQ(pad->heard, (std::vector<std::string>{"enter"}));
}

TEST_F(ActorTest, HealthAndDamageSigns) {
    player->initialLife = 100;
    player->canGainHealth = true;
    player->canRecieveDamage = true;
    // initialLife was changed after the fixture's first frame, so the actor has to be reborn to
    // take 100 as its current life.
    player->CustomReborn();
    std::vector<float> gained, damaged;
    player->OnGainHealth.Add([&](float a) { gained.push_back(a); });
    player->onDamage.AddListener([&](float a) { damaged.push_back(a); });
    // Life goes 100, 90 after the damage, 95 after AddHealth(-5), and 90 again after Damage(-5).
    player->Damage(10);
    player->AddHealth(-5);  // heals by |amount| and reports the signed amount
    EXPECT_FLOAT_EQ(player->CurrentLife(), 95);
    player->Damage(-5);  // lowers by |amount|
    EXPECT_FLOAT_EQ(player->CurrentLife(), 90);
    // 90 plus 50 would be 140, which is capped at the initial 100.
    player->AddHealth(50);
    EXPECT_FLOAT_EQ(player->CurrentLife(), 100) << "capped without healthOverflow";
    // The gain event carries the amount asked for, so 50 is reported although only 10 fitted under
    // the cap. The damage event carries the size without its sign: Damage(-5) reports 5.
    EXPECT_EQ(gained, (std::vector<float>{-5, 50}));
    EXPECT_EQ(damaged, (std::vector<float>{10, 5}));
}

TEST_F(ActorTest, DeathSequenceThenReborn) {
    player->initialLife = 1;
    // Damage is allowed here so that the later Damage call is ignored because the actor is dying,
    // not because this switch is off.
    player->canRecieveDamage = true;
    player->CustomReborn();
    std::vector<std::string> order;
    // onStartDeath and OnStartDeath are two separate events, told apart only by the case of the
    // first letter. The expected order fixes that the first is raised before the second.
    player->onStartDeath.AddListener([&] { order.push_back("authored start"); });
    player->OnStartDeath.Add([&] { order.push_back("start"); });
    player->OnDeath.Add([&] { order.push_back("death"); });
    player->OnReborn.Add([&] { order.push_back("reborn"); });
    player->Murder();
    EXPECT_TRUE(player->HasDeathBeenStarted());
    player->Damage(5);  // ignored while dying
    // Two entries and no more: Murder raises the start events within the call, while "death" has
    // to wait for the routine. A second start caused by the Damage call would show up here too.
    EXPECT_EQ(order, (std::vector<std::string>{"authored start", "start"}));
    engine.Frame();  // the base death routine waits one frame
    EXPECT_TRUE(player->IsDead());
    EXPECT_FALSE(playerObject->ActiveSelf());
    // Reborn has to work on an inactive object, since dying has switched it off; it also brings
    // life back to initialLife, here 1.
    player->Reborn();
    EXPECT_TRUE(playerObject->ActiveSelf());
    EXPECT_FALSE(player->IsDead());
    EXPECT_FLOAT_EQ(player->CurrentLife(), 1);
    EXPECT_EQ(order.back(), "reborn");
    player->Reborn();  // living: ignored
    EXPECT_EQ(std::count(order.begin(), order.end(), "reborn"), 1);
}

TEST_F(ActorTest, ShakeWithTheDecreasePointAtItsLengthDoesNothing) {
    Transform* t = player->GetTransform();
    // A position away from the origin, so that restoring it can be told from resetting it to zero.
    t->SetPosition({1, 2, 3});
    // The decrease point equals the length, which leaves no time for the decrease; such a shake
    // must not start or move the actor.
    player->Shake(0.5f, 0.5f);
    engine.Frame();
    EXPECT_FALSE(player->IsShaking());
    EXPECT_EQ(t->Position(), Vector3(1, 2, 3));
    player->Shake(1.0f, 0.5f);
    EXPECT_TRUE(player->IsShaking());
    engine.RunFrames(5);
    EXPECT_NE(t->Position(), Vector3(1, 2, 3)) << "shaking";
    // The distance is measured from the resting position, so offsets must not add up from frame to
    // frame.
    EXPECT_LT(glm::length(t->Position() - Vector3(1, 2, 3)), 0.1001f);
    engine.RunFrames(80);
    EXPECT_FALSE(player->IsShaking());
    // The comparison is exact: the saved position has to be written back, as undoing the offsets
    // could leave a rounding error.
    EXPECT_EQ(t->Position(), Vector3(1, 2, 3)) << "restored";
}

TEST_F(ActorTest, TagsCompareByIdentityAndSimilarityIsOneWay) {
    // a and b have the same text but are two assets, so a comparison by text would wrongly match
    // them below.
    ActorTag a("enemy"), b("enemy"), c("boss");
    Rival* x = GameObject::Create("x")->AddComponent<Rival>();
    Rival* y = GameObject::Create("y")->AddComponent<Rival>();
    x->AddUniqueTag(&a);
    x->AddUniqueTag(&a);
    x->AddUniqueTag(nullptr);
    // Three calls leave one tag: the repeated one and the null one are not added.
    EXPECT_EQ(x->tags.size(), 1u);
    y->AddUniqueTag(&b);  // same text, other asset
    EXPECT_FALSE(x->IsSimilarTo(*y));
    y->AddUniqueTag(&a);
    y->AddUniqueTag(&c);
    EXPECT_TRUE(x->IsSimilarTo(*y));
    // Assigning the list replaces it whole, so the tags added above no longer play a part.
    x->tags = {&a};
    y->tags = {&b, &c};
    y->AddUniqueTag(&a);
    Rival* z = GameObject::Create("z")->AddComponent<Rival>();
    z->tags = {&c};
    // z has only c, which is among y's b, c and a. x has only a, which z lacks, so that pair is
    // not similar.
    EXPECT_TRUE(z->IsSimilarTo(*y));
    EXPECT_FALSE(x->IsSimilarTo(*z));
    EXPECT_FALSE(Rival().IsSimilarTo(*y)) << "no tags, never similar";
}

TEST(ActorExtTest, FindsInTheActorButNotInsideAnotherActor) {
    Engine engine;
    struct Marker : Behaviour {};
    class Plain final : public Actor {};
    GameObject* root = GameObject::Create("root");
    Plain* actor = root->AddComponent<Plain>();
    GameObject* inner = GameObject::Create("inner", root->GetTransform());
    inner->AddComponent<Plain>();
    // This Marker lies below root too, but inner is an actor of its own, so the search from root
    // must stop there and find nothing.
    GameObject::Create("deep", inner->GetTransform())->AddComponent<Marker>();
    EXPECT_EQ(ActorExt::GetComInActor<Marker>(*actor), nullptr);
    // No other actor stands between this object and root, so its Marker counts as root's own.
    Marker* mine = GameObject::Create("mine", root->GetTransform())->AddComponent<Marker>();
    EXPECT_EQ(ActorExt::GetComInActor<Marker>(*actor), mine);
}

TEST(ActorContactTest, APhysicsTriggerContactBecomesAnEnterEvent) {
    Engine engine;
    GameObject* padObject = GameObject::Create("pad");
    auto* trigger = padObject->AddComponent<BoxCollider>();
    trigger->isTrigger = true;
    Pad* pad = padObject->AddComponent<Pad>();
    GameObject* playerObject = GameObject::Create("player");
    // Starts well away from the trigger, so the first frames complete the births without a contact
    // and heard is still empty.
    playerObject->GetTransform()->SetPosition({0, 0, -5});
    playerObject->AddComponent<BoxCollider>();
    playerObject->AddComponent<Rival>()->isPlayer = true;
    engine.RunFrames(5);
    EXPECT_TRUE(pad->heard.empty());
    // Both boxes are now centred almost on the same point, so the physics step finds them
    // overlapping.
    playerObject->GetTransform()->SetPosition({0, 0, 0.2f});
    engine.RunFrames(5);
    // The overlap lasts for several frames but is heard once: staying inside is not a new enter.
    EXPECT_EQ(pad->heard, (std::vector<std::string>{"enter"}));
}

namespace {

// A reactor as obstacles register it: the actor's and reactor's fields taken in, none of its own.
class Gate final : public ReactorActor {};
// The JSON below refers to this class by the registered name TestGate, so the two must stay the
// same.
KL_REGISTER_TYPE(Gate, "TestGate") {
    b.Include<ReactorActor>();
}

class ActorContentTest : public kl::test::ContentTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, because the writes below go into its content; the
        // build list is installed once these files are there.
        ContentTest::SetUp();
        Write("tags/enemy.json", R"({"format": 1, "type": "ActorTag", "fields": {"tagContent": "enemy"}})");
        // The same content as the file before on purpose: two paths make two assets, and tags are
        // compared by asset.
        Write("tags/enemy_again.json",
              R"({"format": 1, "type": "ActorTag", "fields": {"tagContent": "enemy"}})");
        Write("prefabs/puff.json", R"({"format": 1, "objects": [{"name": "Puff"}]})");
        Write("prefabs/gate.json", GateJson("tags/enemy.json"));
        Write("prefabs/other_gate.json", GateJson("tags/enemy_again.json"));
        InstallBuildList();
    }
    // The holder "#fx" refers to the child with the id fx in the same prefab, so each spawned gate
    // resolves it to its own child. The three offsets differ from the neutral values, so one that
    // was not applied would show.
    static std::string GateJson(const std::string& tag) {
        return R"({"format": 1, "objects": [{"name": "Gate",
          "components": [{"type": "TestGate", "fields": {
            "initialLife": 2, "canRecieveDamage": true, "mode": "MultipleTime", "maxVolumeInteractionCount": 3,
            "tags": [")" +
               tag + R"("],
            "deathParticle": {"particle": "prefabs/puff.json", "holder": "#fx", "positionOffset": [0, 1, 0],
                              "rotationOffset": [0, 90, 0], "scaleOffset": [2, 2, 2]}}}],
          "children": [{"id": "fx", "name": "Fx"}]}]})";
    }
    // Null when the spawn fails, so callers have to check the result before using it.
    static Gate* SpawnGate(const std::string& path) {
        GameObject* go = Spawn(path);
        return go ? go->GetComponent<Gate>() : nullptr;
    }
    Engine engine;
};

}  // namespace

TEST_F(ActorContentTest, TagsModeAndParticlesComeFromContent) {
    Gate* gate = SpawnGate("prefabs/gate.json");
    Gate* sameTag = SpawnGate("prefabs/gate.json");
    Gate* otherTag = SpawnGate("prefabs/other_gate.json");
    ASSERT_TRUE(gate && sameTag && otherTag);
    engine.Frame();  // births
    EXPECT_EQ(gate->mode, InteractionMode::MultipleTime);
    EXPECT_EQ(gate->maxVolumeInteractionCount, 3);
    EXPECT_FLOAT_EQ(gate->CurrentLife(), 2);
    ASSERT_EQ(gate->tags.size(), 1u);
    ASSERT_TRUE(gate->tags[0]);
    EXPECT_EQ(gate->tags[0]->TagContent(), "enemy");

    // One asset per path, shared by every actor naming it; the same text in another asset is another tag.
    EXPECT_EQ(sameTag->tags[0].Get(), gate->tags[0].Get());
    EXPECT_TRUE(gate->IsSimilarTo(*sameTag));
    EXPECT_FALSE(gate->IsSimilarTo(*otherTag));

    // The death particle: a clone of the template under this instance's own holder, with the offsets.
    gate->GetTransform()->SetPosition({4, 0, 0});
    // No frame runs between this call and the checks, so the particle has to be created within
    // Murder itself.
    gate->Murder();
    Transform* fx = gate->GetTransform()->Find("Fx");
    ASSERT_EQ(fx->ChildCount(), 1);
    Transform* puff = fx->GetChild(0);
    EXPECT_EQ(puff->GetGameObject()->name, "Puff");
    // The 4 comes from the gate's position and the 1 from positionOffset: (4, 0, 0) plus (0, 1,
    // 0).
    EXPECT_EQ(puff->LocalPosition(), Vector3(4, 1, 0));
    EXPECT_NEAR(puff->LocalEulerAngles().y, 90, 1e-3);
    EXPECT_EQ(puff->LocalScale(), Vector3(2, 2, 2));
    EXPECT_EQ(sameTag->GetTransform()->Find("Fx")->ChildCount(), 0) << "each instance has its own holder";
}

TEST_F(ActorContentTest, BadTagsAndModesAreReportedWhereTheyAre) {
    struct Case {
        const char* fields;
        const char* message;
    };
    // In order: an asset that exists but has the wrong type, a path with no asset, a word outside
    // the enum, and an unknown field in a nested struct.
    const Case cases[] = {
        {R"({"tags": ["prefabs/puff.json"]})", "not ActorTag"},
        {R"({"tags": ["tags/missing.json"]})", "tags/missing.json"},
        {R"({"mode": "Twice"})", "'Twice' is not one of OneTime, MultipleTime, Infinite"},
        {R"({"deathParticle": {"particle": "prefabs/puff.json", "size": 2}})", "unknown field 'size'"},
    };
    for (const Case& c : cases) {
        // The same path is rewritten for each case, so a load must read the file anew and not
        // answer from the failure before.
        Write(
            "prefabs/bad.json",
            std::string(
                R"({"format": 1, "objects": [{"name": "Bad", "components": [{"type": "TestGate", "fields": )") +
                c.fields + "}]}]}");
        std::string error;
        EXPECT_FALSE(AssetSystem::Current().LoadNow("prefabs/bad.json", error)) << c.fields;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        // The location is checked only up to "fields/", since the field at fault differs from case
        // to case.
        EXPECT_NE(error.find("prefabs/bad.json:/objects/0/components/0/fields/"), std::string::npos) << error;
    }
}

TEST_F(ActorContentTest, PlayerTakesEveryActorAndReactorField) {
    const TypeInfo* player = TypeRegistry::Instance().Find("Player");
    ASSERT_TRUE(player);
    FieldBuilder<ReactorActor> reactor;
    ReactorActor::Describe(reactor);
    // The names are taken from Describe and not typed out here, so a field added there is checked
    // without a change to this test.
    for (const FieldInfo& f : reactor.fields) EXPECT_TRUE(player->FindField(f.name)) << f.name;

    Player p;
    Diagnostics diag;
    ReadContext ctx(diag, "player.json");
    // The fields are read straight into a bare Player, without a prefab or scene; toOwner converts
    // its address to the pointer the field readers work on.
    ReadFields(player->fields, player->toOwner(&p),
               Json::parse(R"({"initialLife": 3, "isPlayer": true, "canRecieveDamage": true,
                   "mode": "OneTime", "needHitStopEvent": true, "moveSpeedMin": 4})"),
               ctx, "Player");
    // Stops here if something was reported, since the values below mean little after a failed
    // read.
    ASSERT_TRUE(diag.Empty()) << diag.Summary();
    EXPECT_FLOAT_EQ(p.initialLife, 3);
    EXPECT_TRUE(p.isPlayer && p.canRecieveDamage && p.needHitStopEvent);
    EXPECT_EQ(p.mode, InteractionMode::OneTime);
    EXPECT_FLOAT_EQ(p.moveSpeedMin, 4);
}
