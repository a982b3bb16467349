// The train on a level's own road and player, as content builds them.

#include <gtest/gtest.h>

#include "game/karts/KartController.h"
#include "game/road/Player.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/prefs/Prefs.h"

using namespace kl;

namespace {
GameObject* Spawn(const std::string& path, Transform* parent = nullptr) {
    std::string error;
    auto* tmpl = dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow(path, error));
    EXPECT_TRUE(tmpl) << path << ": " << error;
    return tmpl ? Instantiate(tmpl, parent, false) : nullptr;
}
}  // namespace

TEST(KartOnRoad, TrainFollowsThePlayerAlongTheCurvedRoad) {
    Prefs::UseMemory();
    Engine engine;
    engine.Scenes().SetActiveScene(engine.Scenes().CreateScene("level1"));
    Spawn("prefabs/karts/catalogue.json");
    GameObject* road = Spawn("prefabs/roads/level1.json");
    ASSERT_TRUE(road);
    Transform* playerTr = road->GetTransform()->Find("Player");
    ASSERT_TRUE(playerTr);
    GameObject* train = GameObject::Create("Karts", playerTr);
    train->tag = KartController::kTag;
    train->SetActive(false);
    for (int i = 0; i < 3; ++i)
        Spawn("prefabs/karts/kart.json", train->GetTransform())->name = "Kart" + std::to_string(i);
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
