// World poses and change counts of nested transforms: cached values must follow every change above
// them, however many frames passed without anyone reading them.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "support/Near.h"

#include "platform/core/Engine.h"

using namespace kl;
using kl::test::ExpectNear;

namespace {

// g (turned, scaled) -> p (turned, squashed) -> c -> d, and s, a sibling of p.
struct Tree {
    // Declared first so that it exists when the initialisers below create objects. The nodes
    // depend on order as well: each one names a parent that must already be set.
    Engine engine;
    Transform* g = Make("g", nullptr, {1, 2, 3}, Quat::Euler(0, 90, 0), {2, 2, 2});
    Transform* p = Make("p", g, {0, 1, 4}, Quat::Euler(30, 0, 0), {1, 0.5f, 3});
    Transform* c = Make("c", p, {2, 0, 0}, Quat::Euler(0, 0, 45), {1, 1, 1});
    Transform* d = Make("d", c, {0, 0, 1}, Quat::identity, {0.5f, 0.5f, 0.5f});
    Transform* s = Make("s", g, {-3, 0, 0}, Quat::Euler(0, -45, 0), {1, 1, 1});

    static Transform* Make(const char* name, Transform* parent, Vector3 at, Quaternion turn, Vector3 scale) {
        Transform* t = GameObject::Create(name, parent)->GetTransform();
        // The object already has its parent here, so these values are relative to that parent and
        // not to the world.
        t->SetLocalPosition(at);
        t->SetLocalRotation(turn);
        t->SetLocalScale(scale);
        return t;
    }
    std::vector<Transform*> All() const { return {g, p, c, d, s}; }
};

// The world matrix built afresh from the local values up the chain, trusting no cache.
Matrix4x4 Fresh(const Transform* t) {
    Matrix4x4 m = TRS(t->LocalPosition(), t->LocalRotation(), t->LocalScale());
    // Each ancestor is multiplied on from the left, so for d the result is g * p * c * d and a
    // point passes through the nearest transform first.
    for (const Transform* a = t->Parent(); a; a = a->Parent())
        m = TRS(a->LocalPosition(), a->LocalRotation(), a->LocalScale()) * m;
    return m;
}

// Multiplies the rotations alone instead of taking them from the matrix. The uneven scale of p,
// followed by the turn of c, shears the matrix, and a sheared matrix has no exact rotation to read
// back.
Quaternion FreshRotation(const Transform* t) {
    Quaternion q = t->LocalRotation();
    for (const Transform* a = t->Parent(); a; a = a->Parent()) q = a->LocalRotation() * q;
    return q;
}

void ExpectFresh(const Transform* t) {
    SCOPED_TRACE(t->GetGameObject()->name);
    const Matrix4x4 m = Fresh(t);
    // Column 3 of the matrix holds the translation, as glm stores matrices by column.
    ExpectNear(t->Position(), Vector3(m[3]));
    ExpectNear(t->TransformPoint({1, -2, 3}), MultiplyPoint(m, {1, -2, 3}));
    ExpectNear(t->InverseTransformPoint({4, 5, 6}), MultiplyPoint(glm::inverse(m), {4, 5, 6}));
    ExpectNear(t->Forward(), FreshRotation(t) * Vec3::forward);
    ExpectNear(t->Up(), FreshRotation(t) * Vec3::up);
}

struct Change {
    const char* name;
    std::function<void(Tree&)> steps;  // may read some nodes on the way, as game code does
    // Pointers to members, because the table is written before any Tree exists and each case
    // builds its own. The list is a minimum and not the full set: the first case leaves out s,
    // although s hangs from g too.
    std::vector<Transform * Tree::*> moved;
};

}  // namespace

TEST(TransformTest, WorldPosesAndCountsFollowChangesAbove) {
    const std::vector<Change> cases = {
        {"grandparent moves, only the leaf read",
         [](Tree& t) {
             t.g->SetPosition({5, 0, 0});
             // Reads only d, so p and c may still hold old values when they are checked later.
             t.d->Position();
         },
         {&Tree::g, &Tree::p, &Tree::c, &Tree::d}},
        {"parent moves twice, the leaf read in between",
         [](Tree& t) {
             t.p->SetLocalPosition({0, 3, 0});
             t.d->Position();
             // The read above has cached d for the first move, so this second move has to make it
             // stale again.
             t.p->SetLocalPosition({0, 6, 0});
         },
         {&Tree::p, &Tree::c, &Tree::d}},
        {"parent read, then the grandparent turns",
         [](Tree& t) {
             t.p->SetLocalRotation(Quat::Euler(0, 10, 0));
             // Brings p up to date while c and d are still unread, so the turn of g has to reach
             // them past a node that was just refreshed.
             t.p->Position();
             t.g->Rotate(Vec3::up, 30, Space::World);
         },
         {&Tree::g, &Tree::p, &Tree::c, &Tree::d}},
        {"middle moves unread, then the top moves",
         [](Tree& t) {
             t.c->SetLocalPosition({1, 1, 1});
             t.g->SetLocalPosition({0, 0, -2});
         },
         {&Tree::g, &Tree::p, &Tree::c, &Tree::d}},
        {"grandparent rescaled",
         [](Tree& t) {
             t.g->SetLocalScale({1, 3, 1});
         },
         {&Tree::g, &Tree::p, &Tree::c, &Tree::d, &Tree::s}},
        {"reparented keeping its world pose, then the new parent moves",
         [](Tree& t) {
             t.c->SetParent(t.s, true);
             t.d->Position();
             t.s->SetLocalPosition({0, 0, 7});
         },
         {&Tree::c, &Tree::d, &Tree::s}},
        {"reparented keeping its local values, then the old parent moves",
         [](Tree& t) {
             t.c->SetParent(t.s, false);
             // c now hangs from s, so this move must leave it and d where they are. Following the
             // old parent would show up as a difference from the rebuilt matrix.
             t.p->SetLocalPosition({9, 9, 9});
         },
         {&Tree::c, &Tree::d, &Tree::p}},
        {"taken out to the top, then its old grandparent moves",
         [](Tree& t) {
             // The world pose of c and d stays the same and g can no longer move them, yet both
             // must show a new count: a change of parent counts in itself.
             t.c->SetParent(nullptr, true);
             t.g->SetPosition({-4, 0, 0});
         },
         {&Tree::c, &Tree::d, &Tree::g, &Tree::p, &Tree::s}},
        {"world writes on the leaf between parent moves",
         [](Tree& t) {
             t.d->SetPositionAndRotation({1, 1, 1}, Quat::Euler(0, 45, 0));
             t.c->SetLocalRotation(Quat::Euler(90, 0, 0));
             // Needs the inverse of c as it is after its turn; one kept from the first write would
             // put d in the wrong place.
             t.d->SetPosition({2, 2, 2});
         },
         {&Tree::c, &Tree::d}},
    };
    for (const Change& change : cases) {
        SCOPED_TRACE(change.name);
        Tree tree;
        const std::vector<Transform*> all = tree.All();
        std::vector<uint32_t> before;
        for (Transform* t : all) before.push_back(t->ChangeCount());
        change.steps(tree);
        // Every node is compared, moved or not, so a change that wrongly leaks into another branch
        // is caught as well.
        for (Transform* t : all) ExpectFresh(t);
        for (auto member : change.moved) {
            Transform* t = tree.*member;
            // Finds the node's place in All() to pick its earlier count; c, for example, is at
            // index 2. The members keep pointing at the same nodes after a change of parent, so
            // the lookup still holds.
            const size_t i = size_t(std::find(all.begin(), all.end(), t) - all.begin());
            EXPECT_NE(t->ChangeCount(), before[i]) << t->GetGameObject()->name << " reads unchanged";
        }
    }
}

TEST(TransformTest, CountsStayWhileNothingAboveChanges) {
    Tree tree;
    const uint32_t c = tree.c->ChangeCount(), d = tree.d->ChangeCount();
    // s shares only g with c and d, so neither count may rise, and the read of d that follows must
    // not raise one either.
    tree.s->SetLocalPosition({0, 5, 0});  // another branch
    tree.d->Position();
    EXPECT_EQ(tree.c->ChangeCount(), c);
    EXPECT_EQ(tree.d->ChangeCount(), d);
    EXPECT_NE(c, 0u);
}

TEST(TransformTest, WorldWritesUnderAChangedParentLandWhereAsked) {
    // The parent's inverse is kept between writes; each change above must renew it.
    const std::vector<std::pair<const char*, std::function<void(Tree&)>>> parentChanges = {
        {"moved",
         [](Tree& t) {
             t.c->SetLocalPosition({3, -1, 2});
         }},
        {"turned", [](Tree& t) { t.c->SetLocalRotation(Quat::Euler(10, 20, 30)); }},
        {"scaled",
         [](Tree& t) {
             t.c->SetLocalScale({2, 0.25f, 1});
         }},
        {"its parent moved",
         [](Tree& t) {
             t.p->SetPosition({0, 0, 0});
         }},
        {"reparented", [](Tree& t) { t.c->SetParent(t.s, false); }},
    };
    for (const auto& [name, change] : parentChanges) {
        SCOPED_TRACE(name);
        Tree tree;
        // This first write makes the parent's inverse needed before the change, so a stale one
        // could be left behind for the second write to use.
        tree.d->SetPosition({1, 2, 3});
        ExpectNear(tree.d->Position(), {1, 2, 3});
        change(tree);
        // In the "moved" case c goes from (2, 0, 0) to (3, -1, 2), and an inverse kept from before
        // would leave d off by that shift, carried into world space.
        tree.d->SetPositionAndRotation({-5, 4, 2}, Quat::Euler(0, 60, 0));
        ExpectNear(tree.d->Position(), {-5, 4, 2});
        ExpectNear(tree.d->Forward(), Quat::Euler(0, 60, 0) * Vec3::forward);
        // Goes out to the world and back through c, which returns the same point only if its
        // matrix and its inverse belong to the same state. The looser tolerance allows for
        // rounding in both directions.
        ExpectNear(tree.c->InverseTransformPoint(tree.c->TransformPoint({7, 8, 9})), {7, 8, 9}, 1e-3f);
        ExpectFresh(tree.d);
    }
}
