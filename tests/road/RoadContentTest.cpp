// The committed road prefabs: baked from their descriptions, loadable, and runnable end to end.

#include <gtest/gtest.h>

#include <fstream>

#include "RoadFixture.h"
#include "game/road/RoadBake.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/ContentPath.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/input/InputScript.h"
#include "support/Near.h"

namespace kl {
namespace {

Json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in, nullptr, false);
}

TEST(RoadBake, NormalsFollowTheBankingAndTheIndexRule) {
    RoadSegmentSpec s;
    s.points = {{0, 0, 0}, {0, 0, 20}};
    s.bank = {0, 30};
    AuthoredCurve curve;
    BakeRoadCurve(s, 2, curve);
    ASSERT_EQ(curve.roadNormals.size(), 10u);
    ASSERT_EQ(curve.pointsForRoadNormals.size(), 10u);
    // Entry k is sampled where it starts serving: k × L / N.
    test::ExpectNear(curve.pointsForRoadNormals[0], {0, 0, 2}, 1e-3f);
    test::ExpectNear(curve.pointsForRoadNormals[9], {0, 0, 20}, 1e-3f);
    // Banked to the right by 30° at the end, 3° at the first entry.
    const float r = Mathf::Deg2Rad;
    test::ExpectNear(curve.roadNormals[9], {std::sin(30 * r), std::cos(30 * r), 0}, 1e-3f);
    test::ExpectNear(curve.roadNormals[0], {std::sin(3 * r), std::cos(3 * r), 0}, 1e-3f);
}

TEST(RoadBake, DescriptionsWithFaultsSayWhere) {
    const struct {
        const char* text;
        const char* where;
    } cases[] = {
        {R"({"segments": []})", "/segments"},
        {R"({"width": -1, "segments": [{"points": [[0,0,0],[0,0,5]]}]})", "/width"},
        {R"({"segments": [{"points": [[0,0,0],[0,0,5]]}, {"points": [[0,"x",9]]}]})", "/segments/1/points/0"},
        {R"({"segments": [{"points": [[0,0,0]]}]})", "/segments/0"},
        {R"({"segments": [{"points": [[0,0,0],[0,0,0.01]]}]})", "/segments/0/points"},
        {R"({"segments": [{"points": [[0,0,0],[0,0,5,95]]}]})", "/segments/0/points/1"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseRoadSpec(Json::parse(c.text), error)) << c.text;
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << error;
    }
    std::string error;
    auto spec = ParseRoadSpec(
        Json::parse(R"({"segments": [{"points": [[0,0,0],[0,0,5]]}, {"points": [[0,0,9]]}]})"), error);
    ASSERT_TRUE(spec) << error;
    // A later segment starts where the one before ended.
    test::ExpectNear(spec->segments[1].points.front(), {0, 0, 5});
}

// Stands in for the game's tap handling: the first press starts the run, in that frame's update.
class TapToStart final : public Behaviour {
public:
    void Update() override {
        if (Input::GetMouseButtonDown(0)) Player::SetGameStarted(true);
    }
};

class RoadPrefab : public test::RunTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        test::RunTest::SetUp();
        previousRoot_ = Content::Root();
        Content::SetRoot(std::filesystem::path(KARTLINE_SOURCE_DIR) / "content");
    }
    void TearDown() override {
        Content::SetRoot(previousRoot_);
        test::RunTest::TearDown();
    }
    std::string Name() const { return "level" + std::to_string(GetParam()); }
    std::filesystem::path previousRoot_;
};

TEST_P(RoadPrefab, IsTheBakeOfItsDescription) {
    const Json description =
        ReadJson(std::string(KARTLINE_SOURCE_DIR) + "/tools/roadgen/roads/" + Name() + ".json");
    std::string error;
    const auto spec = ParseRoadSpec(description, error);
    ASSERT_TRUE(spec) << error;
    const Json committed =
        ReadJson(std::string(KARTLINE_SOURCE_DIR) + "/content/prefabs/roads/" + Name() + ".json");
    EXPECT_TRUE(committed == BuildRoadPrefab(*spec))
        << "re-run roadgen on tools/roadgen/roads/" << Name() << ".json";
}

TEST_P(RoadPrefab, HoldingFromTheFirstTapCompletesTheRoad) {
    std::string error;
    auto* original =
        dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow("prefabs/roads/" + Name() + ".json", error));
    ASSERT_TRUE(original) << error;
    GameObject* road = Instantiate(original);
    ASSERT_TRUE(road);
    PathGenerator* generator = road->GetComponent<PathGenerator>();
    ASSERT_TRUE(generator);
    ASSERT_GE(generator->allPaths.size(), 4u);

    auto* flow = GameObject::Create("Flow")->AddComponent<test::TestLevelFlow>();
    const int& calculations = flow->completions;
    std::function<bool()>& gate = flow->gate;

    GameObject::Create("Starter")->AddComponent<TapToStart>();
    auto script = InputScript::Parse("5 press\n", "hold-everything", error);
    ASSERT_TRUE(script) << error;
    engine.SetInputSource(std::make_shared<InputScript>(*script));
    engine.RunFrames(3);
    Player* player = Player::instance.Get();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->GetGameObject()->GetTransform()->Root(), road->GetTransform());

    const float length = generator->TotalLength();
    EXPECT_GT(length, 400);
    int frames = 0;
    float lowest = 1e9f, highest = -1e9f;
    while (!player->IsLevelCompleted() && frames < 60 * 60) {
        engine.Frame();
        ++frames;
        lowest = std::min(lowest, player->GetTransform()->Position().y);
        highest = std::max(highest, player->GetTransform()->Position().y);
        if (!player->HasLevelMulStarted() && player->CurrentPath() && player->CurrentPath()->path) {
            // Up is the road's normal where the rider is.
            const auto* segment = player->CurrentPath();
            test::ExpectNear(player->NormalRoad(),
                             RoadNormalAtDistance(*segment->path, player->PathTravelled()), 1e-5f);
        }
    }
    ASSERT_TRUE(player->IsLevelCompleted()) << "after " << frames << " frames";
    for (const auto& segment : generator->allPaths) EXPECT_TRUE(segment.completed);
    EXPECT_EQ(calculations, 1);
    ASSERT_TRUE(gate);
    EXPECT_TRUE(gate());  // no level session: the next level may go once the glide has ended
    EXPECT_EQ(player->Progress(), 1);
    // About length / 50 seconds at full speed, a little more for the rise and the glide.
    EXPECT_GT(frames, static_cast<int>(length / 50 * 60));
    EXPECT_LT(frames, static_cast<int>(length / 40 * 60) + 120);
    EXPECT_GT(highest - lowest, 3);  // the road has hills
    EXPECT_GE(lowest, -0.05f);       // and never dips into the ground (laid 0.05 below the start)
}

INSTANTIATE_TEST_SUITE_P(Levels, RoadPrefab, ::testing::Range(1, 25));

}  // namespace
}  // namespace kl
