// The road in a booted game: the level manager for real, the level's tap to start, a road prefab.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "flow/FlowFixture.h"
#include "game/road/Player.h"
#include "platform/ui/EventSystem.h"

namespace kl {
namespace {

// The UI event system's press on the starter, in the frame the finger goes down.
class PressStarter final : public Behaviour {
public:
    void Update() override {
        if (Input::GetMouseButtonDown(0))
            if (GameStarter* starter = GameStarter::instance.Get()) starter->OnPointerDown({});
    }
};

class RoadFlow : public test::FlowTest {
protected:
    void SetUp() override {
        test::FlowTest::SetUp();
        std::ifstream road(std::string(KARTLINE_SOURCE_DIR) + "/content/prefabs/roads/level1.json");
        std::stringstream text;
        text << road.rdbuf();
        Write("prefabs/roads/level1.json", text.str());
        // The road's player carries the kart train.
        std::filesystem::copy(std::string(KARTLINE_SOURCE_DIR) + "/content/prefabs/karts",
                              root_ / "prefabs/karts", std::filesystem::copy_options::recursive);
        Write("scenes/level1.json", R"({"format": 1, "objects": [
            {"name": "Level 1"},
            {"name": "Starter", "components": [{"type": "GameStarter"}]},
            {"prefab": "prefabs/roads/level1.json"},
            {"name": "End Anchor", "components": [{"type": "EndRoadContentLoader"}]}]})");
    }
};

TEST_F(RoadFlow, HoldingThroughLevelOneStoresTheNextNumbersAndLoadsLevelTwoWithTheEndRoad) {
    ASSERT_TRUE(BootToLevel());
    ASSERT_EQ(ActiveScene(), "level1");
    const Ref<GameObject> endRoad(LevelManagerV2::EndRoadCloned());
    ASSERT_TRUE(CopyOnAnchorOf("Level 1"));
    Player* player = Player::instance.Get();
    ASSERT_TRUE(player);
    GameObject::Create("Press")->AddComponent<PressStarter>();
    engine().RunFrames(10);  // the starter arms after 0.1 s
    EXPECT_FALSE(Player::GameStarted());

    engine().InputData().PointerPressed({270, 480});
    engine().Frame();
    EXPECT_TRUE(Player::GameStarted());
    EXPECT_GT(player->PathTravelled(), 0) << "the tap that starts the run also moves";

    RunUntil([&] { return player->HasLevelMulStarted(); }, 60 * 60);
    ASSERT_TRUE(player->HasLevelMulStarted());
    EXPECT_FALSE(player->IsLevelCompleted());
    // The next level's numbers are stored before the glide ends.
    EXPECT_EQ(LevelManagerV2::CurLevelNum(), 2);
    EXPECT_EQ(LevelManagerV2::CurRealLevelNum(), 2);

    RunUntil([] { return !LevelManagerV2::IsLoading(); }, 600);
    EXPECT_EQ(ActiveScene(), "level2");
    // Nobody but the manager handed the end road back on this road: it came along all the same.
    EXPECT_TRUE(CopyOnAnchorOf("Level 2"));
    EXPECT_EQ(LevelManagerV2::EndRoadCloned(), endRoad.Get());
    ASSERT_TRUE(endRoad);
    EXPECT_EQ(endRoad->GetTransform()->Position(), Vector3(0, 0, 52));
}

}  // namespace
}  // namespace kl
