// The train on a level's own road and player, as content builds them.

#include <gtest/gtest.h>

#include "KartWorld.h"
#include "game/karts/KartAutoPlacement.h"
#include "game/karts/KartController.h"
#include "game/obstacles/KartObstacle.h"
#include "game/road/Player.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/physics/Collider.h"
#include "platform/prefs/Prefs.h"
#include "road/RoadFixture.h"

using namespace kl;

namespace {
GameObject* SpawnUnder(const std::string& path, Transform* parent = nullptr) {
    std::string error;
    auto* tmpl = dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow(path, error));
    EXPECT_TRUE(tmpl) << path << ": " << error;
    return tmpl ? Instantiate(tmpl, parent, false) : nullptr;
}

// Level 1's road with its player, and the karts' catalogue, in a scene of their own. Null on failure.
Transform* LevelOneRoadPlayer(Engine& engine) {
    Prefs::UseMemory();
    engine.Scenes().SetActiveScene(engine.Scenes().CreateScene("level1"));
    SpawnUnder("prefabs/karts/catalogue.json");
    GameObject* road = SpawnUnder("prefabs/roads/level1.json");
    return road ? road->GetTransform()->Find("Player") : nullptr;
}
}  // namespace

TEST(KartOnRoad, TrainFollowsThePlayerAlongTheCurvedRoad) {
    Engine engine;
    Transform* playerTr = LevelOneRoadPlayer(engine);
    ASSERT_TRUE(playerTr);
    // This test builds its own train of three: the level's own goes.
    DestroyImmediate(playerTr->Find("Kart Train")->GetGameObject());
    GameObject* train = GameObject::Create("Karts", playerTr);
    train->tag = KartController::kTag;
    train->SetActive(false);
    for (int i = 0; i < 3; ++i)
        SpawnUnder("prefabs/karts/kart.json", train->GetTransform())->name = "Kart" + std::to_string(i);
    auto* con = train->AddComponent<KartController>();
    train->SetActive(true);
    engine.RunFrames(3);

    Player* player = playerTr->GetGameObject()->GetComponent<Player>();
    ASSERT_TRUE(player);
    ASSERT_TRUE(con->Road());
    ASSERT_TRUE(con->Player());
    ASSERT_FALSE(con->Refused());
    ASSERT_EQ(con->GetKartCount(), 3);
    // Seated ahead of the train: half the head's length plus the other two lengths.
    const float room =
        0.5f * con->Karts()[0]->KartLength() + con->Karts()[1]->KartLength() + con->Karts()[2]->KartLength();
    EXPECT_NEAR(player->PathTravelled(), room, 1e-3f);

    Player::SetGameStarted(true);
    engine.RunFrames(3);
    engine.InputData().PointerPressed({0, 0});
    engine.RunFrames(90);  // a second and a half of holding: well into the curves
    EXPECT_GT(player->CurrentLengthAbs(), 40);
    const Vector3 head = con->Karts()[0]->GetTransform()->Position();
    EXPECT_NEAR(Vec3::Distance(head, playerTr->Position()), 0, 1e-3f);
    for (int i = 1; i < 3; ++i) {
        const KartState* s = con->States()[size_t(i)].get();
        const KartState* a = con->States()[size_t(i - 1)].get();
        ASSERT_GE(s->PathDescription(), 0);
        // Along the road, each kart is its spacing behind the one ahead (across segment seams too).
        float gap = a->TravelledDistance() - s->TravelledDistance();
        if (s->PathDescription() != a->PathDescription())
            gap += con->Road()->SegmentLength(s->PathDescription());
        EXPECT_NEAR(gap, 0.5f * (s->GetKart()->KartLength() + a->GetKart()->KartLength()), 1e-3f);
        // And in space it trails, not overlaps.
        EXPECT_GT(Vec3::Distance(con->Karts()[size_t(i)]->GetTransform()->Position(), head), 1.0f);
    }
}

TEST(KartOnRoad, ASavedCartOrSkinTheCatalogueLacksStillGivesTheLevelItsTrain) {
    for (const auto& [key, stored] : {std::pair{ProductKeys::kGameCartNo, 28},
                                      {ProductKeys::kGameCartNo, 0},
                                      {ProductKeys::kGameCartNo, 99},
                                      {ProductKeys::kGamePlayerNo, 28}}) {
        SCOPED_TRACE(testing::Message() << key << " = " << stored);
        Engine engine;
        Prefs::UseMemory();
        Prefs::SetInt(key, stored);
        engine.Scenes().SetActiveScene(engine.Scenes().CreateScene("level1"));
        SpawnUnder("prefabs/karts/catalogue.json");
        GameObject* road = SpawnUnder("prefabs/roads/level1.json");
        ASSERT_TRUE(road);
        auto* con =
            road->GetTransform()->Find("Player/Kart Train")->GetGameObject()->GetComponent<KartController>();
        engine.RunFrames(3);
        ASSERT_FALSE(con->Refused());
        ASSERT_EQ(con->GetKartCount(), 3);
        for (const auto& state : con->States()) {
            // The first kinds are shown: cart 1, with its length, and a rider of skin 1.
            auto* look = state->GetKart()->GetComponent<KartAutoPlacement>();
            ASSERT_TRUE(look);
            EXPECT_NEAR(state->GetKart()->KartLength(), 1.5f, 1e-4f);
            EXPECT_EQ(look->cartHolder->ChildCount(), 1);
            ASSERT_EQ(look->characterHolder->ChildCount(), 1);
            EXPECT_EQ(look->characterHolder->GetChild(0)->GetGameObject()->name.rfind("Rider_1_", 0), 0u);
        }
    }
}

TEST(KartOnRoad, ScenarioPickUpAKartThenRunIntoAnObstacle) {
    for (bool dropsAway : {true, false}) {
        SCOPED_TRACE(dropsAway ? "the blade drops away after one hit" : "the blade stays");
        Engine engine;
        Transform* playerTr = LevelOneRoadPlayer(engine);
        ASSERT_TRUE(playerTr);  // its body collider, from the road prefab, meets the karts' triggers
        // The level's road carries its kart train under the player.
        auto* con = playerTr->Find("Kart Train")->GetGameObject()->GetComponent<KartController>();
        engine.RunFrames(2);
        IKartRoad* links = con->Road();
        ASSERT_TRUE(links);
        ASSERT_EQ(con->GetKartCount(), 3);

        // A kart waits beside the road at 30, an obstacle stands on it at 60.
        float before = 0;
        auto at = [&](float abs) {
            int s = 0;
            before = 0;
            while (s + 1 < links->SegmentCount() && abs > before + links->SegmentLength(s))
                before += links->SegmentLength(s++);
            return links->PointAt(s, abs - before);
        };
        GameObject* waiting = SpawnUnder("prefabs/karts/kart.json");
        waiting->GetTransform()->SetPosition(at(30) + Vector3(0.7f, 0.3f, 0));
        GameObject* obstacle = GameObject::Create("Obstacle");
        obstacle->AddComponent<KartObstacle>();
        auto* box = obstacle->AddComponent<BoxCollider>();
        box->isTrigger = true;
        box->size = {4, 2, 0.4f};
        const Vector3 obstacleAt = at(60);
        int obstacleSegment = 0;
        for (float sum = 0;
             obstacleSegment + 1 < links->SegmentCount() && sum + links->SegmentLength(obstacleSegment) < 60;)
            sum += links->SegmentLength(obstacleSegment++);
        obstacle->GetTransform()->SetPositionAndRotation(
            obstacleAt + Vector3(0, 0.5f, 0),
            links->RotationAt(obstacleSegment, 60 - before, Quat::identity));
        engine.RunFrames(2);

        Player::SetGameStarted(true);
        engine.RunFrames(3);
        engine.InputData().PointerPressed({0, 0});
        Player* player = playerTr->GetGameObject()->GetComponent<Player>();
        int counts[3] = {-1, -1, -1};
        for (int frame = 0; frame < 240 && player->CurrentLengthAbs() < 75; ++frame) {
            engine.Frame();
            const float d = player->CurrentLengthAbs();
            if (d > 20 && counts[0] < 0) counts[0] = con->GetKartCount();
            if (d > 45 && counts[1] < 0) counts[1] = con->GetKartCount();
            // A blade that drops away after one hit; one standing in the road would take every kart.
            if (dropsAway && obstacle->GetComponent<KartObstacle>()->KartHitCount() > 0)
                obstacle->SetActive(false);
        }
        engine.RunFrames(30);
        counts[2] = con->GetKartCount();
        EXPECT_EQ(counts[0], 3);
        EXPECT_EQ(counts[1], 4);  // picked up at the head
        if (dropsAway) {
            EXPECT_EQ(counts[2], 3);  // one knocked off
            EXPECT_EQ(obstacle->GetComponent<KartObstacle>()->KartHitCount(), 1);
            EXPECT_EQ(con->ReviveData().size(), 1u);
            EXPECT_FALSE(player->HasDeathBeenStarted());
            continue;
        }
        // A blade that stays takes every kart that runs into it, and with the last one the player.
        EXPECT_EQ(counts[2], 0);
        EXPECT_EQ(obstacle->GetComponent<KartObstacle>()->KartHitCount(), 4);
        EXPECT_TRUE(player->HasDeathBeenStarted() || player->IsDead());
        ASSERT_EQ(con->ReviveData().size(), 4u);
        engine.InputData().PointerReleased({0, 0});
        engine.RunFrames(5);
        con->Revive();
        EXPECT_FALSE(obstacle->ActiveSelf());
        EXPECT_FALSE(player->HasDeathBeenStarted());
        EXPECT_EQ(con->GetKartCount(), 4);
        engine.RunFrames(5);
        EXPECT_EQ(con->GetKartCount(), 4);
    }
}

// A kart picked up within its spacing of the road's end pushes the player past the end: the road's
// end runs once, and the train follows the player off the road.
class KartRoadEnd : public test::RunTest {};

TEST_F(KartRoadEnd, AKartJoiningAtTheVeryEndLeadsToTheRoadEndOnce) {
    Prefs::UseMemory();
    test::MakeRoad({{{0, 0, 0}, {0, 0, 10}}, {{0, 0, 10}, {0, 0, 20}}});
    Player* player = MakePlayer();
    auto* flow = GameObject::Create("Flow")->AddComponent<test::TestLevelFlow>();
    GameObject* train = GameObject::Create("Karts", player->GetTransform());
    train->tag = KartController::kTag;
    train->SetActive(false);
    test::MakeKart("Kart0", 2, train->GetTransform());
    auto* con = train->AddComponent<KartController>();
    train->SetActive(true);
    StartRun();
    ASSERT_NEAR(player->CurrentLengthAbs(), 1, 1e-4f);  // seated half a kart ahead of the train
    Press();
    for (int i = 0; i < 200 && player->CurrentLengthAbs() < 18.5f; ++i) engine.Frame();
    Release();
    engine.Frame();
    ASSERT_GE(player->CurrentLengthAbs(), 18.5f);
    ASSERT_LT(player->CurrentLengthAbs(), 20);  // within the spacing of the end
    ASSERT_FALSE(player->HasLevelMulStarted());

    Kart* joining = test::MakeKart("Waiting", 2);
    ASSERT_TRUE(con->AddKart(joining, false));
    EXPECT_TRUE(player->HasLevelMulStarted());
    EXPECT_EQ(flow->completions, 1) << "the next level is calculated";
    EXPECT_TRUE(flow->gate);
    const KartState* head = con->StateOf(joining);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->PathDescription(), 1);
    EXPECT_FLOAT_EQ(head->TravelledDistance(), 10);
    EXPECT_NEAR(Vec3::Distance(joining->GetTransform()->Position(), {0, 0, 20}), 0, 1e-3f);

    for (int i = 0; i < 600 && !player->IsLevelCompleted(); ++i) engine.Frame();
    EXPECT_TRUE(player->IsLevelCompleted());
    EXPECT_EQ(flow->completions, 1);
    ASSERT_EQ(con->GetKartCount(), 2);
    EXPECT_TRUE(con->States()[0]->IsInMulState());
    EXPECT_NEAR(Vec3::Distance(joining->GetTransform()->Position(), player->GetTransform()->Position()), 0,
                1e-3f);
}
