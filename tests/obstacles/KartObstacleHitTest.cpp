// Each shipped obstacle prefab against the kart train on a straight road: its moving part knocks a
// kart of the train off once, counted once, and leaves a waiting kart where it is.

#include <gtest/gtest.h>

#include "game/obstacles/KartObstacle.h"
#include "karts/KartFixture.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"

using namespace kl;
using namespace kl::test;

TEST_F(KartTrainTest, EveryObstacleKindKnocksOffATrainKartOnceAndSparesAWaitingOne) {
    const char* kinds[] = {"fan", "single_fan", "bowling", "bowling_loop", "cones", "barricade", "boxing"};
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        Fresh();
        // The waiting kart stands in the lane the hazard sweeps too.
        const auto [kart, waiting, z] = BuildHazardLane();
        GameObject* obstacle = SpawnPrefab("prefabs/obstacles/" + std::string(kind) + ".json");
        ASSERT_TRUE(obstacle);
        // The loop's first lane runs 2 before its root.
        obstacle->GetTransform()->SetPosition({0, 0, std::string(kind) == "bowling_loop" ? z + 2 : z});
        auto* hazard = obstacle->GetComponent<KartObstacle>();
        ASSERT_TRUE(hazard);
        auto* waitingHandler = waiting->GetComponentInChildren<KartObstacleHandler>();
        int frames = 0;
        for (; frames < 600 && con->GetKartCount() > 0; ++frames) engine().Frame();
        EXPECT_EQ(con->GetKartCount(), 0) << "never hit in ten seconds";
        EXPECT_GT(frames, 1) << "hit as it appeared: the hazard rests in the lane";
        engine().RunFrames(120);  // the hazard keeps moving through the lane
        EXPECT_EQ(hazard->KartHitCount(), 1);
        EXPECT_EQ(rider->kills, 1);
        EXPECT_FALSE(waitingHandler->Processed());
        EXPECT_TRUE(waiting->GetGameObject()->ActiveInHierarchy());
    }
}
