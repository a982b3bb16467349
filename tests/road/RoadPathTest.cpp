#include <gtest/gtest.h>

#include "RoadFixture.h"
#include "game/actors/Markers.h"
#include "game/road/RoadPath.h"
#include "game/road/RoadRibbon.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"
#include "support/Near.h"

namespace kl {
namespace {

using test::MakeRoad;

float QuatAlignment(const Quaternion& a, const Quaternion& b) {
    return std::fabs(Quat::Dot(Quat::Normalize(a), Quat::Normalize(b)));
}

TEST(RoadNormals, IndexRuleOnTenNormalsOverTwenty) {
    VertexPath path(BezierPath(std::vector<Vector3>{{0, 0, 0}, {0, 0, 20}}));
    ASSERT_NEAR(path.Length(), 20.0f, 1e-4f);
    for (int i = 1; i <= 10; ++i) path.roadNormals.push_back({static_cast<float>(i), 1, 0});
    // Entry k (from 1) carries x = k.
    const struct {
        float d;
        float entry;
    } cases[] = {{0, 1}, {2, 1}, {3.9f, 1}, {4, 2}, {10, 5}, {19.9f, 9}, {20, 10}, {25, 10}, {-3, 1}};
    for (const auto& c : cases) EXPECT_EQ(RoadNormalAtDistance(path, c.d).x, c.entry) << "d = " << c.d;

    path.roadNormals.clear();
    test::ExpectNear(RoadNormalAtDistance(path, 5), Vec3::up);
}

TEST(RoadOrientation, NearTheEndLooksBackOverTheLastMetre) {
    Engine engine;
    PathGenerator* road = MakeRoad({{{0, 0, 0}, {5, 0, 10}, {0, 2, 20}}});
    PathDescription& s = road->allPaths[0];
    const VertexPath& p = *s.path;
    s.path->roadNormals = {{0, 1, 0}, {0.3f, 0.95f, 0}};
    const float length = p.Length();
    const Quaternion expected =
        Quat::LookRotation(p.GetPointAtDistance(length - 0.5f) - p.GetPointAtDistance(length - 1),
                           RoadNormalAtDistance(p, length - 0.2f));
    EXPECT_GT(QuatAlignment(RoadRotationAtDistance(&s, length - 0.2f, Quat::identity), expected), 0.9999f);

    // Away from the end it looks half a unit ahead.
    const Quaternion ahead =
        Quat::LookRotation(p.GetPointAtDistance(3.5f) - p.GetPointAtDistance(3), RoadNormalAtDistance(p, 3));
    EXPECT_GT(QuatAlignment(RoadRotationAtDistance(&s, 3, Quat::identity), ahead), 0.9999f);
}

TEST(RoadOrientation, MissingOrTooShortSegmentsKeepTheTargetRotation) {
    Engine engine;
    const Quaternion keep = Quat::Euler(0, 37, 0);
    EXPECT_EQ(RoadRotationAtDistance(nullptr, 1, keep), keep);
    PathDescription noCurve;
    EXPECT_EQ(RoadRotationAtDistance(&noCurve, 1, keep), keep);
    PathGenerator* road = MakeRoad({{{1, 0, 1}, {1, 0, 1.001f}}});
    EXPECT_EQ(RoadRotationAtDistance(&road->allPaths[0], 0, keep), keep);
}

TEST(RoadChain, NeighboursLengthsAndElevation) {
    Engine engine;
    PathGenerator* road =
        MakeRoad({{{0, 0, 0}, {0, 0, 10}}, {{0, 0, 10}, {0, 3, 20}}, {{0, 3, 20}, {4, 6, 30}}});
    auto& all = road->allPaths;
    EXPECT_EQ(PathGenerator::Instance(), road);
    EXPECT_EQ(road->NextPath(&all[0]), &all[1]);
    EXPECT_EQ(road->NextPath(&all[2]), nullptr);
    EXPECT_EQ(road->PreviousPath(&all[0]), nullptr);
    EXPECT_EQ(road->PreviousPath(&all[2]), &all[1]);
    PathDescription stranger;
    EXPECT_EQ(road->NextPath(&stranger), nullptr);
    EXPECT_EQ(road->PreviousPath(&stranger), nullptr);
    EXPECT_NEAR(road->LastPointElevation(), 6, 1e-4f);
    EXPECT_NEAR(road->TotalLength(), all[0].Length() + all[1].Length() + all[2].Length(), 1e-4f);
}

TEST(RoadChain, CurvesAreAuthoredInTheGeneratorsSpace) {
    Engine engine;
    GameObject* go = GameObject::Create("Road");
    go->SetActive(false);
    go->GetTransform()->SetPosition({100, 0, 0});
    auto* road = go->AddComponent<PathGenerator>();
    PathDescription d;
    d.pathData.anchors = {{0, 0, 0}, {0, 0, 10}};
    d.pathData.roadNormals = {{1, 0, 0}};
    road->allPaths.push_back(d);
    go->SetActive(true);  // wakes: builds the curves
    ASSERT_TRUE(road->allPaths[0].path);
    test::ExpectNear(road->allPaths[0].path->GetPointAtDistance(0), {100, 0, 0});
    test::ExpectNear(RoadNormalAtDistance(*road->allPaths[0].path, 5), {1, 0, 0});
}

TEST(RoadChain, GeneratePathRebuildsFromHoldersOrWarns) {
    Engine engine;
    PathGenerator* road = MakeRoad({{{0, 0, 0}, {0, 0, 10}}, {{0, 0, 10}, {0, 0, 20}}});
    GameObject* holder = GameObject::Create("Holder");
    for (float z : {0.0f, 30.0f})
        GameObject::Create("p", holder->GetTransform())->GetTransform()->SetPosition({0, 0, z});
    GameObject* piece = GameObject::Create("Piece");
    auto* roadPath = piece->AddComponent<RoadPath>();
    roadPath->reverseOrder = true;
    road->allPaths[0].holder = holder->GetTransform();
    road->allPaths[0].roadPath = roadPath;

    GameObject* single = GameObject::Create("Single");
    GameObject::Create("p", single->GetTransform());
    road->allPaths[1].holder = single->GetTransform();
    road->allPaths[1].path->roadNormals = {{0, 1, 0}};

    LogCapture log;
    road->GeneratePath({true, true});
    // Reversed: the curve runs from the last child to the first.
    test::ExpectNear(road->allPaths[0].path->GetPointAtDistance(0), {0, 0, 30});
    EXPECT_NEAR(road->allPaths[0].Length(), 30, 1e-3f);
    // One point is no curve: the warning, and the old curve stays.
    EXPECT_TRUE(log.Contains("Can not generate path! Invalid data."));
    EXPECT_NEAR(road->allPaths[1].Length(), 10, 1e-3f);
    EXPECT_EQ(road->allPaths[1].path->roadNormals.size(), 1u);

    // Segments not in the change list are left alone.
    holder->GetTransform()->GetChild(0)->SetPosition({0, 0, 50});
    road->GeneratePath({false});
    EXPECT_NEAR(road->allPaths[0].Length(), 30, 1e-3f);
}

TEST(RoadPiece, RibbonLooksCheapAndLosesItsColliderOneFrameAfterStart) {
    Engine engine;
    PathGenerator* road = MakeRoad({{{0, 0, 0}, {0, 1, 10}, {0, 0, 20}}});
    GameObject* piece = GameObject::Create("Piece");
    auto* roadPath = piece->AddComponent<RoadPath>();
    piece->AddComponent<RoadRibbon>()->width = 4;
    road->allPaths[0].roadPath = roadPath;

    engine.Frame();  // Start: the ribbon is built, the removal is set for the next frame
    auto* renderer = piece->GetComponent<MeshRenderer>();
    ASSERT_TRUE(renderer && renderer->mesh);
    EXPECT_GT(renderer->mesh->vertices.size(), 40u);
    EXPECT_EQ(renderer->shadowCastingMode, ShadowCastingMode::Off);
    EXPECT_FALSE(renderer->receiveShadows);
    EXPECT_EQ(renderer->lightProbeUsage, LightProbeUsage::Off);
    EXPECT_EQ(renderer->reflectionProbeUsage, ReflectionProbeUsage::Off);
    EXPECT_EQ(renderer->motionVectorGenerationMode, MotionVectorGenerationMode::ForceNoMotion);
    EXPECT_FALSE(renderer->allowOcclusionWhenDynamic);
    // The ribbon is as wide as asked, across the road.
    const Bounds b = renderer->mesh->GetBounds();
    EXPECT_NEAR(b.Min().x, -2, 0.01f);
    EXPECT_NEAR(b.Max().x, 2, 0.01f);
    EXPECT_TRUE(piece->GetComponent<MeshCollider>());

    engine.Frame();
    engine.Frame();
    EXPECT_FALSE(piece->GetComponent<MeshCollider>());
}

TEST(Markers, EnvironmentTagMakesSkinnedMeshesCheap) {
    Engine engine;
    GameObject* env = GameObject::Create("Env");
    env->SetActive(false);
    GameObject* body = GameObject::Create("Body", env->GetTransform());
    auto* skinned = body->AddComponent<SkinnedMeshRenderer>();
    auto* plain = body->AddComponent<MeshRenderer>();
    env->AddComponent<EnvironmentTag>();
    env->SetActive(true);
    EXPECT_EQ(skinned->shadowCastingMode, ShadowCastingMode::Off);
    EXPECT_FALSE(skinned->skinnedMotionVectors);
    EXPECT_EQ(skinned->quality, SkinQuality::Bone1);
    EXPECT_EQ(skinned->motionVectorGenerationMode, MotionVectorGenerationMode::ForceNoMotion);
    EXPECT_EQ(plain->shadowCastingMode, ShadowCastingMode::On);  // only skinned meshes
}

}  // namespace
}  // namespace kl
