/*
 * Checks how transforms combine through their parents, how objects are found by path, tag and
 * component, and how Ref handles behave once their target is gone. The hierarchy tests share a
 * fixture with one child under a moved, turned and scaled parent, so a step missed in the
 * local-to-world path gives a visibly wrong number. Engine comes first in the fixture and in the
 * Refs test, ahead of the objects created under it.
 */
#include <gtest/gtest.h>

#include "support/Near.h"

#include "platform/core/Engine.h"

using namespace kl;
using kl::test::ExpectNear;

namespace {

class HierarchyTest : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared, so this has to stay above the two
    // Create calls. The child likewise has to follow the parent whose transform it takes.
    Engine engine;
    GameObject* parent = GameObject::Create("parent");
    GameObject* child = GameObject::Create("child", parent->GetTransform());
    // Yaw 90 turns the parent's forward to world +X. A local (0, 0, 1) is scaled to (0, 0, 2),
    // turned to (2, 0, 0) and moved to (12, 0, 0).
    void SetUp() override {
        Transform* p = parent->GetTransform();
        p->SetPosition({10, 0, 0});
        p->SetRotation(Quat::Euler(0, 90, 0));
        p->SetLocalScale({2, 2, 2});
    }
};

}  // namespace

TEST_F(HierarchyTest, WorldValuesComeThroughTheParent) {
    Transform* c = child->GetTransform();
    c->SetLocalPosition({0, 0, 1});  // one unit ahead of the parent, scaled by 2, turned right
    ExpectNear(c->Position(), {12, 0, 0});
    ExpectNear(c->Forward(), Vec3::right);
    ExpectNear(c->LossyScale(), {2, 2, 2});
    ExpectNear(c->InverseTransformPoint(c->TransformPoint({1, 2, 3})), {1, 2, 3});
    // A direction is turned but not scaled, while a vector is turned and scaled, hence length 1
    // here and 2 on the next line. The parent's position enters neither.
    ExpectNear(parent->GetTransform()->TransformDirection(Vec3::forward), Vec3::right);
    ExpectNear(parent->GetTransform()->TransformVector(Vec3::forward), {2, 0, 0});
    // Moving the parent moves the child (cached world values refresh).
    parent->GetTransform()->SetPosition({0, 5, 0});
    ExpectNear(c->Position(), {2, 5, 0});
}

TEST_F(HierarchyTest, SetParentKeepsWorldOrLocalPlacement) {
    GameObject* other = GameObject::Create("other");
    other->GetTransform()->SetPosition({1, 2, 3});
    // With true the world position stays and the local one is recomputed. With false, further
    // down, the local (0, 0, 1) stays and the world position becomes (12, 0, 0).
    other->GetTransform()->SetParent(parent->GetTransform(), true);
    ExpectNear(other->GetTransform()->Position(), {1, 2, 3});
    EXPECT_EQ(other->GetTransform()->Parent(), parent->GetTransform());

    GameObject* kept = GameObject::Create("kept");
    kept->GetTransform()->SetLocalPosition({0, 0, 1});
    kept->GetTransform()->SetParent(parent->GetTransform(), false);
    ExpectNear(kept->GetTransform()->LocalPosition(), {0, 0, 1});
    ExpectNear(kept->GetTransform()->Position(), {12, 0, 0});

    // Without the second argument SetParent keeps the world position, and a null parent makes the
    // object a root again.
    other->GetTransform()->SetParent(nullptr);
    ExpectNear(other->GetTransform()->Position(), {1, 2, 3});
    EXPECT_EQ(other->GetTransform()->Parent(), nullptr);
    // No cycles.
    LogCapture log;
    // The refused call leaves the parent as a root and logs the reason. The capture has to exist
    // before the call to see that message.
    parent->GetTransform()->SetParent(child->GetTransform());
    EXPECT_EQ(parent->GetTransform()->Parent(), nullptr);
    EXPECT_TRUE(log.Contains("own descendant"));
}

TEST_F(HierarchyTest, RotateLookAtAndRotateAround) {
    Transform* t = GameObject::Create("t")->GetTransform();
    t->Rotate(Vec3::up, 90, Space::World);
    ExpectNear(t->Forward(), Vec3::right);
    // After the yaw the object faces +X. A positive pitch in its own space tips that forward
    // straight down.
    t->Rotate({90, 0, 0}, Space::Self);  // pitch about its own right axis
    ExpectNear(t->Forward(), Vec3::down);

    Transform* looker = GameObject::Create("looker")->GetTransform();
    looker->SetPosition({0, 0, 0});
    looker->LookAt(Vector3(5, 0, 5));
    ExpectNear(looker->Forward(), Vec3::Normalize({1, 0, 1}));

    Transform* orbit = GameObject::Create("orbit")->GetTransform();
    orbit->SetPosition({1, 0, 0});
    orbit->RotateAround({0, 0, 0}, Vec3::up, 90);
    // Yaw 90 takes +Z to +X and therefore +X to -Z, so (1, 0, 0) lands on (0, 0, -1).
    ExpectNear(orbit->Position(), {0, 0, -1});
}

TEST_F(HierarchyTest, FindChildrenAndSiblings) {
    GameObject* grand = GameObject::Create("grand", child->GetTransform());
    GameObject* second = GameObject::Create("second", parent->GetTransform());
    // Transform::Find takes a path below the transform and leaves out its own name, while a
    // GameObject::Find path here starts at the root.
    EXPECT_EQ(parent->GetTransform()->Find("child/grand"), grand->GetTransform());
    EXPECT_EQ(parent->GetTransform()->Find("nope"), nullptr);
    EXPECT_EQ(GameObject::Find("parent/child/grand"), grand);
    EXPECT_EQ(second->GetTransform()->GetSiblingIndex(), 1);
    // Moving one sibling to the front shifts the others back, so child goes from index 0 to 1.
    second->GetTransform()->SetAsFirstSibling();
    EXPECT_EQ(parent->GetTransform()->GetChild(0), second->GetTransform());
    EXPECT_EQ(child->GetTransform()->GetSiblingIndex(), 1);
    grand->SetActive(false);
    EXPECT_EQ(GameObject::Find("grand"), nullptr) << "Find sees active objects only";
    EXPECT_EQ(parent->GetTransform()->Find("child/grand"), grand->GetTransform())
        << "Transform.Find sees all";
}

TEST_F(HierarchyTest, TagsAndComponentQueries) {
    struct Marker : Behaviour {};
    child->tag = "g_cart";
    GameObject* hidden = GameObject::Create("hidden", child->GetTransform());
    hidden->tag = "g_cart";
    hidden->AddComponent<Marker>();
    // From here the queries skip this object unless they are passed true. The tag lookups have no
    // such switch and see just the active child.
    hidden->SetActive(false);
    EXPECT_EQ(GameObject::FindWithTag("g_cart"), child);
    EXPECT_EQ(GameObject::FindGameObjectsWithTag("g_cart").size(), 1u);
    EXPECT_EQ(parent->GetComponentInChildren<Marker>(), nullptr);
    EXPECT_NE(parent->GetComponentInChildren<Marker>(true), nullptr);
    // The search upwards begins with the object itself, so it returns hidden's own Transform and
    // not that of its parent.
    EXPECT_EQ(hidden->GetComponentInParent<Transform>(true), hidden->GetTransform());
    EXPECT_EQ(FindObjectsOfType<Marker>().size(), 0u);
    EXPECT_EQ(FindObjectsOfType<Marker>(true).size(), 1u);
}

TEST(Refs, ReadNullAfterDestructionAndCompareByTarget) {
    Engine engine;
    GameObject* a = GameObject::Create("a");
    Ref<GameObject> r1 = a, r2 = a;
    // A handle to a derived type converts to one of its base, and the two still compare equal
    // because they reach the same object.
    Ref<Object> base = r1;
    EXPECT_TRUE(r1 == r2);
    EXPECT_TRUE(base == r1);
    DestroyImmediate(a);
    EXPECT_FALSE(r1);
    EXPECT_TRUE(r1 == nullptr);
    // A new object in the recycled slot is not reached through the old handle.
    GameObject* b = GameObject::Create("b");
    EXPECT_FALSE(r1);
    EXPECT_FALSE(r1 == Ref<GameObject>(b));
    EXPECT_EQ(RefCast<GameObject>(Ref<Object>(b)).Get(), b);
    // A cast to a type the object does not have gives an empty handle and does not throw.
    EXPECT_EQ(RefCast<Transform>(Ref<Object>(b)).Get(), nullptr);
}
