// Sphere overlaps, rays and layer masks.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "PhysicsTestUtil.h"

namespace kl::test {
namespace {

// Keeps the order the query returned, so comparisons with a list check order as well as content.
std::vector<std::string> Names(const std::vector<Collider*>& found) {
    std::vector<std::string> out;
    for (Collider* c : found) out.emplace_back(c->Name());
    return out;
}

// A name that is not a layer gives -1, and a number without a named layer, even one past the 32
// bits of a mask, gives an empty name.
TEST(Queries, LayerMaskNamesAndBits) {
    EXPECT_EQ(LayerMask::NameToLayer("Default"), 0);
    EXPECT_EQ(LayerMask::NameToLayer("TransparentFX"), 1);
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    EXPECT_EQ(LayerMask::NameToLayer("Water"), 4);
    EXPECT_EQ(LayerMask::NameToLayer("UI"), 5);
    EXPECT_EQ(LayerMask::NameToLayer("Road"), -1);
    EXPECT_EQ(LayerMask::NameToLayer(""), -1);
    EXPECT_EQ(LayerMask::LayerToName(4), "Water");
    EXPECT_EQ(LayerMask::LayerToName(3), "");
    EXPECT_EQ(LayerMask::LayerToName(40), "");
    // The unknown name adds no bit: Water is bit 4 and UI is bit 5, so the mask is 16 + 32 = 48.
    EXPECT_EQ(LayerMask::GetMask({"Water", "UI", "Nope"}).value, (1u << 4) | (1u << 5));
    EXPECT_FALSE(LayerMask::DefaultRaycastLayers().Contains(Layers::IgnoreRaycast));
}

// A collider of radius 0.5 is found when its centre lies within the query radius plus 0.5. With
// radius 1 that limit is 1.5, which takes in Near, Water and Pad; Edge at 1.9 needs the limit of
// 1.95 that radius 1.45 gives. Pad shows that triggers are found too.
TEST(Queries, OverlapSphereFindsWhatTouchesItOnTheMaskedLayers) {
    Engine engine;
    struct Item {
        const char* name;
        Vector3 at;
        int layer;
        bool trigger;
    };
    const Item items[] = {
        {"Near", {1, 0, 0}, 0, false}, {"Water", {0, 1, 0}, 4, false},    {"Pad", {0, 0, 1.2f}, 4, true},
        {"Far", {5, 0, 0}, 0, false},  {"Edge", {0, -1.9f, 0}, 0, false},
    };
    for (const Item& it : items) {
        GameObject* go = Make(it.name, it.at);
        go->layer = it.layer;
        AddCollider<SphereCollider>(go, it.trigger);  // radius 0.5
    }
    // Found at once, before any step: objects placed this frame are synced for queries.
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 1.0f)),
              (std::vector<std::string>{"Near", "Water", "Pad"}));
    // The limit of 2.0 reaches Edge and Near as well, so only the mask keeps them out.
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 1.5f, LayerMask::Of(Layers::Water))),
              (std::vector<std::string>{"Water", "Pad"}));
    EXPECT_TRUE(Physics::OverlapSphere({0, 0, 0}, 1.0f, LayerMask::Nothing()).empty());
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0, 0}, 1.45f)),
              (std::vector<std::string>{"Near", "Water", "Pad", "Edge"}));

    // Three colliders touch but the buffer holds two: the result is the number written, not the
    // number found.
    std::array<Collider*, 2> buffer{};
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, 1.0f, buffer), 2u);
    EXPECT_EQ(buffer[0]->Name(), "Near");
    EXPECT_EQ(Physics::OverlapSphereNonAlloc({0, 0, 0}, -1.0f, buffer), 0u);

    // No step runs between the move and the query, so an answer from the old position would miss
    // it.
    GameObject::Find("Near")->GetTransform()->SetPosition({9, 0, 0});  // moved: found where it is now
    EXPECT_EQ(Names(Physics::OverlapSphere({9, 0, 0}, 0.1f)), std::vector<std::string>{"Near"});
}

// The query must reach a flat triangle mesh and a collider whose body is on its parent. The probe
// over the road is about 5 units from the nearest vertex, so it has to be tested against the
// triangles' surface, not their corners.
TEST(Queries, OverlapSphereFindsARoadRibbonMeshAndBodyParts) {
    Engine engine;
    GameObject* road = Make("Road", {0, 0, 0});
    road->layer = 8;
    auto* mesh = road->AddComponent<MeshCollider>();
    {
        LogCapture capture;
        // One vertex allows only index 0, so the 1 in the list makes SetMesh refuse the mesh and
        // log why. The same collider must still accept a good mesh afterwards.
        EXPECT_FALSE(mesh->SetMesh({{0, 0, 0}}, {0, 0, 1}));
        EXPECT_TRUE(capture.Contains("past the 1 vertices"));
    }
    // A flat ribbon two wide and ten long.
    ASSERT_TRUE(mesh->SetMesh({{-1, 0, 0}, {1, 0, 0}, {-1, 0, 10}, {1, 0, 10}}, {0, 2, 1, 1, 2, 3}));
    GameObject* cart = Make("Cart", {0, 3, 5});
    AddBody(cart, false);
    AddCollider<BoxCollider>(Make("Shell", {0, 3, 5}, nullptr, cart->GetTransform()), false);

    EXPECT_EQ(Names(Physics::OverlapSphere({0, 0.3f, 5}, 0.5f, LayerMask::Of(8))),
              std::vector<std::string>{"Road"});
    // The ribbon ends at z = 10 and the probe reaches back only to 11.5.
    EXPECT_TRUE(Physics::OverlapSphere({0, 0.3f, 12}, 0.5f, LayerMask::Of(8)).empty())
        << "past the ribbon's end";
    // The shell spans y from 2.5 to 3.5, so the probe is inside it. The result is the child that
    // holds the collider, not the cart that holds the body.
    EXPECT_EQ(Names(Physics::OverlapSphere({0, 3.4f, 5}, 0.2f)), std::vector<std::string>{"Shell"});
}

// Far is made before Near, so returning the first collider made, not the closest, would fail.
// Near's front face is at 6 - 0.5 = 5.5, and its normal points back along the ray.
TEST(Queries, RaycastHitsTheNearestAndSkipsIgnoreRaycast) {
    Engine engine;
    AddCollider<BoxCollider>(Make("Far", {0, 0, 10}), false);
    GameObject* ghost = Make("Ghost", {0, 0, 3});
    ghost->layer = Layers::IgnoreRaycast;
    AddCollider<BoxCollider>(ghost, false);
    AddCollider<BoxCollider>(Make("Near", {0, 0, 6}), false);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, Vec3::forward, hit));
    EXPECT_EQ(hit.collider->Name(), "Near");
    EXPECT_NEAR(hit.distance, 5.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    // The limit of 4 stops short of Near but is past Ghost's face at 2.5, so a hit here would mean
    // the ignored layer was not skipped.
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vec3::forward, hit, 4.0f));
    EXPECT_FALSE(Physics::Raycast({0, 0, 0}, Vec3::back, hit));
}

}  // namespace
}  // namespace kl::test

namespace kl::test {
namespace {

// Each shape is probed with a tiny sphere just inside and just outside its surface, so sizes, the
// centre, the object's scale and rotation and the capsule's axis all have to be right.
TEST(Queries, ShapesHaveTheSizeTheirSettingsSay) {
    // The build step is a std::function because the convex mesh case captures the corner list,
    // which a plain function pointer could not do. That capture is by reference, so the list must
    // outlive the cases.
    struct Case {
        const char* what;
        std::function<void(GameObject*)> build;
        Vector3 inside, outside;
    };
    const std::vector<Vector3> cube = {{-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
                                       {-1, -1, 1},  {1, -1, 1},  {-1, 1, 1},  {1, 1, 1}};
    const Case cases[] = {
        {"box",
         [](GameObject* go) {
             // A size of 2 means a half width of 1, so the probes at 0.95 and 1.05 lie on either
             // side of the face.
             go->AddComponent<BoxCollider>()->size = {2, 4, 6};
         },
         {0.95f, 0, 0},
         {1.05f, 0, 0}},
        {"box centre",
         [](GameObject* go) {
             // The box spans y from 2.5 to 3.5. The outside probe at 0.45 would be inside if the
             // centre were ignored.
             go->AddComponent<BoxCollider>()->center = {0, 3, 0};
         },
         {0, 3.45f, 0},
         {0, 0.45f, 0}},
        {"scaled box",
         [](GameObject* go) {
             go->GetTransform()->SetLocalScale({1, 3, 1});
             go->AddComponent<BoxCollider>();
         },
         {0, 1.45f, 0},
         {0, 1.55f, 0}},
        {"turned box",
         [](GameObject* go) {
             // The quarter turn lays the 4-long side along z. Without it the two probes would swap
             // results.
             go->GetTransform()->SetEulerAngles({0, 90, 0});
             go->AddComponent<BoxCollider>()->size = {4, 1, 1};
         },
         {0, 0, 1.95f},
         {1.95f, 0, 0}},
        {"sphere",
         [](GameObject* go) { go->AddComponent<SphereCollider>()->radius = 2; },
         {0, 1.95f, 0},
         {0, 2.05f, 0}},
        {"sphere takes the largest scale",
         [](GameObject* go) {
             // The largest scale, 2, doubles the radius to 1 in every direction, so the sphere
             // reaches 1 along x although the scale there is 1.
             go->GetTransform()->SetLocalScale({1, 2, 1});
             go->AddComponent<SphereCollider>();
         },
         {0.95f, 0, 0},
         {1.05f, 0, 0}},
        {"capsule along Y",
         [](GameObject* go) { go->AddComponent<CapsuleCollider>(); },
         {0, 0.95f, 0},
         {0.55f, 0, 0}},
        {"capsule along X",
         [](GameObject* go) { go->AddComponent<CapsuleCollider>()->direction = 0; },
         {0.95f, 0, 0},
         {0, 0.55f, 0}},
        {"capsule along Z",
         [](GameObject* go) { go->AddComponent<CapsuleCollider>()->direction = 2; },
         {0, 0, 0.95f},
         {0, 0, 1.05f}},
        {"convex mesh",
         [&cube](GameObject* go) {
             auto* m = go->AddComponent<MeshCollider>();
             // Only corner points are given, with an empty index list; the solid is the hull
             // around them.
             m->convex = true;
             m->SetMesh(cube, {});
         },
         {0.9f, 0.9f, 0.9f},
         {1.1f, 0, 0}},
    };
    // A new engine for each case leaves one collider in the world, so the counts must be exactly 1
    // and 0. The probe's radius of 0.01 is smaller than the gap each outside point leaves to the
    // surface.
    for (const Case& c : cases) {
        Engine engine;
        c.build(Make(c.what, {0, 0, 0}));
        EXPECT_EQ(Physics::OverlapSphere(c.inside, 0.01f).size(), 1u) << c.what;
        EXPECT_EQ(Physics::OverlapSphere(c.outside, 0.01f).size(), 0u) << c.what;
    }
}

}  // namespace
}  // namespace kl::test
