// Curves and ribbons made ahead on the loader's worker: the same bits as made on wake, handed over
// only while what they were made from is unchanged, and nothing left when the road goes first.

#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "RoadFixture.h"
#include "game/road/RoadPath.h"
#include "game/road/RoadRibbon.h"
#include "platform/assets/AssetSystem.h"
#include "platform/render/Renderer.h"

namespace kl {
namespace {

struct RoadCase {
    const char* name;
    Vector3 position;
    Vector3 euler;
    Vector3 scale;
    PathSpace space;
    std::vector<std::vector<Vector3>> segments;
    bool jump;
    float stripes, dashes;
};

// A road asleep (as a scene's objects are while built), one piece with a ribbon per segment. The
// pieces sit under one holder, which may be kept asleep when the road wakes (they build their look
// on wake).
struct SleepingRoad {
    GameObject* root;
    GameObject* pieces;
    PathGenerator* road;
    std::vector<RoadRibbon*> ribbons;
};

SleepingRoad MakeSleepingRoad(const RoadCase& c, bool piecesAsleep) {
    SleepingRoad r;
    r.root = GameObject::Create(c.name);
    r.root->SetActive(false);
    Transform* t = r.root->GetTransform();
    t->SetPosition(c.position);
    t->SetRotation(Quat::Euler(c.euler));
    t->SetLocalScale(c.scale);
    r.road = r.root->AddComponent<PathGenerator>();
    r.pieces = GameObject::Create("Pieces", t);
    if (piecesAsleep) r.pieces->SetActive(false);
    for (size_t i = 0; i < c.segments.size(); ++i) {
        GameObject* piece = GameObject::Create("Piece", r.pieces->GetTransform());
        piece->GetTransform()->SetLocalPosition({float(i), 0.5f, 0});
        PathDescription d;
        d.space = c.space;
        d.pathData.anchors = c.segments[i];
        for (size_t k = 0; k < 7; ++k) {
            d.pathData.roadNormals.push_back(Vec3::Normalize(Vector3(0.1f * float(k), 1, 0.05f)));
            d.pathData.pointsForRoadNormals.push_back(c.segments[i][0] + Vector3(0, 0, float(k)));
        }
        if (c.jump) d.jumpPathData.anchors = {c.segments[i].front() + Vector3(0, 2, 0), c.segments[i].back()};
        d.roadPath = piece->AddComponent<RoadPath>();
        auto* ribbon = piece->AddComponent<RoadRibbon>();
        ribbon->kerbStripeLength = c.stripes;
        ribbon->dashLength = c.dashes;
        ribbon->sampleSpacing = 0.5f + 0.25f * float(i);
        r.ribbons.push_back(ribbon);
        r.road->allPaths.push_back(d);
    }
    return r;
}

void ExpectSameCurve(const VertexPath* a, const VertexPath* b, const std::string& what) {
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a) return;
    ASSERT_EQ(a->NumPoints(), b->NumPoints()) << what;
    EXPECT_TRUE(SameBits(a->Points(), b->Points())) << what;
    EXPECT_EQ(a->Length(), b->Length()) << what;
    for (int i = 0; i < a->NumPoints(); ++i) {
        const Vector3 ta = a->GetTangent(i), tb = b->GetTangent(i), na = a->GetNormal(i),
                      nb = b->GetNormal(i);
        ASSERT_TRUE(SameBits(ta, tb)) << what << " tangent " << i;
        ASSERT_TRUE(SameBits(na, nb)) << what << " normal " << i;
    }
    EXPECT_TRUE(SameBits(a->roadNormals, b->roadNormals)) << what;
    EXPECT_TRUE(SameBits(a->pointsForRoadNormals, b->pointsForRoadNormals)) << what;
}

void ExpectSameMesh(const Mesh* a, const Mesh* b, const std::string& what) {
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (!a) return;
    EXPECT_EQ(a->name, b->name) << what;
    EXPECT_TRUE(SameBits(a->vertices, b->vertices)) << what;
    EXPECT_TRUE(SameBits(a->normals, b->normals)) << what;
    EXPECT_TRUE(SameBits(a->uv, b->uv)) << what;
    EXPECT_EQ(a->triangles, b->triangles) << what;
}

const Mesh* PartMesh(const GameObject* piece, const char* part) {
    const Transform* t = part ? piece->GetTransform()->Find(part) : piece->GetTransform();
    const auto* r = t ? t->GetGameObject()->GetComponent<MeshRenderer>() : nullptr;
    return r ? r->mesh.get() : nullptr;
}

// Both roads awake and started; everything they show must be the same, bit for bit.
void ExpectSameRoads(const SleepingRoad& ahead, const SleepingRoad& plain, const std::string& what) {
    ASSERT_EQ(ahead.road->allPaths.size(), plain.road->allPaths.size());
    for (size_t i = 0; i < ahead.road->allPaths.size(); ++i) {
        const std::string at = what + " segment " + std::to_string(i);
        ExpectSameCurve(ahead.road->allPaths[i].Path(), plain.road->allPaths[i].Path(), at + " path");
        ExpectSameCurve(ahead.road->allPaths[i].JumpPath(), plain.road->allPaths[i].JumpPath(), at + " jump");
    }
    for (size_t i = 0; i < ahead.ribbons.size(); ++i) {
        const std::string at = what + " piece " + std::to_string(i);
        for (const char* part : {static_cast<const char*>(nullptr), "Kerbs", "KerbStripes", "Line"})
            ExpectSameMesh(PartMesh(ahead.ribbons[i]->GetGameObject(), part),
                           PartMesh(plain.ribbons[i]->GetGameObject(), part),
                           at + " " + (part ? part : "Road"));
    }
}

const std::vector<RoadCase>& Cases() {
    static const std::vector<RoadCase> cases = {
        {"straight at the origin",
         {0, 0, 0},
         {0, 0, 0},
         {1, 1, 1},
         PathSpace::xyz,
         {{{0, 0, 0}, {0, 0, 30}}},
         false,
         1.5f,
         2},
        {"hilly, turned, moved and scaled",
         {120, -4, 37},
         {5, 71, -3},
         {1.5f, 1, 0.75f},
         PathSpace::xyz,
         {{{0, 0, 0}, {4, 3, 20}, {-6, 1, 45}}, {{-6, 1, 45}, {10, -2, 70}, {0, 0, 90}}},
         true,
         1.5f,
         2},
        {"flat road, no blocks or dashes",
         {-50, 0, 8},
         {0, 180, 0},
         {1, 1, 1},
         PathSpace::xz,
         {{{0, 3, 0}, {15, 0, 15}, {0, 0, 40}}},
         false,
         0,
         0},
    };
    return cases;
}

TEST(RoadAhead, MadeOnTheWorkerIsTheSameAsMadeOnWake) {
    for (const RoadCase& c : Cases()) {
        Engine engine;
        SleepingRoad ahead = MakeSleepingRoad(c, true), plain = MakeSleepingRoad(c, false);
        ahead.road->PrepareAhead();
        ahead.root->SetActive(true);  // Awake: the curves made ahead (the pieces still asleep)
        plain.root->SetActive(true);  // Awake: curves and looks made here
        // The looks were made along the curves the road now has: handed over once each.
        for (size_t i = 0; i < ahead.ribbons.size(); ++i) {
            std::optional<RibbonMeshes> look = ahead.road->TakePreparedLook(int(i), *ahead.ribbons[i]);
            ASSERT_TRUE(look) << c.name << " segment " << i;
            const RibbonMeshes here = MakeRibbonMeshes(
                *ahead.road->allPaths[i].path, ahead.ribbons[i]->Shape(), ahead.ribbons[i]->Placement());
            for (auto part :
                 {&RibbonMeshes::road, &RibbonMeshes::kerbs, &RibbonMeshes::stripes, &RibbonMeshes::line})
                ExpectSameMesh(((*look).*part).get(), (here.*part).get(), c.name);
            EXPECT_FALSE(ahead.road->TakePreparedLook(int(i), *ahead.ribbons[i])) << "handed over once";
        }
        // A road whose pieces wake with it: they take their looks on wake and show the same.
        SleepingRoad woken = MakeSleepingRoad(c, false);
        woken.road->PrepareAhead();
        woken.root->SetActive(true);
        ExpectSameRoads(woken, plain, c.name);
        engine.Frame();  // Start builds nothing more
        ExpectSameRoads(woken, plain, c.name);
    }
}

TEST(RoadAhead, ChangedBeforeWakingIsMadeAfreshFromWhatItIsNow) {
    struct Change {
        const char* name;
        std::function<void(SleepingRoad&)> apply;
        bool curvesFromAhead;  // the other piece's look still stands: only a ribbon changed
    };
    const std::vector<Change> changes = {
        {"road moved",
         [](SleepingRoad& r) {
             r.root->GetTransform()->SetPosition({3, 0, 0});
         },
         false},
        {"anchor moved", [](SleepingRoad& r) { r.road->allPaths[0].pathData.anchors[1].x += 1; }, false},
        {"normals re-baked", [](SleepingRoad& r) { r.road->allPaths[1].pathData.roadNormals[2] = Vec3::up; },
         false},
        {"segment added", [](SleepingRoad& r) { r.road->allPaths.push_back(r.road->allPaths[0]); }, false},
        {"ribbon widened", [](SleepingRoad& r) { r.ribbons[0]->width = 9; }, true},
        {"piece moved",
         [](SleepingRoad& r) {
             r.ribbons[0]->GetTransform()->SetLocalPosition({0, 2, 0});
         },
         true},
    };
    const RoadCase& c = Cases()[1];
    for (const Change& change : changes) {
        Engine engine;
        SleepingRoad ahead = MakeSleepingRoad(c, true), plain = MakeSleepingRoad(c, true);
        ahead.road->PrepareAhead();
        change.apply(ahead);
        change.apply(plain);
        ahead.root->SetActive(true);
        plain.root->SetActive(true);
        // The first piece changed or the whole road did: its look is not handed over.
        EXPECT_FALSE(ahead.road->TakePreparedLook(0, *ahead.ribbons[0])) << change.name;
        EXPECT_EQ(ahead.road->TakePreparedLook(1, *ahead.ribbons[1]).has_value(), change.curvesFromAhead)
            << change.name;
        // What was not handed over here the pieces make as they wake.
        ahead.pieces->SetActive(true);
        plain.pieces->SetActive(true);
        ExpectSameRoads(ahead, plain, change.name);
    }
}

TEST(RoadAhead, ARoadGoneBeforeTheWorkerIsDoneLeavesNothing) {
    Engine engine;
    AssetSystem& assets = engine.GetSystem<AssetSystem>();
    DestroyImmediate(GameObject::Create("Scene maker"));  // the scene itself is made on first use
    const size_t before = ObjectTable::LiveCount();
    for (int round = 0; round < 8; ++round) {
        SleepingRoad r = MakeSleepingRoad(Cases()[1], false);
        r.road->PrepareAhead();
        if (round % 2) r.root->SetActive(true);  // awake and gone before its Start
        DestroyImmediate(r.root);
    }
    // Tasks run in order: once this one is done, so are the roads'.
    auto last = assets.RunOnWorker([] {});
    while (!last->IsDone()) std::this_thread::yield();
    engine.Frame();
    EXPECT_EQ(ObjectTable::LiveCount(), before) << "nothing made for a road that is gone";
    EXPECT_FALSE(PathGenerator::Instance());
}

TEST(RoadAhead, ABadCurveMadeAheadIsReportedOnWakeAsWithout) {
    RoadCase c = Cases()[0];
    c.segments = {{{0, 0, 0}, {0, 0, 2e4f}}};
    Engine engine;
    SleepingRoad r = MakeSleepingRoad(c, true);
    r.road->PrepareAhead();
    LogCapture log;
    r.root->SetActive(true);
    EXPECT_TRUE(log.Contains("Content error: road 'straight at the origin': anchor 1:"));
    EXPECT_FALSE(r.road->allPaths[0].path);
    EXPECT_FALSE(r.road->TakePreparedLook(0, *r.ribbons[0]));
}

}  // namespace
}  // namespace kl
