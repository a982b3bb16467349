// Particle sequences played in order, the coins that fly to the counter, and the emoji that pop
// above a kart as it joins and as it is lost.

#include <gtest/gtest.h>

#include "assets/ContentFixture.h"
#include "game/particles/Coin2DParticle_ForMeta.h"
#include "game/particles/ParticleSequence.h"
#include "game/particles/SpriteParticle.h"
#include "karts/KartFixture.h"
#include "platform/assets/Validate.h"
#include "platform/render/ParticleSystem.h"

namespace kl {
namespace {

struct Sequences {
    Engine engine;
    ParticleSequenceRunner* runner = nullptr;
    std::vector<ParticleSequence*> seqs;
    std::vector<std::pair<int, int>> lit;  // (sequence, group) in the order they were lit
    int64_t doneFrame = -1;

    /// One sequence per entry, with that many groups, each over one second.
    Sequences(std::vector<int> groups, bool parallel, bool allAtOnce = false) {
        GameObject* root = GameObject::Create("Runner");
        root->SetActive(false);
        runner = root->AddComponent<ParticleSequenceRunner>();
        runner->runAllInParallel = parallel;
        for (size_t s = 0; s < groups.size(); ++s) {
            auto* seq = GameObject::Create("Seq", root->GetTransform())->AddComponent<ParticleSequence>();
            seq->completeActivationWithin = 1;
            seq->allAtOnce = allAtOnce;
            for (int g = 0; g < groups[s]; ++g) {
                GameObject* go = GameObject::Create("Group", seq->GetTransform());
                go->AddComponent<ParticleSystem>();
                seq->particles.emplace_back(go->AddComponent<GameParticle>());
            }
            seqs.push_back(seq);
            runner->sequences.emplace_back(seq);
        }
        root->SetActive(true);
        runner->onEachParticleActivation.Add([this](ParticleSequence* seq, int index, int) {
            const auto it = std::find(seqs.begin(), seqs.end(), seq);
            lit.emplace_back(int(it - seqs.begin()), index);
        });
        engine.Frame();
    }
    void Run() {
        runner->RunSequence([this] { doneFrame = Time::FrameCount(); });
    }
    bool Playing(int s, int g) const {
        return seqs[size_t(s)]
            ->particles[size_t(g)]
            ->GetGameObject()
            ->GetComponent<ParticleSystem>()
            ->IsPlaying();
    }
};

TEST(ParticleSequences, OneByOneTheGroupsLightInOrderAndTheRunReportsOnceAfterTheLast) {
    Sequences w({2, 3}, false);
    const int64_t start = Time::FrameCount();
    w.Run();
    w.engine.Frame();
    EXPECT_TRUE(w.Playing(0, 0));
    EXPECT_FALSE(w.Playing(1, 0));  // the second waits for the first
    w.engine.RunFrames(60 * 2 + 10);
    const std::vector<std::pair<int, int>> order{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {1, 2}};
    EXPECT_EQ(w.lit, order);
    ASSERT_GE(w.doneFrame, 0);
    EXPECT_GE(w.doneFrame - start, 120);  // two sequences of one second each
    EXPECT_LE(w.doneFrame - start, 126);
    EXPECT_EQ(w.runner->Running(), false);
}

TEST(ParticleSequences, AllAtOnceLightsEveryGroupInOneFrameAndStillReportsEach) {
    Sequences w({3, 2}, true, true);
    w.Run();
    w.engine.Frame();
    for (int g = 0; g < 3; ++g) EXPECT_TRUE(w.Playing(0, g));
    EXPECT_TRUE(w.Playing(1, 1));
    EXPECT_EQ(w.lit.size(), 5u);
    w.engine.RunFrames(3);
    EXPECT_GE(w.doneFrame, 0);
}

TEST(ParticleSequences, ARunnerWithAnEmptySequenceCompletesAndNewRunsReplaceOldOnes) {
    Sequences w({0, 1}, false);
    w.Run();
    w.engine.RunFrames(70);
    EXPECT_GE(w.doneFrame, 0) << "a sequence with nothing to light must not hold the runner";

    // A run started over an unfinished one: only the new run's callback is called, once.
    Sequences again({1}, true);
    int first = 0, second = 0;
    again.runner->RunSequence([&] { ++first; });
    again.engine.RunFrames(30);
    again.runner->RunSequence([&] { ++second; });
    again.engine.RunFrames(90);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

class EffectsContent : public test::ContentTest {
protected:
    Engine engine;
};

TEST_F(EffectsContent, ValidateRefusesAParticleSequenceWithoutGroups) {
    Write("prefabs/ring.json", R"({"format": 1, "objects": [{"name": "Ring", "components": [
        {"type": "ParticleSequence", "fields": {"particles": []}}]}]})");
    const Diagnostics diag = ValidateContent({root_ / "prefabs/ring.json"});
    ASSERT_EQ(diag.Errors().size(), 1u) << (diag.Errors().empty() ? "" : diag.Errors()[0].ToString());
    EXPECT_NE(
        diag.Errors()[0].ToString().find("fields/particles: a particle sequence needs one or more groups"),
        std::string::npos)
        << diag.Errors()[0].ToString();
}

// ---- coins to the counter ----------------------------------------------------------------------------

struct CoinWorld {
    Engine engine;
    Coin2DParticle_ForMeta* fly = nullptr;
    Transform* hud = nullptr;
    std::vector<std::pair<int, int>> arrivals;
    std::vector<std::string> told;  // "arrival" and "first", in the order they were raised
    int firsts = 0;

    explicit CoinWorld(int coins) {
        hud = GameObject::Create("Counter")->GetTransform();
        hud->SetPosition({200, 900, 0});
        GameObject* root = GameObject::Create("Fly");
        root->SetActive(false);
        root->GetTransform()->SetPosition({270, 480, 0});
        for (int i = 0; i < coins; ++i) {
            GameObject* c = GameObject::Create("Coin", root->GetTransform());
            c->GetTransform()->SetLocalPosition({std::cos(float(i)), std::sin(float(i)), 0});
            c->AddComponent<UICoin_ForMeta>();
        }
        fly = root->AddComponent<Coin2DParticle_ForMeta>();
        fly->coinHud = hud;
        root->SetActive(true);
        fly->onCoinReachHUD.Add([this](int n, int total) {
            arrivals.emplace_back(n, total);
            told.push_back("arrival");
        });
        fly->CoinStartedToEnterHud().Add([this] {
            ++firsts;
            told.push_back("first");
        });
    }
};

TEST(CoinFly, EveryCoinArrivesInTurnTheFirstIsToldOnceAndTheCounterIsRestored) {
    CoinWorld w(4);
    EXPECT_EQ(w.fly->CoinCount(), 4);
    int done = 0;
    w.fly->Claim([&] { ++done; });
    w.engine.RunFrames(30);
    EXPECT_EQ(done, 0);
    w.engine.RunFrames(100);  // burst ≤ 1 s, flight ≤ 1 s
    EXPECT_EQ(done, 1);
    const std::vector<std::pair<int, int>> expected{{1, 4}, {2, 4}, {3, 4}, {4, 4}};
    EXPECT_EQ(w.arrivals, expected);
    const std::vector<std::string> told{"arrival", "first", "arrival", "arrival", "arrival"};
    EXPECT_EQ(w.told, told);
    EXPECT_EQ(w.hud->LocalScale(), Vector3(1));

    // A second claim before the next reset tells no first arrival again.
    w.arrivals.clear();
    w.fly->Claim({});
    w.engine.RunFrames(130);
    EXPECT_EQ(w.arrivals.size(), 4u);
    EXPECT_EQ(w.firsts, 1);
}

TEST(CoinFly, AClaimOverARunningOneFinishesItAndNoCoinsCompleteAtOnce) {
    CoinWorld w(3);
    int first = 0, second = 0;
    w.fly->Claim([&] { ++first; });
    w.engine.RunFrames(20);
    w.fly->Claim([&] { ++second; });
    EXPECT_EQ(first, 1);
    w.engine.RunFrames(130);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);

    CoinWorld empty(0);
    int done = 0;
    empty.fly->Claim([&] { ++done; });
    empty.engine.Frame();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(empty.arrivals.empty());
}

// ---- emoji ------------------------------------------------------------------------------------------

class Emoji : public test::KartTrainTest {
protected:
    /// A hidden emoji template above the kart: holder, sprite below it.
    static SpriteParticle* Template(Kart* kart, const std::string& name, const std::string& picture) {
        GameObject* holder = GameObject::Create(name, kart->GetTransform());
        holder->GetTransform()->SetLocalPosition({0, 2, 0});
        GameObject* s = GameObject::Create("Sprite", holder->GetTransform());
        s->AddComponent<SpriteRenderer>()->sprite = picture;
        s->AddComponent<SpriteParticleSystem>();
        return holder->AddComponent<SpriteParticle>();
    }
    /// The playing copies in the scene (templates stay hidden and never play).
    static std::vector<SpriteParticleSystem*> Playing() {
        std::vector<SpriteParticleSystem*> out;
        for (SpriteParticleSystem* s : FindObjectsOfType<SpriteParticleSystem>())
            if (s->IsPlaying()) out.push_back(s);
        return out;
    }
};

TEST_F(Emoji, AJoiningKartPopsItsGoodEmojiAndALostOneItsBad) {
    Build({100}, {});
    GameObject* holder = GameObject::Create("Holder");
    holder->SetActive(false);
    holder->GetTransform()->SetPosition({0, 0, 500});  // out of the rider's reach until it is added
    Kart* kart = test::MakeKart("Kart", 1, holder->GetTransform());
    kart->goodEmoji = Template(kart, "Good", "sprites/emoji_happy.png");
    kart->badEmoji = Template(kart, "Bad", "sprites/emoji_sad.png");
    holder->SetActive(true);
    engine().Frame();
    EXPECT_TRUE(Playing().empty());

    con->AddKart(kart, false);
    engine().Frame();
    auto good = Playing();
    ASSERT_EQ(good.size(), 1u);
    EXPECT_EQ(good[0]->GetComponent<SpriteRenderer>()->sprite, "sprites/emoji_happy.png");
    Transform* copy = good[0]->GetTransform()->Parent();
    EXPECT_EQ(copy->Parent(), nullptr);  // on its own in the scene
    const float startY = kart->goodEmoji->GetTransform()->Position().y;
    engine().RunFrames(30);
    EXPECT_GT(copy->Position().y, startY + 1);
    EXPECT_LT(good[0]->GetComponent<SpriteRenderer>()->color.a, 1.01f);
    engine().RunFrames(20);  // 0.7 s up, then the copy goes
    EXPECT_TRUE(Playing().empty());

    con->RemoveKartAt(0);
    engine().Frame();
    auto bad = Playing();
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_EQ(bad[0]->GetComponent<SpriteRenderer>()->sprite, "sprites/emoji_sad.png");
}

// The holder flies itself, so a join copies nothing; back home it is the hidden template it was.
TEST_F(Emoji, TheHolderFliesItselfAndComesHomeHiddenWhereItWas) {
    Build({100}, {});
    Kart* kart = test::MakeKart("Kart", 1);
    GameObject::Create("Before", kart->GetTransform());
    SpriteParticle* good = Template(kart, "Good", "sprites/emoji_happy.png");
    GameObject::Create("After", kart->GetTransform());
    Transform* t = good->GetTransform();
    const int index = t->GetSiblingIndex();
    const Vector3 local = t->LocalPosition();
    engine().Frame();
    const size_t templates = FindObjectsOfType<SpriteParticle>().size();

    const Vector3 start = t->Position();
    EXPECT_EQ(good->SpawnEmoParticle(), good->GetGameObject());
    EXPECT_TRUE(good->IsFlying());
    EXPECT_EQ(t->Parent(), nullptr);
    EXPECT_EQ(FindObjectsOfType<SpriteParticle>().size(), templates);  // no copy
    kart->GetTransform()->SetPosition({0, 0, 20});                     // it rises where it started
    engine().RunFrames(30);
    EXPECT_FLOAT_EQ(t->Position().z, start.z);
    EXPECT_GT(t->Position().y, start.y + 1);

    engine().RunFrames(20);
    EXPECT_FALSE(good->IsFlying());
    EXPECT_EQ(t->Parent(), kart->GetTransform());
    EXPECT_EQ(t->GetSiblingIndex(), index);
    EXPECT_EQ(t->LocalPosition(), local);
    auto* sprite = good->GetComponentInChildren<SpriteRenderer>(true);
    EXPECT_FALSE(sprite->IsEnabled());
    EXPECT_FLOAT_EQ(sprite->color.a, 1);
    EXPECT_TRUE(Playing().empty());

    // It flies again as the first time.
    good->SpawnEmoParticle();
    engine().Frame();
    EXPECT_EQ(Playing().size(), 1u);
}

TEST_F(Emoji, ASecondSpawnInFlightIsACopyFromHomeAndAHolderWhoseKartIsGoneIsDestroyed) {
    Build({100}, {});
    Kart* kart = test::MakeKart("Kart", 1);
    SpriteParticle* good = Template(kart, "Good", "sprites/emoji_happy.png");
    engine().Frame();
    good->SpawnEmoParticle();
    engine().RunFrames(20);  // half-way up, half faded in

    GameObject* copy = good->SpawnEmoParticle();
    ASSERT_NE(copy, good->GetGameObject());
    const Ref<GameObject> copyRef(copy);
    EXPECT_NEAR(copy->GetTransform()->Position().y, 2, 1e-4f);  // from home, not from the air
    auto* copySprite = copy->GetComponentInChildren<SpriteRenderer>(true);
    EXPECT_FLOAT_EQ(copySprite->color.a, 0);  // fades in from nothing, to the resting alpha
    engine().RunFrames(25);
    EXPECT_FLOAT_EQ(copySprite->color.a, 1);
    EXPECT_EQ(Playing().size(), 1u);  // the holder landed; the copy still rises
    engine().RunFrames(25);
    EXPECT_TRUE(Playing().empty());
    EXPECT_FALSE(copyRef);

    // Lost with its kart: the holder rises on after the kart goes, then goes too.
    const Ref<SpriteParticle> holder(good);
    good->SpawnEmoParticle();
    Destroy(kart->GetGameObject());
    engine().Frame();
    ASSERT_TRUE(holder);
    EXPECT_EQ(Playing().size(), 1u);
    engine().RunFrames(50);
    EXPECT_FALSE(holder);
}

}  // namespace
}  // namespace kl
