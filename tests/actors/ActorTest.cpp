#include <gtest/gtest.h>

#include "game/actors/ReactorActor.h"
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
    bool SetInteractionValidity(Actor* rival) override { return rival->isPlayer; }
    void OnEnterVolume(Actor*) override { heard.push_back("enter"); }
    void OnExitVolume(Actor*) override { heard.push_back("exit"); }
    void OnStartHitEntity(Actor*) override { heard.push_back("hit"); }
};

class ActorTest : public ::testing::Test {
protected:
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
    const Case cases[] = {
        // The matching exit is refused in OneTime: the counter is already 1.
        {InteractionMode::OneTime, 1, {true, false, true}, {"enter"}},
        // Enter, exit and enter use up a limit of 3; the fourth is refused.
        {InteractionMode::MultipleTime, 3, {true, false, true, false}, {"enter", "exit", "enter"}},
        {InteractionMode::Infinite, 1, {true, false, true, false}, {"enter", "exit", "enter", "exit"}},
    };
    for (const auto& c : cases) {
        pad->heard.clear();
        pad->SetEnabled(false);  // disabling resets the counters
        pad->SetEnabled(true);
        pad->mode = c.mode;
        pad->maxVolumeInteractionCount = c.limit;
        pad->needVolumeExitEvent = true;
        for (bool enter : c.events) pad->ProcessVolume(playerCollider, enter);
        EXPECT_EQ(pad->heard, c.heard) << static_cast<int>(c.mode);
    }
}

TEST_F(ActorTest, ReenablingRestoresTheAllowanceAndListsTrackEnters) {
    pad->mode = InteractionMode::OneTime;
    pad->ProcessVolume(playerCollider, true);
    EXPECT_EQ(pad->InteractedTrigger().size(), 1u);
    pad->ProcessVolume(playerCollider, true);
    EXPECT_EQ(pad->heard.size(), 1u);
    pad->SetEnabled(false);
    pad->SetEnabled(true);
    EXPECT_EQ(pad->IntCountTrig(), 0);
    pad->ProcessVolume(playerCollider, true);
    EXPECT_EQ(pad->heard.size(), 2u);
    EXPECT_EQ(pad->InteractedTrigger().size(), 1u) << "re-entering the same collider is listed once";
}

TEST_F(ActorTest, RivalsMustPassTheValidityTestAndExitsNeedTheirSwitch) {
    GameObject* stranger = GameObject::Create("stranger");
    stranger->AddComponent<Rival>();  // not a player
    Collider* strangerCollider = stranger->AddComponent<BoxCollider>();
    GameObject* rock = GameObject::Create("rock");  // no actor at all
    Collider* rockCollider = rock->AddComponent<BoxCollider>();
    pad->ProcessVolume(strangerCollider, true);
    pad->ProcessVolume(rockCollider, true);
    pad->ProcessVolume(playerCollider, false);  // exits are off by default
    EXPECT_TRUE(pad->heard.empty());
    EXPECT_EQ(pad->IntCountTrig(), 0);
}

TEST_F(ActorTest, TwoDimensionalActorsIgnoreThreeDimensionalContactsAndBack) {
    GameObject* flat = GameObject::Create("flat");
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
    flatPad->ProcessVolume2D(flatCollider, true);
    EXPECT_EQ(flatPad->heard, (std::vector<std::string>{"enter"}));
}

TEST_F(ActorTest, FColliderForwardsOthersButNotItsOwnActor) {
    GameObject* part = GameObject::Create("part", pad->GetTransform());
    part->AddComponent<BoxCollider>();
    auto* forwarder = part->AddComponent<FCollider>();
    GameObject* sibling = GameObject::Create("sibling", pad->GetTransform());
    Collider* siblingCollider = sibling->AddComponent<BoxCollider>();
    forwarder->OnTriggerEnter(siblingCollider);
    EXPECT_TRUE(pad->heard.empty());
    forwarder->OnTriggerEnter(playerCollider);
    EXPECT_EQ(pad->heard, (std::vector<std::string>{"enter"}));
}

TEST_F(ActorTest, HealthAndDamageSigns) {
    player->initialLife = 100;
    player->canGainHealth = true;
    player->canRecieveDamage = true;
    player->CustomReborn();
    std::vector<float> gained, damaged;
    player->OnGainHealth.Add([&](float a) { gained.push_back(a); });
    player->onDamage.AddListener([&](float a) { damaged.push_back(a); });
    player->Damage(10);
    player->AddHealth(-5);  // heals by |amount| and reports the signed amount
    EXPECT_FLOAT_EQ(player->CurrentLife(), 95);
    player->Damage(-5);  // lowers by |amount|
    EXPECT_FLOAT_EQ(player->CurrentLife(), 90);
    player->AddHealth(50);
    EXPECT_FLOAT_EQ(player->CurrentLife(), 100) << "capped without healthOverflow";
    EXPECT_EQ(gained, (std::vector<float>{-5, 50}));
    EXPECT_EQ(damaged, (std::vector<float>{10, 5}));
}

TEST_F(ActorTest, DeathSequenceThenReborn) {
    player->initialLife = 1;
    player->canRecieveDamage = true;
    player->CustomReborn();
    std::vector<std::string> order;
    player->onStartDeath.AddListener([&] { order.push_back("authored start"); });
    player->OnStartDeath.Add([&] { order.push_back("start"); });
    player->OnDeath.Add([&] { order.push_back("death"); });
    player->OnReborn.Add([&] { order.push_back("reborn"); });
    player->Murder();
    EXPECT_TRUE(player->HasDeathBeenStarted());
    player->Damage(5);  // ignored while dying
    EXPECT_EQ(order, (std::vector<std::string>{"authored start", "start"}));
    engine.Frame();  // the base death routine waits one frame
    EXPECT_TRUE(player->IsDead());
    EXPECT_FALSE(playerObject->ActiveSelf());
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
    t->SetPosition({1, 2, 3});
    player->Shake(0.5f, 0.5f);
    engine.Frame();
    EXPECT_FALSE(player->IsShaking());
    EXPECT_EQ(t->Position(), Vector3(1, 2, 3));
    player->Shake(1.0f, 0.5f);
    EXPECT_TRUE(player->IsShaking());
    engine.RunFrames(5);
    EXPECT_NE(t->Position(), Vector3(1, 2, 3)) << "shaking";
    EXPECT_LT(glm::length(t->Position() - Vector3(1, 2, 3)), 0.1001f);
    engine.RunFrames(80);
    EXPECT_FALSE(player->IsShaking());
    EXPECT_EQ(t->Position(), Vector3(1, 2, 3)) << "restored";
}

TEST_F(ActorTest, TagsCompareByIdentityAndSimilarityIsOneWay) {
    ActorTag a("enemy"), b("enemy"), c("boss");
    Rival* x = GameObject::Create("x")->AddComponent<Rival>();
    Rival* y = GameObject::Create("y")->AddComponent<Rival>();
    x->AddUniqueTag(&a);
    x->AddUniqueTag(&a);
    x->AddUniqueTag(nullptr);
    EXPECT_EQ(x->tags.size(), 1u);
    y->AddUniqueTag(&b);  // same text, other asset
    EXPECT_FALSE(x->IsSimilarTo(*y));
    y->AddUniqueTag(&a);
    y->AddUniqueTag(&c);
    EXPECT_TRUE(x->IsSimilarTo(*y));
    x->tags = {&a};
    y->tags = {&b, &c};
    y->AddUniqueTag(&a);
    Rival* z = GameObject::Create("z")->AddComponent<Rival>();
    z->tags = {&c};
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
    GameObject::Create("deep", inner->GetTransform())->AddComponent<Marker>();
    EXPECT_EQ(ActorExt::GetComInActor<Marker>(*actor), nullptr);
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
    playerObject->GetTransform()->SetPosition({0, 0, -5});
    playerObject->AddComponent<BoxCollider>();
    playerObject->AddComponent<Rival>()->isPlayer = true;
    engine.RunFrames(5);
    EXPECT_TRUE(pad->heard.empty());
    playerObject->GetTransform()->SetPosition({0, 0, 0.2f});
    engine.RunFrames(5);
    EXPECT_EQ(pad->heard, (std::vector<std::string>{"enter"}));
}
