// A road given anchors no curve can be sampled from builds no curve: it says so and stays empty
// (content refuses them at load; this is the guard where curves are built).

#include <gtest/gtest.h>

#include <limits>

#include "RoadFixture.h"
#include "platform/core/Log.h"

namespace kl {
namespace {

TEST(RoadAnchors, CurvesFromBadAnchorsAreRefusedWhereTheyAreBuilt) {
    Engine engine;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<Vector3> anchors;
        Vector3 roadAt;
    } cases[] = {
        {"not a number", {{0, 0, 0}, {nan, 0, 10}}, {}},
        {"infinite", {{0, 0, 0}, {0, 0, inf}}, {}},
        {"huge", {{0, 0, 0}, {0, 0, 1e30f}}, {}},
        {"just past the bound", {{0, 0, 0}, {0, -10000.5f, 10}}, {}},
        // Sound anchors on a road placed beyond the bound are as far out in the world.
        {"far-flung road", {{0, 0, 0}, {0, 0, 10}}, {0, 0, 9995}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        GameObject* go = GameObject::Create("Road");
        go->GetTransform()->SetPosition(c.roadAt);
        auto* road = go->AddComponent<PathGenerator>();
        PathDescription segment;
        segment.pathData.anchors = c.anchors;
        road->allPaths.push_back(segment);
        road->BuildFromData(road->allPaths[0]);
        EXPECT_EQ(road->allPaths[0].path, nullptr);
        EXPECT_EQ(road->TotalLength(), 0);
        EXPECT_TRUE(log.Contains("Content error: road 'Road': anchor 1:")) << c.name;
        DestroyImmediate(go);
    }
    // At the bound itself the curve is built.
    PathGenerator* road = test::MakeRoad({{{0, 0, -10000}, {0, 0, 10000}}});
    ASSERT_TRUE(road->allPaths[0].path);
    EXPECT_NEAR(road->TotalLength(), 20000, 100);  // float sums lose a little over 20 km
}

}  // namespace
}  // namespace kl
