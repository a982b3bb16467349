#include "platform/physics/PhysicsWorld.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <tuple>

#include "platform/core/Log.h"
#include "platform/physics/BulletConvert.h"
#include "platform/physics/BulletHeap.h"
#include "platform/physics/Collider.h"
#include "platform/physics/ColliderShape.h"
#include "platform/physics/ContactTracker.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/ShapeOverlap.h"
#include "platform/physics/WorldRecords.h"

namespace kl {
namespace {

// Solid contacts count from this far apart, so resting bodies do not flicker in and out.
constexpr float kContactOffset = 0.01f;
constexpr float kMaxRayLength = 1e5f;
// How far ahead of a moving collider the broadphase's box reaches, in steps of its last move.
constexpr float kStepsAhead = 8;

enum RecordKind : int { kColliderRecord = 1, kBodyRecord = 2 };

struct ContactInfo {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};            // towards side a
    Vector3 relativeVelocity{0, 0, 0};  // a relative to b
    float separation = 0;
    ContactInfo Flipped() const { return {point, -normal, -relativeVelocity, separation}; }
};

using Tracker = ContactTracker<Collider, Rigidbody, ContactInfo>;

struct Notices {
    static constexpr const char* kHooks[4] = {"OnTriggerEnter", "OnTriggerExit", "OnCollisionEnter",
                                              "OnCollisionExit"};
    static void Trigger(Component* c, bool enter, Collider* other) {
        enter ? c->OnTriggerEnter(other) : c->OnTriggerExit(other);
    }
    static Collision MakeCollision(const Tracker::Side& other, const ContactInfo& info, bool enter) {
        Collision c;
        c.collider = other.collider;
        c.rigidbody = other.body;
        c.gameObject = other.colliderObject;
        if (enter) {
            c.relativeVelocity = info.relativeVelocity;
            c.contact = {info.point, info.normal, info.separation};
            c.contactCount = 1;
        }
        return c;
    }
    static void Solid(Component* c, bool enter, const Collision& m) {
        enter ? c->OnCollisionEnter(m) : c->OnCollisionExit(m);
    }
};

struct BodyRecord;

// Everything of a collider's record but its shape, so that a record taken up again (a collider
// enabled anew) starts from these defaults and keeps the shape's storage. What following a moved
// collider reads comes first, in the record's first two cache lines.
struct alignas(64) ColliderRecordState {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;       // the collider's, kept: a component never changes objects
    std::unique_ptr<btCollisionObject> object;  // standalone: static, kinematic or a trigger
    Vector3 lastPosition{NAN, NAN, NAN};
    Quaternion lastRotation{NAN, NAN, NAN, NAN};
    // A standalone collider's box as it is, and the looser one the broadphase holds, so that
    // small moves and turns leave the broadphase alone.
    btVector3 tightMin{0, 0, 0}, tightMax{0, 0, 0};
    btVector3 heldMin{0, 0, 0}, heldMax{0, 0, 0};
    // How far the tight box can reach from the shape's centre, however it is turned; negative
    // for shapes not followed lazily (meshes).
    float reach = -1;
    // The Bullet pose and tight box lag behind lastPosition and lastRotation: brought up to date
    // only when something reads them (a pair's test, a query), since most moves stay within the
    // held box and meet nothing.
    bool poseStale = false;
    bool listed = false;  // in the world's list of records that may lag
    uint64_t serial = 0;
    size_t slot = 0;
    ShapeKey key;
    bool keyValid = false;
    BodyRecord* body = nullptr;        // the attached body
    uint64_t parentChain = 0;          // ParentChainKey when the body was looked up
    BodyRecord* compoundOf = nullptr;  // the dynamic body whose compound holds the shape
    bool placed = false;
    bool trigger = false;
    int layer = 0;
    const GameObject* tree = nullptr;  // the root above it: parts of one thing never meet
    Vector3 scale{1, 1, 1};            // its object's LossyScale at this sync
};

struct ColliderRecord : ColliderRecordState {
    ColliderShape shape;
};

// Room made in a body's list of compound children when it is registered.
constexpr size_t kChildrenPerBody = 4;
// How many records ahead the sync's walk asks for the objects it will read.
constexpr size_t kSyncLookAhead = 6;

// What every sync reads of a collider, kept side by side in the colliders' order: the walk streams
// through these, and a collider's record is reached only when something of it changed.
struct SyncFacts {
    const Transform* transform = nullptr;
    const Collider* collider = nullptr;
    const GameObject* object = nullptr;
    Collider::Shape shape = Collider::Shape::Box;
    int layer = 0;
    uint32_t changes = 0;        // its transform's ChangeCount at the last sync; 0 before the first
    uint64_t scaleOrParent = 0;  // Transform::ScaleOrParentChanges at the last walk up
    ColliderSettings seen;       // the collider's settings at the last sync
};

struct BodyRecord {
    Rigidbody* rb = nullptr;
    size_t slot = 0;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> compound;
    std::vector<ColliderRecord*> children;
    bool dynamic = false;
    bool layoutDirty = true;
    int layer = 0;
    Vector3 writtenPosition{NAN, NAN, NAN};
    Quaternion writtenRotation{NAN, NAN, NAN, NAN};
    float appliedMass = -1;
    Vector3 velocityBeforeStep{0, 0, 0};  // contacts report how fast they closed, not what was left
    // The poses around the last step, for drawing between steps.
    Vector3 previousPosition{0, 0, 0}, currentPosition{0, 0, 0};
    Quaternion previousRotation{1, 0, 0, 0}, currentRotation{1, 0, 0, 0};
    bool stepped = false;
    bool smoothNow = false;
};

int LayerOf(const GameObject* o) {
    const int l = o->layer;
    return l >= 0 && l < kLayerCount ? l : 0;
}
int LayerOf(const Component* c) {
    return LayerOf(c->GetGameObject());
}

// Which pairs meet is the broadphase filter's call alone: colliders that never move still touch.
struct AllPairsDispatcher final : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }
    void* owner = nullptr;  // the world's inside, for the near callback
};

bool BoxesMeet(const btVector3& minA, const btVector3& maxA, const btVector3& minB, const btVector3& maxB) {
    return minA.x() <= maxB.x() && minB.x() <= maxA.x() && minA.y() <= maxB.y() && minB.y() <= maxA.y() &&
           minA.z() <= maxB.z() && minB.z() <= maxA.z();
}

// The solid a primitive Bullet shape stands for, placed; false for shapes without one.
bool SolidOf(const btCollisionShape* shape, const btTransform& at, PlacedSolid& out) {
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE:
            out.kind = PlacedSolid::Kind::Box;
            out.size = FromBt(static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
            out.rounding = shape->getMargin();
            break;
        case SPHERE_SHAPE_PROXYTYPE:
            out.kind = PlacedSolid::Kind::Sphere;
            out.size = {static_cast<const btSphereShape*>(shape)->getRadius(), 0, 0};
            break;
        case CAPSULE_SHAPE_PROXYTYPE: {
            auto* capsule = static_cast<const btCapsuleShape*>(shape);
            out.kind = PlacedSolid::Kind::Capsule;
            out.size = {capsule->getRadius(), capsule->getHalfHeight(), 0};
            out.axis = capsule->getUpAxis();
            break;
        }
        default:
            return false;
    }
    out.center = FromBt(at.getOrigin());
    out.rotation = FromBt(at.getRotation());
    return true;
}

// Only simulated bodies move inside a step; the sync refreshes the boxes of what it moves.
struct StepWorld final : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void updateAabbs() override {
        for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) updateSingleAabb(m_nonStaticRigidBodies[i]);
    }
};

}  // namespace

struct PhysicsWorld::Impl : btOverlapFilterCallback {
    btDefaultCollisionConfiguration configuration;
    AllPairsDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    StepWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btSphereShape placeholder{0.5f};
    std::vector<std::unique_ptr<ColliderRecord>> colliders;
    std::vector<SyncFacts> facts;  // colliders[i]'s in facts[i]
    // Records of disabled colliders, taken up again by the next ones enabled.
    std::vector<std::unique_ptr<ColliderRecord>> spareColliders;
    std::vector<std::unique_ptr<BodyRecord>> bodies;
    uint64_t nextSerial = 1;
    uint64_t attachEpoch = 1, syncedEpoch = 0;
    bool refilterAll = false;
    uint32_t layerMasks[kLayerCount];
    Vector3 gravity{0, -9.81f, 0};
    Tracker tracker;
    std::vector<ColliderRecord*> queryScratch;
    std::vector<ColliderRecord*> stale;  // records that may lag, each at most once
    size_t reservedFor = 0;              // colliders the step's lists have room for
    struct Moving {
        int depth;
        size_t order;
        BodyRecord* body;
    };
    std::vector<Moving> moving;
    // Trigger pairs found touching by the near callback in this step.
    std::vector<std::pair<ColliderRecord*, ColliderRecord*>> triggerHits;
    btManifoldArray manifoldScratch;

    Impl() {
        std::fill(std::begin(layerMasks), std::end(layerMasks), 0xffffffffu);
        world.setGravity(ToBt(gravity));
        // The held boxes are loose already (see Follow); Bullet need not grow them further.
        broadphase.m_prediction = 0.0f;
        world.getPairCache()->setOverlapFilterCallback(this);
        dispatcher.owner = this;
        dispatcher.setNearCallback(&Impl::NearCallback);
        world.getSolverInfo().m_solverMode &= ~SOLVER_RANDMIZE_ORDER;
    }

    ~Impl() override {
        stale.clear();  // nothing lags any more: each removal below need not look through it
        for (auto& c : colliders) RemoveStandalone(*c);
        for (auto& b : bodies)
            if (b->body) world.removeRigidBody(b->body.get());
    }

    // Broadphase filter: the pair rules of the header.
    // A simulated body falls and tumbles on its own, so it may meet its own tree; everything
    // else in one tree moves as one thing and has no business with itself.
    struct Facts {
        const void* body;
        const GameObject* tree;  // null for a simulated body
        int layer;
        bool touches;
    };
    static Facts FactsOf(const btCollisionObject* o) {
        if (o->getUserIndex() == kBodyRecord) {
            auto* b = static_cast<BodyRecord*>(o->getUserPointer());
            return {b, nullptr, b->layer, !b->children.empty()};
        }
        auto* c = static_cast<ColliderRecord*>(o->getUserPointer());
        return {c->body, c->tree, c->layer, true};
    }
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        if (!o0->getUserIndex() || !o1->getUserIndex()) return true;  // not ours
        const Facts a = FactsOf(o0), b = FactsOf(o1);
        if (!a.touches || !b.touches) return false;
        if (a.body && a.body == b.body) return false;
        if (a.tree && a.tree == b.tree) return false;
        return (layerMasks[a.layer] & (1u << b.layer)) != 0;
    }

    // Narrow phase ----------------------------------------------------------------------------------

    // The box a pair is first checked against: a standalone collider's own (the broadphase holds
    // a looser one), a body's as Bullet keeps it each step.
    static void TightBoxOf(const btCollisionObject* o, btVector3& lo, btVector3& hi) {
        if (o->getUserIndex() == kColliderRecord) {
            auto* r = static_cast<const ColliderRecord*>(o->getUserPointer());
            lo = r->tightMin;
            hi = r->tightMax;
            return;
        }
        const btBroadphaseProxy* p = o->getBroadphaseHandle();
        lo = p->m_aabbMin;
        hi = p->m_aabbMax;
    }

    // Whether the trigger pair touches, answered without contact points; false in `handled` when
    // a side has a shape the plain test does not know (meshes), which then go through Bullet.
    static bool TriggerTouch(ColliderRecord& a, ColliderRecord& b, const btCollisionObject* oa,
                             const btCollisionObject* ob, bool& handled) {
        PlacedSolid sa, sb;
        handled = SolidOf(a.shape.Get(), oa->getWorldTransform(), sa) &&
                  SolidOf(b.shape.Get(), ob->getWorldTransform(), sb);
        return handled && SolidsOverlap(sa, sb);
    }

    // Standalone triggers against standalone colliders or a body's colliders one by one.
    bool TestTriggerPair(const btCollisionObject* o0, const btCollisionObject* o1) {
        if (o0->getUserIndex() != kColliderRecord) std::swap(o0, o1);
        auto* a = static_cast<ColliderRecord*>(o0->getUserPointer());
        if (o1->getUserIndex() == kColliderRecord) {
            auto* b = static_cast<ColliderRecord*>(o1->getUserPointer());
            bool handled = false;
            if (TriggerTouch(*a, *b, o0, o1, handled)) triggerHits.push_back({a, b});
            return handled;
        }
        auto* body = static_cast<BodyRecord*>(o1->getUserPointer());
        if (!body->compound) return true;  // touches nothing
        PlacedSolid sa, sb;
        if (!SolidOf(a->shape.Get(), o0->getWorldTransform(), sa)) return false;
        const btTransform& bodyAt = o1->getWorldTransform();
        for (int i = 0; i < body->compound->getNumChildShapes(); ++i)
            if (!SolidOf(body->compound->getChildShape(i), bodyAt * body->compound->getChildTransform(i), sb))
                return false;
        for (int i = 0; i < body->compound->getNumChildShapes(); ++i) {
            SolidOf(body->compound->getChildShape(i), bodyAt * body->compound->getChildTransform(i), sb);
            if (SolidsOverlap(sa, sb)) triggerHits.push_back({a, body->children[size_t(i)]});
        }
        return true;
    }

    static void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
        auto& self = *static_cast<Impl*>(static_cast<AllPairsDispatcher&>(d).owner);
        auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        Freshen(o0);
        Freshen(o1);
        if (o0->getUserIndex() && o1->getUserIndex()) {
            btVector3 min0, max0, min1, max1;
            TightBoxOf(o0, min0, max0);
            TightBoxOf(o1, min1, max1);
            if (!BoxesMeet(min0, max0, min1, max1)) {
                self.ForgetPoints(pair);
                return;
            }
            const bool trigger0 = o0->getUserIndex() == kColliderRecord &&
                                  static_cast<const ColliderRecord*>(o0->getUserPointer())->trigger;
            const bool trigger1 = o1->getUserIndex() == kColliderRecord &&
                                  static_cast<const ColliderRecord*>(o1->getUserPointer())->trigger;
            if ((trigger0 || trigger1) && self.TestTriggerPair(o0, o1)) return;
        }
        btCollisionDispatcher::defaultNearCallback(pair, d, info);
    }

    static void Freshen(const btCollisionObject* o) {
        if (o->getUserIndex() != kColliderRecord) return;
        auto* r = static_cast<ColliderRecord*>(o->getUserPointer());
        if (r->poseStale) Freshen(*r);
    }
    static void Freshen(ColliderRecord& r) {
        r.poseStale = false;
        r.object->setWorldTransform(ToBt(r.lastPosition, r.lastRotation));
        MeasureTight(r);
    }
    // Before a query: every pose as it is now.
    void FreshenAll() {
        for (ColliderRecord* r : stale) {
            if (r->poseStale) Freshen(*r);
            r->listed = false;
        }
        stale.clear();
    }

    // A pair apart this step keeps no points from an earlier one.
    void ForgetPoints(btBroadphasePair& pair) {
        if (!pair.m_algorithm) return;
        manifoldScratch.resize(0);
        pair.m_algorithm->getAllContactManifolds(manifoldScratch);
        for (int i = 0; i < manifoldScratch.size(); ++i) manifoldScratch[i]->clearManifold();
    }

    static ColliderRecord* Resolve(const btCollisionObject* o, int index) {
        if (o->getUserIndex() == kColliderRecord) return static_cast<ColliderRecord*>(o->getUserPointer());
        if (o->getUserIndex() != kBodyRecord) return nullptr;
        auto* b = static_cast<BodyRecord*>(o->getUserPointer());
        if (b->children.empty()) return nullptr;
        return index >= 0 && size_t(index) < b->children.size() ? b->children[size_t(index)] : b->children[0];
    }

    // Placement ------------------------------------------------------------------------------------

    void RemoveStandalone(ColliderRecord& r) {
        r.poseStale = false;
        if (r.listed) std::erase(stale, &r);  // the record may be taken up again for another collider
        r.listed = false;
        if (!r.object) return;
        world.removeCollisionObject(r.object.get());
        r.object.reset();
    }

    // The body is taken out of Bullet at once, since its compound points at the leaving shape; it
    // is built again at the next sync.
    void LeaveCompound(ColliderRecord& r) {
        BodyRecord* b = r.compoundOf;
        if (!b) return;
        std::erase(b->children, &r);
        DropBody(*b);
        r.compoundOf = nullptr;
    }

    void DropBody(BodyRecord& b) {
        b.layoutDirty = true;
        if (b.body) world.removeRigidBody(b.body.get());
        b.body.reset();
        b.compound.reset();
    }

    btCollisionShape* ShapeOf(BodyRecord& b) {
        return b.compound ? static_cast<btCollisionShape*>(b.compound.get()) : &placeholder;
    }

    static bool WantsCompound(const ColliderRecord& r) {
        return r.body && r.body->dynamic && !r.trigger && r.shape.Get();
    }

    // Where the collider's shape sits in the world: its object's pose with the centre moved along.
    static void PoseOf(const ColliderRecord& r, Vector3& position, Quaternion& rotation) {
        position = r.transform->TransformPoint(r.collider->center);
        rotation = r.transform->Rotation();
    }

    void Place(ColliderRecord& r) {
        RemoveStandalone(r);
        LeaveCompound(r);
        r.placed = true;
        if (!r.shape.Get()) return;
        if (WantsCompound(r)) {
            r.compoundOf = r.body;
            auto& kids = r.body->children;
            kids.insert(std::upper_bound(kids.begin(), kids.end(), &r,
                                         [](auto* x, auto* y) { return x->serial < y->serial; }),
                        &r);
            r.body->layoutDirty = true;
            return;
        }
        r.object = std::make_unique<btCollisionObject>();
        r.object->setCollisionShape(r.shape.Get());
        r.object->setUserPointer(&r);
        r.object->setUserIndex(kColliderRecord);
        int flags = r.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
        if (r.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        r.object->setCollisionFlags(flags);
        r.object->forceActivationState(r.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
        PoseOf(r, r.lastPosition, r.lastRotation);
        r.object->setWorldTransform(ToBt(r.lastPosition, r.lastRotation));
        world.addCollisionObject(r.object.get(), btBroadphaseProxy::DefaultFilter,
                                 btBroadphaseProxy::AllFilter);
        MeasureTight(r);
        const btBroadphaseProxy* proxy = r.object->getBroadphaseHandle();
        r.heldMin = proxy->m_aabbMin;
        r.heldMax = proxy->m_aabbMax;
        r.reach = ReachOf(*r.shape.Get());
    }

    // A bound on the tight box's half size in any pose: the local box's half diagonal (no turn
    // makes a box longer along an axis than that), with room for rounding, and the threshold.
    static float ReachOf(const btCollisionShape& shape) {
        switch (shape.getShapeType()) {
            case BOX_SHAPE_PROXYTYPE:
            case SPHERE_SHAPE_PROXYTYPE:
            case CAPSULE_SHAPE_PROXYTYPE:
                break;
            default:
                return -1;
        }
        btVector3 lo, hi;
        shape.getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half(std::max(-lo.x(), hi.x()), std::max(-lo.y(), hi.y()), std::max(-lo.z(), hi.z()));
        return half.length() * 1.001f + 1e-4f + gContactBreakingThreshold;
    }

    static void MeasureTight(ColliderRecord& r) {
        const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                                  gContactBreakingThreshold);
        r.object->getCollisionShape()->getAabb(r.object->getWorldTransform(), r.tightMin, r.tightMax);
        r.tightMin -= threshold;
        r.tightMax += threshold;
    }

    // A moved standalone collider: the broadphase hears of it only when its box leaves the held
    // one. The held box is the tight one grown by a quarter of its size, for a turning collider by
    // as much as any turn about its centre can take (spinning parts stay put), and ahead of a
    // moving one by a few steps of its last move (a kart of a running train refits now and then,
    // not at every step); a jump is not taken for a motion.
    void Follow(ColliderRecord& r, bool turned, const Vector3& moved) {
        MeasureTight(r);
        if (r.tightMin.x() >= r.heldMin.x() && r.tightMin.y() >= r.heldMin.y() &&
            r.tightMin.z() >= r.heldMin.z() && r.tightMax.x() <= r.heldMax.x() &&
            r.tightMax.y() <= r.heldMax.y() && r.tightMax.z() <= r.heldMax.z())
            return;
        const btVector3 centre = (r.tightMin + r.tightMax) * 0.5f;
        btVector3 half = (r.tightMax - r.tightMin) * 0.5f;
        const float reach = half.length();
        if (turned) half.setValue(reach, reach, reach);
        const float slack = std::max(0.25f * reach, 0.05f);
        half += btVector3(slack, slack, slack);
        r.heldMin = centre - half;
        r.heldMax = centre + half;
        const float jump = 2 * reach + 1;
        for (int i = 0; i < 3; ++i) {
            if (!(std::abs(moved[i]) <= jump)) continue;
            const float lead = std::clamp(kStepsAhead * moved[i], -4 * jump, 4 * jump);
            if (lead > 0) {
                r.heldMax[i] += lead;
            } else {
                r.heldMin[i] += lead;
            }
        }
        broadphase.setAabb(r.object->getBroadphaseHandle(), r.heldMin, r.heldMax, &dispatcher);
    }

    // Its tree changed (a kart joined or left a train): its pairs are judged again.
    void Repair(ColliderRecord& r) {
        btBroadphaseProxy* proxy = r.object->getBroadphaseHandle();
        broadphase.getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, &dispatcher);
        broadphase.setAabbForceUpdate(proxy, r.heldMin, r.heldMax, &dispatcher);
    }

    void RebuildBody(BodyRecord& b) {
        DropBody(b);
        b.layoutDirty = false;
        if (!b.dynamic) return;
        Rigidbody* rb = b.rb;
        const Transform* t = rb->GetTransform();
        const Vector3 bodyPos = t->Position();
        const Quaternion bodyRot = t->Rotation();
        const Quaternion toBody = Quat::Inverse(bodyRot);
        // A body without colliders still falls and spins; it stands in as a ball that touches nothing.
        if (!b.children.empty()) {
            b.compound = std::make_unique<btCompoundShape>(true, int(b.children.size()));
            for (ColliderRecord* c : b.children) {
                Vector3 p;
                Quaternion q;
                PoseOf(*c, p, q);
                b.compound->addChildShape(ToBt(toBody * (p - bodyPos), toBody * q), c->shape.Get());
            }
        }
        const float mass = rb->EffectiveMass();
        btVector3 inertia(0, 0, 0);
        ShapeOf(b)->calculateLocalInertia(mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, ShapeOf(b), inertia);
        b.body = std::make_unique<btRigidBody>(info);
        b.body->setUserPointer(&b);
        b.body->setUserIndex(kBodyRecord);
        b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        b.body->forceActivationState(DISABLE_DEACTIVATION);
        b.body->setWorldTransform(ToBt(bodyPos, bodyRot));
        b.writtenPosition = bodyPos;
        b.writtenRotation = bodyRot;
        b.appliedMass = mass;
        b.stepped = false;
        b.layer = LayerOf(rb);
        world.addRigidBody(b.body.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
    }

    void ApplyBodySettings(BodyRecord& b) {
        Rigidbody* rb = b.rb;
        btRigidBody* body = b.body.get();
        const Transform* t = rb->GetTransform();
        // Moved by code since the last step: the body jumps there.
        const Vector3 pos = t->Position();
        const Quaternion rot = t->Rotation();
        if (pos != b.writtenPosition || rot != b.writtenRotation) {
            body->setWorldTransform(ToBt(pos, rot));
            body->setInterpolationWorldTransform(body->getWorldTransform());
            b.writtenPosition = pos;
            b.writtenRotation = rot;
        }
        const float mass = rb->EffectiveMass();
        if (mass != b.appliedMass) {
            btVector3 inertia(0, 0, 0);
            ShapeOf(b)->calculateLocalInertia(mass, inertia);
            body->setMassProps(mass, inertia);
            body->updateInertiaTensor();
            b.appliedMass = mass;
        }
        body->setGravity(rb->useGravity ? ToBt(gravity) : btVector3(0, 0, 0));
        // Drag as a per-second rate: v shrinks by exp(-drag) each second.
        body->setDamping(1 - std::exp(-std::max(0.0f, rb->drag)),
                         1 - std::exp(-std::max(0.0f, rb->angularDrag)));
        body->setLinearFactor(ToBt(rb->LinearFactor()));
        body->setAngularFactor(ToBt(rb->AngularFactor()));
        if (rb->collisionDetectionMode == CollisionDetectionMode::Discrete) {
            body->setCcdMotionThreshold(0);
            body->setCcdSweptSphereRadius(0);
        } else {
            btVector3 lo, hi;
            ShapeOf(b)->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 extent = (hi - lo) * 0.5f;
            const float smallest = std::max(1e-3f, std::min({extent.x(), extent.y(), extent.z()}));
            body->setCcdMotionThreshold(smallest * 0.5f);
            body->setCcdSweptSphereRadius(smallest * 0.5f);
        }
        b.velocityBeforeStep = rb->velocity_ * rb->LinearFactor();
        body->setLinearVelocity(ToBt(b.velocityBeforeStep));
        body->setAngularVelocity(ToBt(rb->angularVelocity_ * rb->AngularFactor()));
        body->applyTorqueImpulse(ToBt(rb->torqueImpulse_));
        rb->angularVelocity_ = FromBt(body->getAngularVelocity());  // a later sync must not undo it
        // Bullet keeps these until its step ends.
        body->applyCentralForce(ToBt(rb->force_));
        body->applyTorque(ToBt(rb->torque_));
        rb->force_ = rb->torque_ = rb->torqueImpulse_ = Vector3(0);
    }

    void UpdateChildPoses(BodyRecord& b) {
        if (!b.compound) return;
        const Transform* t = b.rb->GetTransform();
        const Vector3 bodyPos = t->Position();
        const Quaternion toBody = Quat::Inverse(t->Rotation());
        bool changed = false;
        for (size_t i = 0; i < b.children.size(); ++i) {
            Vector3 p;
            Quaternion q;
            PoseOf(*b.children[i], p, q);
            const btTransform local = ToBt(toBody * (p - bodyPos), toBody * q);
            const btTransform& old = b.compound->getChildTransform(int(i));
            if ((local.getOrigin() - old.getOrigin()).length2() > 1e-12f ||
                (local.getRotation() - old.getRotation()).length2() > 1e-12f) {
                b.compound->updateChildTransform(int(i), local, false);
                changed = true;
            }
        }
        if (changed) b.compound->recalculateLocalAabb();
    }

    // `forQuery`: a query follows at once, so moved boxes are refreshed now; before a step the
    // step refreshes the moving ones itself.
    void Sync(bool forQuery) {
        bool bodyKindChanged = false;
        for (auto& b : bodies) {
            const bool dynamic = !b->rb->isKinematic;
            if (dynamic != b->dynamic || LayerOf(b->rb) != b->layer) {
                bodyKindChanged = bodyKindChanged || dynamic != b->dynamic;
                b->dynamic = dynamic;
                b->layer = LayerOf(b->rb);
                b->layoutDirty = true;
            }
            if (refilterAll) b->layoutDirty = true;
        }
        // One pass over the colliders, each looked at once: its body, shape and pose.
        const bool bodiesChanged = syncedEpoch != attachEpoch;
        syncedEpoch = attachEpoch;
        const bool lookAtAll = bodiesChanged || bodyKindChanged || refilterAll;
        const uint64_t scaleOrParent = Transform::ScaleOrParentChanges();
        for (size_t i = 0; i < facts.size(); ++i) {
            SyncFacts& f = facts[i];
            // The three objects each record reads lie all over the heap: asked for a few records
            // ahead, they are in cache by the time the walk gets there.
            if (i + kSyncLookAhead < facts.size()) {
                const SyncFacts& ahead = facts[i + kSyncLookAhead];
                __builtin_prefetch(ahead.transform);
                __builtin_prefetch(ahead.collider);
                __builtin_prefetch(ahead.object);
            }
            // An unchanged count: the same pose, scale and parents as at the last sync, so only
            // the collider's own settings need a look.
            const uint32_t changes = f.transform->ChangeCount();
            const ColliderSettings now = ColliderSettings::Of(f.collider, f.shape);
            const int layer = LayerOf(f.object);
            // Its own settings and layer as they were, and nothing world-wide to look at again.
            const bool settled = !lookAtAll && layer == f.layer && now == f.seen;
            if (settled && changes == f.changes) continue;
            Look(*colliders[i], f, now, changes, layer, settled, bodiesChanged, scaleOrParent);
        }
        refilterAll = false;
        for (auto& b : bodies)
            if (b->layoutDirty) RebuildBody(*b);
        bool sweeps = false;
        for (auto& b : bodies) {
            if (!b->body) continue;
            UpdateChildPoses(*b);
            ApplyBodySettings(*b);
            sweeps = sweeps || b->body->getCcdMotionThreshold() > 0;
            if (forQuery) world.updateSingleAabb(b->body.get());
        }
        // A body's sweep in the step reads the poses of what it passes directly, not through a pair.
        if (forQuery || sweeps) FreshenAll();
    }

    // A collider of which something may have changed since the last sync.
    void Look(ColliderRecord& r, SyncFacts& f, const ColliderSettings& now, uint32_t changes, int layer,
              bool settled, bool bodiesChanged, uint64_t scaleOrParent) {
        // Moved, and nothing else anywhere that could change its body, tree, scale, shape or
        // placement: it only follows its transform.
        if (f.changes != 0 && settled && scaleOrParent == f.scaleOrParent) {
            if (r.object) FollowTransform(r);
            f.changes = changes;
            return;
        }
        const bool moved = changes != f.changes || now.center != f.seen.center;
        const Vector3 scale = r.scale;
        // Walked up only when bodies came or went, or some scale or parent changed since its last
        // walk: otherwise its body, tree and scale stand.
        if (bodiesChanged || (moved && scaleOrParent != f.scaleOrParent)) {
            FindBody(r, bodiesChanged);
            f.scaleOrParent = scaleOrParent;
        }
        if (!r.keyValid || !(now == f.seen) || !(r.scale == scale)) {
            const ShapeKey key = ShapeKey::Of(r.collider, r.scale);
            if (!r.keyValid || !(key == r.key)) {
                r.key = key;
                r.keyValid = true;
                r.shape.Build(r.collider, key);
                r.placed = false;
            }
        }
        if (now.trigger != r.trigger || layer != r.layer || refilterAll) {
            r.trigger = now.trigger;
            r.layer = layer;
            r.placed = false;
        }
        if (!r.placed || (r.compoundOf != nullptr) != WantsCompound(r)) Place(r);
        if (r.object && moved) FollowTransform(r);
        f.changes = changes;
        f.layer = layer;
        f.seen = now;
    }

    // Which body the collider belongs to, after bodies came or went or it was moved to other
    // parents; its object's scale is read on the same walk up.
    void FindBody(ColliderRecord& r, bool bodiesChanged) {
        const uint64_t chain = ParentChainKey(r.transform, r.scale);
        if (!bodiesChanged && chain == r.parentChain) return;
        r.parentChain = chain;
        const GameObject* tree = r.transform->Root()->GetGameObject();
        if (tree != r.tree) {
            r.tree = tree;
            if (r.object) Repair(r);
        }
        Rigidbody* rb = r.collider->GetComponentInParent<Rigidbody>();
        auto* b = rb ? static_cast<BodyRecord*>(rb->record_) : nullptr;
        if (b != r.body) {
            r.body = b;
            r.placed = false;
        }
    }

    [[gnu::flatten]] void FollowTransform(ColliderRecord& r) {
        Vector3 p;
        Quaternion q;
        PoseOf(r, p, q);
        if (p == r.lastPosition && q == r.lastRotation) return;
        const bool turned = q != r.lastRotation;
        const Vector3 moved = p - r.lastPosition;
        r.lastPosition = p;
        r.lastRotation = q;
        if (WithinHeld(r, p)) {
            // Its box stays in the broadphase's as it is, in whatever pose: worked out when read.
            if (!r.listed) stale.push_back(&r);
            r.listed = true;
            r.poseStale = true;
            return;
        }
        r.poseStale = false;
        r.object->setWorldTransform(ToBt(p, q));
        Follow(r, turned, moved);
    }

    // Whether the tight box, in any pose about centre p, lies in the held box (so Follow would
    // leave the broadphase alone). A turning collider's held box is grown for any turn, so most
    // of its moves pass; one that only slides is measured exactly each time instead.
    static bool WithinHeld(const ColliderRecord& r, const Vector3& p) {
        if (!(r.reach >= 0)) return false;
        const float e = r.reach;
        return p.x - e >= r.heldMin.x() && p.y - e >= r.heldMin.y() && p.z - e >= r.heldMin.z() &&
               p.x + e <= r.heldMax.x() && p.y + e <= r.heldMax.y() && p.z + e <= r.heldMax.z();
    }

    // The simulated bodies, parents first: writing a body's pose moves the bodies below it, which
    // are then put back where they were simulated (a ragdoll's bones hang below its root).
    void ListMoving() {
        moving.clear();
        for (auto& b : bodies) {
            if (!b->body) continue;
            int depth = 0;
            for (const Transform* t = b->rb->GetTransform()->Parent(); t; t = t->Parent()) ++depth;
            moving.push_back({depth, moving.size(), b.get()});
        }
        // Ties keep the list's order; sorting in place takes no buffer.
        std::sort(moving.begin(), moving.end(), [](const Moving& x, const Moving& y) {
            return std::tie(x.depth, x.order) < std::tie(y.depth, y.order);
        });
    }

    void RememberWritten() {
        for (auto& [depth, order, b] : moving) {
            const Transform* t = b->rb->GetTransform();
            b->writtenPosition = t->Position();
            b->writtenRotation = t->Rotation();
        }
    }

    void RememberPosesBeforeStep() {
        for (auto& b : bodies) {
            if (!b->body) continue;
            const btTransform& tr = b->body->getWorldTransform();
            b->previousPosition = FromBt(tr.getOrigin());
            b->previousRotation = FromBt(tr.getRotation());
        }
    }

    void WriteBack() {
        ListMoving();
        for (auto& [depth, order, b] : moving) {
            const btTransform& tr = b->body->getWorldTransform();
            b->currentPosition = FromBt(tr.getOrigin());
            b->currentRotation = FromBt(tr.getRotation());
            b->stepped = true;
            b->rb->GetTransform()->SetPositionAndRotation(b->currentPosition, b->currentRotation);
            b->rb->velocity_ = FromBt(b->body->getLinearVelocity());
            b->rb->angularVelocity_ = FromBt(b->body->getAngularVelocity());
        }
        RememberWritten();
    }

    // Between steps, bodies that ask for it are drawn between their last two poses, or ahead of
    // the last one along their velocity. The body itself stays where it was simulated.
    void Smooth(float sinceStep, float stepLength) {
        ListMoving();
        bool any = false;
        for (auto& [depth, order, b] : moving) {
            // Moved by code since the step: leave it where it was put.
            const Transform* tr = b->rb->GetTransform();
            b->smoothNow =
                b->stepped && tr->Position() == b->writtenPosition && tr->Rotation() == b->writtenRotation;
            any = any || (b->smoothNow && b->rb->interpolation != RigidbodyInterpolation::None);
        }
        if (!any) return;
        const float t = stepLength > 0 ? Mathf::Clamp01(sinceStep / stepLength) : 1.0f;
        // Every body is written, parents first, so one below a smoothed parent is put back too.
        for (auto& [depth, order, b] : moving) {
            if (!b->smoothNow) continue;
            Transform* tr = b->rb->GetTransform();
            switch (b->rb->interpolation) {
                case RigidbodyInterpolation::None:
                    tr->SetPositionAndRotation(b->currentPosition, b->currentRotation);
                    break;
                case RigidbodyInterpolation::Interpolate:
                    tr->SetPositionAndRotation(
                        Vec3::LerpUnclamped(b->previousPosition, b->currentPosition, t),
                        Quat::Slerp(b->previousRotation, b->currentRotation, t));
                    break;
                case RigidbodyInterpolation::Extrapolate:
                    tr->SetPositionAndRotation(b->currentPosition + b->rb->velocity_ * sinceStep,
                                               b->currentRotation);
                    break;
            }
        }
        for (auto& [depth, order, b] : moving) {
            if (!b->smoothNow) continue;  // the others keep their mark, so the next sync sees the move
            const Transform* tr = b->rb->GetTransform();
            b->writtenPosition = tr->Position();
            b->writtenRotation = tr->Rotation();
        }
    }

    static Tracker::Side SideOf(const ColliderRecord& r) {
        Rigidbody* rb = r.body ? r.body->rb : nullptr;
        return {Ref<Collider>(r.collider), Ref<Rigidbody>(rb), Ref<GameObject>(r.collider->GetGameObject()),
                Ref<GameObject>(rb ? rb->GetGameObject() : nullptr)};
    }

    static Vector3 VelocityOf(const ColliderRecord& r) {
        if (!r.body) return Vector3(0);
        return r.body->body ? r.body->velocityBeforeStep : r.body->rb->velocity_;
    }

    void GatherContacts() {
        tracker.BeginStep();
        const int count = dispatcher.getNumManifolds();
        for (int i = 0; i < count; ++i) {
            const btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
            const int points = m->getNumContacts();
            if (points == 0) continue;
            // Between two single colliders one touching point says it all; a body's compound
            // may touch with several of its colliders.
            const bool compound =
                m->getBody0()->getUserIndex() == kBodyRecord || m->getBody1()->getUserIndex() == kBodyRecord;
            for (int p = 0; p < points; ++p) {
                const btManifoldPoint& pt = m->getContactPoint(p);
                ColliderRecord* a = Resolve(m->getBody0(), pt.m_index0);
                ColliderRecord* b = Resolve(m->getBody1(), pt.m_index1);
                if (!a || !b || a == b) continue;
                const bool trigger = a->trigger || b->trigger;
                if (pt.getDistance() > (trigger ? 0.0f : kContactOffset)) continue;
                ContactInfo info;
                info.point = FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f);
                info.normal = FromBt(pt.m_normalWorldOnB);
                info.relativeVelocity = VelocityOf(*a) - VelocityOf(*b);
                info.separation = pt.getDistance();
                tracker.Report(a->serial, a, b->serial, b, trigger, info);
                if (!compound) break;
            }
        }
        for (auto [a, b] : triggerHits) tracker.Report(a->serial, a, b->serial, b, true, ContactInfo{});
        tracker.EndStep([](const void* r) { return SideOf(*static_cast<const ColliderRecord*>(r)); });
    }

    bool Accepts(const ColliderRecord& r, LayerMask mask, bool includeTriggers) const {
        return mask.Contains(r.layer) && (includeTriggers || !r.trigger);
    }
};

// PhysicsWorld -------------------------------------------------------------------------------------

// Bullet's heap is in place before the world's first block.
PhysicsWorld::PhysicsWorld(Engine& engine)
    : engine_(engine), impl_((InstallBulletHeap(), ReserveBulletBlocks(), std::make_unique<Impl>())) {
    hook_ = engine_.AddStageHook(FrameStage::PhysicsStep, [this] { Step(Time::FixedDeltaTime()); });
    smoothHook_ = engine_.AddStageHook(FrameStage::AfterRoutines, [this] {
        const TimeState& t = engine_.TimeData();
        impl_->Smooth(static_cast<float>(t.time - t.fixedTime), t.fixedDeltaTime);
    });
}

PhysicsWorld::~PhysicsWorld() {
    engine_.RemoveStageHook(hook_);
    engine_.RemoveStageHook(smoothHook_);
    for (auto& c : impl_->colliders) {
        c->collider->world_ = nullptr;
        c->collider->record_ = nullptr;
    }
    for (auto& b : impl_->bodies) {
        b->rb->world_ = nullptr;
        b->rb->record_ = nullptr;
    }
}

Vector3 PhysicsWorld::Gravity() const {
    return impl_->gravity;
}
void PhysicsWorld::SetGravity(const Vector3& g) {
    impl_->gravity = g;
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        Log::Error("IgnoreLayerCollision: layers {} and {} must be within 0..{}", a, b, kLayerCount - 1);
        return;
    }
    auto set = [&](int x, int y) {
        if (ignore) {
            impl_->layerMasks[x] &= ~(1u << y);
        } else {
            impl_->layerMasks[x] |= 1u << y;
        }
    };
    set(a, b);
    set(b, a);
    impl_->refilterAll = true;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) return false;
    return !(impl_->layerMasks[a] & (1u << b));
}

void PhysicsWorld::SyncTransforms() {
    impl_->Sync(true);
}

void PhysicsWorld::Step(float dt) {
    const auto start = std::chrono::steady_clock::now();
    Impl& w = *impl_;
    w.Sync(false);
    w.RememberPosesBeforeStep();
    if (dt > 0) {
        w.triggerHits.clear();
        w.world.stepSimulation(dt, 0, dt);
    }
    w.WriteBack();
    w.GatherContacts();
    stepSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    w.tracker.Send<Notices>();
}

size_t PhysicsWorld::OverlapSphere(const Vector3& center, float radius, std::span<Collider*> results,
                                   LayerMask layerMask, bool includeTriggers) {
    Impl& w = *impl_;
    if (!(radius >= 0)) return 0;
    w.Sync(true);
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(ToBt(center, Quat::identity));

    struct Callback : btCollisionWorld::ContactResultCallback {
        const Impl* impl;
        const btCollisionObject* probe;
        LayerMask mask;
        bool triggers;
        std::vector<ColliderRecord*>* found;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            return o->getUserIndex() != 0;
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                                 const btCollisionObjectWrapper* w1, int, int index1) override {
            if (cp.getDistance() > 0) return 0;
            const bool firstIsProbe = w0->getCollisionObject() == probe;
            ColliderRecord* r = firstIsProbe ? Impl::Resolve(w1->getCollisionObject(), index1)
                                             : Impl::Resolve(w0->getCollisionObject(), index0);
            if (r && impl->Accepts(*r, mask, triggers)) found->push_back(r);
            return 0;
        }
    } cb;
    cb.impl = &w;
    cb.probe = &probe;
    cb.mask = layerMask;
    cb.triggers = includeTriggers;
    w.queryScratch.clear();
    cb.found = &w.queryScratch;
    w.world.contactTest(&probe, cb);

    auto& found = w.queryScratch;
    std::sort(found.begin(), found.end(), [](auto* x, auto* y) { return x->serial < y->serial; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    const size_t n = std::min(found.size(), results.size());
    for (size_t i = 0; i < n; ++i) results[i] = found[i]->collider;
    return n;
}

bool PhysicsWorld::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                           float maxDistance, LayerMask layerMask, bool includeTriggers) {
    Impl& w = *impl_;
    const Vector3 dir = Vec3::Normalize(direction);
    if (dir == Vec3::zero || !(maxDistance > 0)) return false;
    w.Sync(true);
    const float length = std::min(maxDistance, kMaxRayLength);
    const btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);

    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        const Impl* impl = nullptr;
        LayerMask mask;
        bool triggers = true;
        ColliderRecord* record = nullptr;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserIndex() != 0;
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& ray, bool normalInWorldSpace) override {
            const int index = ray.m_localShapeInfo ? ray.m_localShapeInfo->m_triangleIndex : -1;
            ColliderRecord* r = Impl::Resolve(ray.m_collisionObject, index);
            if (!r || !impl->Accepts(*r, mask, triggers)) return m_closestHitFraction;
            record = r;
            return ClosestRayResultCallback::addSingleResult(ray, normalInWorldSpace);
        }
    } cb(from, to);
    cb.impl = &w;
    cb.mask = layerMask;
    cb.triggers = includeTriggers;
    w.world.rayTest(from, to, cb);
    if (!cb.hasHit() || !cb.record) return false;
    hit.collider = Ref<Collider>(cb.record->collider);
    hit.rigidbody = Ref<Rigidbody>(cb.record->body ? cb.record->body->rb : nullptr);
    hit.point = FromBt(cb.m_hitPointWorld);
    hit.normal = FromBt(cb.m_hitNormalWorld);
    hit.distance = cb.m_closestHitFraction * length;
    return true;
}

size_t PhysicsWorld::ColliderCount() const {
    return impl_->colliders.size();
}
size_t PhysicsWorld::PairCount() const {
    return size_t(impl_->broadphase.getOverlappingPairCache()->getNumOverlappingPairs());
}
size_t PhysicsWorld::ContactCount() const {
    return impl_->tracker.ContactCount();
}

void PhysicsWorld::Register(Collider* c) {
    if (c->record_) return;
    Impl& w = *impl_;
    std::unique_ptr<ColliderRecord> r;
    if (w.spareColliders.empty()) {
        r = std::make_unique<ColliderRecord>();
    } else {
        r = std::move(w.spareColliders.back());
        w.spareColliders.pop_back();
        static_cast<ColliderRecordState&>(*r) = ColliderRecordState();
    }
    r->collider = c;
    r->transform = c->GetTransform();
    r->serial = w.nextSerial++;
    r->slot = w.colliders.size();
    Rigidbody* rb = c->GetComponentInParent<Rigidbody>();
    r->body = rb ? static_cast<BodyRecord*>(rb->record_) : nullptr;
    r->parentChain = ParentChainKey(c->GetTransform());
    r->tree = c->GetTransform()->Root()->GetGameObject();
    c->record_ = r.get();
    c->world_ = this;
    SyncFacts f;
    f.transform = r->transform;
    f.collider = c;
    f.object = c->GetGameObject();
    f.shape = c->GetShape();
    w.facts.push_back(f);
    w.colliders.push_back(std::move(r));
    // The lists a step fills grow with the world as colliders join (a level's start), not in the
    // first steps that need them in play.
    if (w.colliders.size() > w.reservedFor) {
        w.reservedFor = std::bit_ceil(w.colliders.size());
        w.stale.reserve(w.reservedFor);
        w.triggerHits.reserve(w.reservedFor);
        w.tracker.Reserve(w.reservedFor);
        w.spareColliders.reserve(w.reservedFor);
        ReserveBulletBlocks();
    }
}

void PhysicsWorld::Unregister(Collider* c) {
    auto* r = static_cast<ColliderRecord*>(c->record_);
    if (!r) return;
    Impl& w = *impl_;
    w.tracker.Remove(r->serial);
    w.RemoveStandalone(*r);
    w.LeaveCompound(*r);
    c->record_ = nullptr;
    c->world_ = nullptr;
    w.facts[r->slot] = w.facts.back();
    w.facts.pop_back();
    w.spareColliders.push_back(SwapRemove(w.colliders, r->slot));
}

void PhysicsWorld::Register(Rigidbody* rb) {
    if (rb->record_) return;
    Impl& w = *impl_;
    auto b = std::make_unique<BodyRecord>();
    // Room for the colliders that join its compound in play (a thrown kart's), and a place in the
    // step's list of moving bodies.
    b->children.reserve(kChildrenPerBody);
    if (w.bodies.size() + 1 > w.moving.capacity()) w.moving.reserve(std::bit_ceil(w.bodies.size() + 1));
    b->rb = rb;
    b->slot = w.bodies.size();
    b->dynamic = !rb->isKinematic;
    b->layer = LayerOf(rb);
    rb->record_ = b.get();
    rb->world_ = this;
    w.bodies.push_back(std::move(b));
    ++w.attachEpoch;
}

void PhysicsWorld::Unregister(Rigidbody* rb) {
    auto* b = static_cast<BodyRecord*>(rb->record_);
    if (!b) return;
    Impl& w = *impl_;
    w.DropBody(*b);
    for (ColliderRecord* c : b->children) c->compoundOf = nullptr;
    for (auto& c : w.colliders) {
        if (c->body == b) {
            c->body = nullptr;
            c->placed = false;
        }
    }
    rb->record_ = nullptr;
    rb->world_ = nullptr;
    SwapRemove(w.bodies, b->slot);
    ++w.attachEpoch;
}

}  // namespace kl
