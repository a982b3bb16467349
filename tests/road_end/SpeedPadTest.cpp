// The speed pad: one boost per pad, the speed effect on every kart (joiners too), the arrows lit
// in turn, the vibration while it lasts, and a newer pad ending an older one's effects.

#include <gtest/gtest.h>

#include "game/road/Player.h"
#include "game/road_end/Speedor.h"
#include "karts/KartFixture.h"
#include "platform/render/ParticleSystem.h"
#include "platform/sdk/Haptics.h"

namespace kl {
namespace {

class SpeedPad : public test::KartTrainTest {
protected:
    Player* player = nullptr;
    std::shared_ptr<RecordingHapticsDevice> haptics = std::make_shared<RecordingHapticsDevice>();

    void SetUp() override {
        KartTrainTest::SetUp();
        engine().GetSystem<HapticsService>().SetDevice(haptics);
        // The real rider carries the speed; the train follows the scripted one made after it.
        GameObject* p = GameObject::Create("Rider");
        player = p->AddComponent<Player>();
        player->playerInternalGroup = GameObject::Create("Group", p->GetTransform())->GetTransform();
        Build({200}, {});
        for (int i = 0; i < 3; ++i) con->AddKart(WithSpeedEffect("Kart" + std::to_string(i)), false);
        engine().Frame();
    }

    /// A kart whose speed effect is one particle system.
    Kart* WithSpeedEffect(const std::string& name) {
        GameObject* holder = GameObject::Create("Holder");
        holder->SetActive(false);
        Kart* kart = test::MakeKart(name, 1, holder->GetTransform());
        GameObject* fx = GameObject::Create("Speed", kart->GetTransform());
        fx->AddComponent<ParticleSystem>();
        kart->speedParticle = fx;
        holder->SetActive(true);
        return kart;
    }

    Speedor* MakePad(int arrowCount) {
        GameObject* go = GameObject::Create("Pad");
        go->SetActive(false);
        auto* pad = go->AddComponent<Speedor>();
        pad->visualTarget = GameObject::Create("Visual", go->GetTransform())->GetTransform();
        for (int i = 0; i < arrowCount; ++i)
            pad->arrows.emplace_back(
                GameObject::Create("Arrow", go->GetTransform())->AddComponent<MeshRenderer>());
        pad->shineColor = Color(1, 0.5f, 0, 1);
        go->SetActive(true);
        engine().RunFrames(2);
        return pad;
    }

    void Hit(Speedor* pad) {
        pad->OnTriggerEnter(player->GetGameObject()->GetComponent<Collider>());
        engine().Frame();
    }

    int ShowingEffect() const {
        int n = 0;
        for (const auto& k : con->Karts())
            for (const auto& p : k->SpeedParticles()) n += p->IsPlaying() ? 1 : 0;
        return n;
    }
    size_t Count(std::string_view name) const {
        const auto names = haptics->Names();
        return size_t(std::count(names.begin(), names.end(), name));
    }
    size_t Vibrations() const { return Count("Vibrate"); }
    void RunSeconds(double s) { engine().RunFrames(static_cast<int64_t>(std::llround(s * 60))); }
};

TEST_F(SpeedPad, OneBoostLightsTheArrowsFromTheLastAndEndsItsEffects) {
    player->GetGameObject()->AddComponent<SphereCollider>();
    Speedor* pad = MakePad(4);
    Hit(pad);
    EXPECT_TRUE(pad->Done());
    EXPECT_TRUE(pad->SpeedActive());
    EXPECT_EQ(ShowingEffect(), 3);
    const auto lit = [&](int i) {
        return pad->arrows[size_t(i)]->GetMaterial().GetEmission() == pad->shineColor;
    };
    EXPECT_TRUE(lit(3));
    EXPECT_FALSE(lit(0));
    const size_t buzzing = Vibrations();
    EXPECT_GT(buzzing, 0u);

    // A second touch does nothing: no second boost, no new selection pattern.
    EXPECT_EQ(Count("Selection"), 1u);
    pad->OnTriggerEnter(player->GetGameObject()->GetComponent<Collider>());
    engine().Frame();
    EXPECT_EQ(Count("Selection"), 1u);

    RunSeconds(1.0);
    EXPECT_TRUE(lit(0));  // the first arrow 0.9 s after the last
    EXPECT_GT(player->speedMod, 1.4f);

    RunSeconds(4.5);  // raise 0.4 + hold 4 + back 0.5
    EXPECT_NEAR(player->speedMod, 1, 1e-4f);
    EXPECT_FALSE(pad->SpeedActive());
    EXPECT_EQ(ShowingEffect(), 0);
    const size_t after = Vibrations();
    engine().RunFrames(10);
    EXPECT_EQ(Vibrations(), after);
}

TEST_F(SpeedPad, AKartJoiningMidBoostShowsTheEffectAndANewerPadEndsTheOlder) {
    player->GetGameObject()->AddComponent<SphereCollider>();
    Speedor* first = MakePad(2);
    Speedor* second = MakePad(2);
    Hit(first);
    con->AddKart(WithSpeedEffect("Joiner"), false);
    engine().Frame();
    EXPECT_EQ(ShowingEffect(), 4);

    // Within the first raise: the first boost's own end never comes, so the newer pad ends it.
    Hit(second);
    EXPECT_FALSE(first->SpeedActive());
    EXPECT_TRUE(second->SpeedActive());
    EXPECT_EQ(ShowingEffect(), 4);
    RunSeconds(5.5);
    EXPECT_FALSE(second->SpeedActive());
    EXPECT_EQ(ShowingEffect(), 0);
    const size_t quiet = Vibrations();
    engine().RunFrames(10);
    EXPECT_EQ(Vibrations(), quiet);
}

}  // namespace
}  // namespace kl
