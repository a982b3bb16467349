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
        const auto [kart, waiting, z] = BuildHazardLane();
        GameObject* enemy = SpawnPrefab("prefabs/enemies/" + std::string(kind) + ".json");
        ASSERT_TRUE(enemy);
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
