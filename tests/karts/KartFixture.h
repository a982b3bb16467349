#pragma once
// The kart train fixture: a rider on a straight road with a train of plain karts below it.

#include <gtest/gtest.h>

#include "KartWorld.h"
#include "game/obstacles/KartObstacle.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/Prefs.h"

namespace kl::test {

class KartTrainTest : public ::testing::Test {
protected:
    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>();
    Engine& engine() { return *engine_; }
    /// A new engine and an empty world, for table cases.
    void Fresh() {
        engine_.reset();
        engine_ = std::make_unique<Engine>();
        Prefs::UseMemory();
    }
    StraightRoad* road = nullptr;
    TestRider* rider = nullptr;
    TestCamera* camera = nullptr;
    KartController* con = nullptr;
    Collider* riderCollider = nullptr;

    void SetUp() override { Prefs::UseMemory(); }

    /// Road segments, then a train of karts (head first) under the controller below the rider.
    void Build(std::vector<float> segments, std::vector<float> kartLengths) {
        road = GameObject::Create("Road")->AddComponent<StraightRoad>();
        road->lengths = std::move(segments);
        camera = GameObject::Create("Camera")->AddComponent<TestCamera>();
        GameObject* p = GameObject::Create("Player");
        rider = p->AddComponent<TestRider>();
        rider->road = road;
        rider->group = GameObject::Create("Group", p->GetTransform())->GetTransform();
        riderCollider = p->AddComponent<SphereCollider>();
        GameObject* c = GameObject::Create("Karts", p->GetTransform());
        c->tag = KartController::kTag;
        c->SetActive(false);
        for (size_t i = 0; i < kartLengths.size(); ++i)
            MakeKart("Kart" + std::to_string(i), kartLengths[i], c->GetTransform());
        con = c->AddComponent<KartController>();
        c->SetActive(true);
        engine().Frame();  // start: the player is seated ahead of the train
    }
    float Z(int i) const { return con->Karts()[size_t(i)]->GetTransform()->Position().z; }
    void Hold(int frames) {
        if (!engine().InputData().PointerHeld()) engine().InputData().PointerPressed({0, 0});
        engine().RunFrames(frames);
    }
    void Release() {
        engine().InputData().PointerReleased({0, 0});
        engine().Frame();
    }

    /// A kart obstacle with a trigger blade below it.
    template <typename Obstacle = KartObstacle>
    static Obstacle* MakeObstacle(const char* name, Collider*& blade) {
        GameObject* go = GameObject::Create(name);
        auto* o = go->AddComponent<Obstacle>();
        GameObject* part = GameObject::Create("Blade", go->GetTransform());
        blade = part->AddComponent<BoxCollider>();
        blade->isTrigger = true;
        return o;
    }
    /// The blade touches the kart's hit volume (a lost kart's too: it is switched off, not gone).
    static void Hit(Kart* kart, Collider* blade) {
        kart->GetComponentInChildren<KartObstacleHandler>(true)->OnTriggerEnter(blade);
    }

    /// A copy of a content prefab in the scene; null (a failed expectation) when it cannot be loaded.
    static GameObject* SpawnPrefab(const std::string& path) {
        std::string error;
        auto* tmpl = dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow(path, error));
        EXPECT_TRUE(tmpl) << path << ": " << error;
        return tmpl ? Instantiate(tmpl) : nullptr;
    }

    /// A hazard test's scene: a train of one kart and a kart waiting beside the road level with it,
    /// both with the kart prefab's hit volume (on the road, not below it).
    struct HazardLane {
        Kart* kart;
        Kart* waiting;
        float z;
    };
    HazardLane BuildHazardLane() {
        Build({200}, {2});  // one kart: once it is gone nothing closes up into the hazard again
        Kart* kart = con->Karts()[0].Get();
        const float z = kart->GetTransform()->Position().z;
        Kart* waiting = MakeKart("Waiting", 2);
        waiting->GetTransform()->SetPosition({-1.5f, 0, z});
        for (Kart* k : {kart, waiting}) {
            auto* hit = k->GetComponentInChildren<KartObstacleHandler>()->GetComponent<BoxCollider>();
            hit->center = {0, 0.4f, 0};
            hit->size = {1, 0.8f, 1.4f};
        }
        return {kart, waiting, z};
    }
};

}  // namespace kl::test
