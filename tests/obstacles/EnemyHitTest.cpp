// Each enemy prefab against the kart train on a straight road: it knocks a kart of the train off,
// counted once, and leaves a waiting kart where it is.

#include <gtest/gtest.h>

#include "game/obstacles/KartObstacle.h"
#include "karts/KartFixture.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"

using namespace kl;
using namespace kl::test;

namespace {
const char* const kKinds[] = {"basketball", "path_follower", "ball_roll", "ball_bounce",
                              "piston",     "pendulum",      "lock",      "move_and_turn"};
}

TEST_F(KartTrainTest, EveryEnemyKnocksOffATrainKartOnceAndSparesAWaitingOne) {
    for (const char* kind : kKinds) {
        SCOPED_TRACE(kind);
        Fresh();
        Build({200}, {2});
        Kart* kart = con->Karts()[0].Get();
        const float z = kart->GetTransform()->Position().z;
        Kart* waiting = MakeKart("Waiting", 2);
        waiting->GetTransform()->SetPosition({-1.5f, 0, z});
        for (Kart* k : {kart, waiting}) {  // the kart prefab's hit volume: on the road, not below it
            auto* hit = k->GetComponentInChildren<KartObstacleHandler>()->GetComponent<BoxCollider>();
            hit->center = {0, 0.4f, 0};
            hit->size = {1, 0.8f, 1.4f};
        }
        std::string error;
        auto* tmpl = dynamic_cast<GameObject*>(
            AssetSystem::Current().LoadNow("prefabs/enemies/" + std::string(kind) + ".json", error));
        ASSERT_TRUE(tmpl) << error;
        GameObject* enemy = Instantiate(tmpl);
        enemy->GetTransform()->SetPosition({0, 0, z});
        auto* hazard = enemy->GetComponent<KartObstacle>();
        ASSERT_TRUE(hazard);
        auto* waitingHandler = waiting->GetComponentInChildren<KartObstacleHandler>();
        int frames = 0;
        for (; frames < 600 && con->GetKartCount() > 0; ++frames) engine().Frame();
        EXPECT_EQ(con->GetKartCount(), 0) << "never hit in ten seconds";
        engine().RunFrames(240);  // the enemy keeps moving through the lane
        EXPECT_EQ(hazard->KartHitCount(), 1);
        EXPECT_EQ(rider->kills, 1);
        EXPECT_FALSE(waitingHandler->Processed());
        EXPECT_TRUE(waiting->GetGameObject()->ActiveInHierarchy());
    }
}
