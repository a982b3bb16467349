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

TEST(RoadPiece, RibbonLooksCheapAndHasNoCollider) {
    Engine engine;
    PathGenerator* road = MakeRoad({{{0, 0, 0}, {0, 1, 10}, {0, 0, 20}}});
    GameObject* piece = GameObject::Create("Piece");
    auto* roadPath = piece->AddComponent<RoadPath>();
    auto* ribbon = piece->AddComponent<RoadRibbon>();
    ribbon->width = 4;
    road->allPaths[0].roadPath = roadPath;

    engine.Frame();  // Start: the ribbon is built
    auto* renderer = piece->GetComponent<MeshRenderer>();
    ASSERT_TRUE(renderer && renderer->mesh);
    EXPECT_EQ(renderer->shadowCastingMode, ShadowCastingMode::Off);
    EXPECT_FALSE(renderer->receiveShadows);
    EXPECT_EQ(renderer->lightProbeUsage, LightProbeUsage::Off);
    EXPECT_EQ(renderer->reflectionProbeUsage, ReflectionProbeUsage::Off);
    EXPECT_EQ(renderer->motionVectorGenerationMode, MotionVectorGenerationMode::ForceNoMotion);
    EXPECT_FALSE(renderer->allowOcclusionWhenDynamic);
    // One cross section per half metre or less, evenly spread, and one 0.2 past the end for the join.
    const size_t sections =
        static_cast<size_t>(std::ceil(road->allPaths[0].Length() / ribbon->sampleSpacing)) + 2;
    EXPECT_EQ(renderer->mesh->vertices.size(), 2 * sections);
    EXPECT_EQ(renderer->mesh->triangles.size(), 6 * (sections - 1));
    // The ribbon is as wide as asked, across the road, and runs on under the next piece.
    const Bounds b = renderer->mesh->GetBounds();
    EXPECT_NEAR(b.Min().x, -2, 0.01f);
    EXPECT_NEAR(b.Max().x, 2, 0.01f);
    EXPECT_NEAR(b.Max().z, 20.2f, 0.01f);
    // Both kerbs on the same cross sections, each inside the road's edge; each strip is its own
    // run of triangles (none bridges two strips).
    auto* kerbs = piece->GetTransform()->Find("Kerbs")->GetGameObject()->GetComponent<MeshRenderer>();
    ASSERT_TRUE(kerbs && kerbs->mesh);
    EXPECT_EQ(kerbs->mesh->vertices.size(), 4 * sections);
    for (size_t t = 0; t < kerbs->mesh->triangles.size(); t += 3) {
        const uint32_t lo = std::min(
            {kerbs->mesh->triangles[t], kerbs->mesh->triangles[t + 1], kerbs->mesh->triangles[t + 2]});
        const uint32_t hi = std::max(
            {kerbs->mesh->triangles[t], kerbs->mesh->triangles[t + 1], kerbs->mesh->triangles[t + 2]});
        EXPECT_EQ(lo / (2 * sections), hi / (2 * sections)) << "triangle " << t / 3;
    }
    EXPECT_NEAR(kerbs->mesh->GetBounds().Min().x, -2, 0.01f);
    for (const char* part : {"KerbStripes", "Line"}) {
        auto* r = piece->GetTransform()->Find(part)->GetGameObject()->GetComponent<MeshRenderer>();
        ASSERT_TRUE(r && r->mesh) << part;
        EXPECT_FALSE(r->mesh->triangles.empty()) << part;
        EXPECT_EQ(r->shadowCastingMode, ShadowCastingMode::Off) << part;
    }
    EXPECT_FALSE(piece->GetComponent<MeshCollider>());
}

TEST(RoadPiece, AnAuthoredMeshColliderGoesOneFrameAfterStart) {
    Engine engine;
    GameObject* piece = GameObject::Create("Piece");
    piece->AddComponent<RoadPath>();
    piece->AddComponent<MeshCollider>();
    engine.Frame();
    EXPECT_TRUE(piece->GetComponent<MeshCollider>());
    engine.Frame();
    engine.Frame();
    EXPECT_FALSE(piece->GetComponent<MeshCollider>());
}

// Two pieces: a 6 m ribbon along +z to 20, then a curve on to the side; waiting karts find them
// by distance.
TEST(RoadSurface, TheFirstSegmentWhoseRibbonIsWithinReach) {
    Engine engine;
    PathGenerator* road = MakeRoad({{{0, 0, 0}, {0, 0, 20}}, {{0, 0, 20}, {0, 0, 30}, {10, 0, 40}}});
    GameObject* pieces[2];
    for (int i = 0; i < 2; ++i) {
        pieces[i] = GameObject::Create("Piece");
        road->allPaths[size_t(i)].roadPath = pieces[i]->AddComponent<RoadPath>();
    }
    pieces[0]->AddComponent<RoadRibbon>()->width = 6;  // the second has no ribbon: its curve alone
    pieces[1]->layer = 8;

    const struct {
        Vector3 at;
        uint32_t layers;
        int segment;
        float distance;
    } cases[] = {
        {{0, 0.5f, 5}, ~0u, 0, 5},     // above the centre
        {{4.9f, 0, 5}, ~0u, 0, 5},     // past the edge (3) by less than the reach (2)
        {{3.0f, 1.9f, 5}, ~0u, 0, 5},  // over the edge
        {{5.1f, 0, 5}, ~0u, -1, 0},    // too far to the side
        {{0, 0, -1.9f}, ~0u, 0, 0},    // before the start
        {{0, 0, 20}, ~0u, 0, 20},      // the join: the first segment
        {{0, 0, 20}, 1u << 8, 1, 0},   // the first one's layer not searched
        {{0, 0, 20}, 1u << 3, -1, 0},  // neither
        {{1.5f, 0, 23}, ~0u, 1, -1},   // the second has no ribbon: the curve's reach only
        {{2.5f, 0, 23}, ~0u, -1, 0},  {{0, 0, 200}, ~0u, -1, 0},  // far from both
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at.x << ", " << c.at.y << ", " << c.at.z);
        const IKartRoad::Spot spot = road->SurfaceNear(c.at, 2, c.layers);
        EXPECT_EQ(spot.segment, c.segment);
        // The nearest point of the curve (where the road bends, as the curve has it: distance −1).
        if (c.segment >= 0) {
            EXPECT_EQ(spot.distance, road->ClosestDistance(c.segment, c.at));
            if (c.distance >= 0) {
                EXPECT_NEAR(spot.distance, c.distance, 0.01f);
            }
        }
    }
    EXPECT_EQ(road->SurfaceNear({0, 0, 5}, -1, ~0u).segment, -1);

    // A piece switched off is not there.
    pieces[0]->SetActive(false);
    EXPECT_EQ(road->SurfaceNear({0, 0, 5}, 2, ~0u).segment, -1);
    pieces[0]->SetActive(true);

    // A curve replaced elsewhere is searched where it is now.
    EXPECT_EQ(road->SurfaceNear({0, 0, 5}, 2, ~0u).segment, 0);
    road->allPaths[0].pathData.anchors = {{100, 0, 0}, {100, 0, 20}};
    road->BuildFromData(road->allPaths[0]);
    EXPECT_EQ(road->SurfaceNear({0, 0, 5}, 2, ~0u).segment, -1);
    EXPECT_EQ(road->SurfaceNear({100, 0, 5}, 2, ~0u).segment, 0);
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
