#include "platform/physics/Physics2DWorld.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "platform/core/Log.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/ContactTracker.h"
#include "platform/physics/WorldRecords.h"

namespace kl {
namespace {

// Solid contacts count from this far apart, as in 3D, so resting bodies do not flicker.
constexpr float kContactOffset2D = 0.01f;
// Triggers touch from zero distance, give or take the rounding of coordinates this far out.
constexpr float kTouchRounding = 4 * FLT_EPSILON;
// A collider's place on its body changed by less than this is not rebuilt.
constexpr float kLocalPoseTolerance = 1e-5f;
constexpr int32 kVelocityIterations = 8;
constexpr int32 kPositionIterations = 3;

struct ContactInfo2D {
    Vector2 relativeVelocity{0, 0};  // a relative to b
    ContactInfo2D Flipped() const { return {-relativeVelocity}; }
};

using Tracker2D = ContactTracker<Collider2D, Rigidbody2D, ContactInfo2D>;

b2Vec2 ToB2(const Vector2& v) {
    return {v.x, v.y};
}

bool Finite(const Vector2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float FiniteOr0(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

// Kinematic bodies are only ever put in place by code, as static ones are: to Box2D both are
// static, which it moves on request and leaves out of its islands.
b2BodyType ToB2(RigidbodyType2D type) {
    return type == RigidbodyType2D::Dynamic ? b2_dynamicBody : b2_staticBody;
}

// A place in the XY plane: a point and the turn of the object's X axis about Z.
struct Pose2D {
    Vector2 p{0, 0};
    float angle = 0;
    bool operator==(const Pose2D&) const = default;
};

float PlaneAngle(const Quaternion& rotation) {
    const Vector3 right = rotation * Vec3::right;
    // Turned out of the plane: keep it upright.
    return std::abs(right.x) + std::abs(right.y) > 1e-6f ? std::atan2(right.y, right.x) : 0.0f;
}

Pose2D PlanePose(const Transform* t, const Vector2& localPoint) {
    return {Vector2(t->TransformPoint(Vector3(localPoint, 0))), PlaneAngle(t->Rotation())};
}

// The same turn within [-pi, pi]: Box2D's angles grow without bound as a body spins.
float WrapAngle(float a) {
    return std::remainder(a, 2 * b2_pi);
}

// `pose` seen from `frame`.
Pose2D Relative(const Pose2D& frame, const Pose2D& pose) {
    const float c = std::cos(frame.angle), s = std::sin(frame.angle);
    const Vector2 d = pose.p - frame.p;
    return {{c * d.x + s * d.y, -s * d.x + c * d.y}, WrapAngle(pose.angle - frame.angle)};
}

// What a fixture is built from: its shape, scale applied, where it sits on its Box2D body.
struct ShapeKey2D {
    bool circle = false;
    bool trigger = false;
    Vector2 half{0, 0};  // box half extents
    float radius = 0;    // circle
    Pose2D local;

    bool Valid() const {
        return Finite(half) && std::isfinite(radius) && Finite(local.p) && std::isfinite(local.angle);
    }
    bool Same(const ShapeKey2D& o) const {
        return circle == o.circle && trigger == o.trigger && half == o.half && radius == o.radius &&
               std::abs(local.p.x - o.local.p.x) <= kLocalPoseTolerance &&
               std::abs(local.p.y - o.local.p.y) <= kLocalPoseTolerance &&
               std::abs(WrapAngle(local.angle - o.local.angle)) <= kLocalPoseTolerance;
    }
};

ShapeKey2D KeyOf(const Collider2D* c, const Pose2D& local) {
    const Vector3 scale = glm::abs(c->GetTransform()->LossyScale());
    ShapeKey2D k;
    k.circle = c->GetShape() == Collider2D::Shape::Circle;
    k.trigger = c->isTrigger;
    k.local = local;
    if (k.circle) {
        k.radius = std::abs(static_cast<const CircleCollider2D*>(c)->radius) * std::max(scale.x, scale.y);
    } else {
        k.half = glm::abs(static_cast<const BoxCollider2D*>(c)->size) * Vector2(scale) * 0.5f;
    }
    return k;
}

// Area, centre and turning inertia about the body's origin of a shape of unit density.
struct MassPart {
    float area = 0;
    Vector2 center{0, 0};
    float inertia = 0;
};

MassPart MassOf(const ShapeKey2D& k) {
    MassPart m;
    m.center = k.local.p;
    if (k.circle) {
        m.area = b2_pi * k.radius * k.radius;
        m.inertia = m.area * (0.5f * k.radius * k.radius);
    } else {
        m.area = 4 * k.half.x * k.half.y;
        m.inertia = m.area * (k.half.x * k.half.x + k.half.y * k.half.y) / 3;
    }
    m.inertia += m.area * glm::dot(m.center, m.center);
    return m;
}

struct BodyRecord2D {
    Rigidbody2D* rb = nullptr;
    uint64_t serial = 0;
    size_t slot = 0;
    b2Body* body = nullptr;
    RigidbodyType2D type = RigidbodyType2D::Dynamic;
    Vector3 writtenPosition{NAN, NAN, NAN};
    Quaternion writtenRotation{NAN, NAN, NAN, NAN};
    Pose2D pose;  // of the transform, as the Box2D body has it
    float appliedMass = -1;
    bool massDirty = true;
    Vector2 velocityBeforeStep{0, 0};  // contacts report how fast they closed, not what was left
};

struct ColliderRecord2D {
    Collider2D* collider = nullptr;
    uint64_t serial = 0;
    size_t slot = 0;
    BodyRecord2D* body = nullptr;  // the attached body
    uint64_t parentChain = 0;      // ParentChainKey when the body was looked up
    Pose2D ownPose;                // where a collider without a body is
    b2Body* own = nullptr;         // the static Box2D body of a solid collider without one
    ShapeKey2D key;
    b2PolygonShape box;
    b2CircleShape circle;
    b2Fixture* fixture = nullptr;  // a solid collider, in the Box2D world
    int32 proxy = b2_nullNode;     // a trigger, in the world's tree of triggers
    bool warned = false;
    // Contact finding: where the shape was when last looked at, and whether it moved since.
    b2Transform xf;
    b2AABB aabb;
    bool moved = true;

    bool Placed() const { return fixture || proxy != b2_nullNode; }
    const b2Shape* Shape() const {
        return key.circle ? static_cast<const b2Shape*>(&circle) : static_cast<const b2Shape*>(&box);
    }
    b2Transform Xf() const {
        if (body) return body->body->GetTransform();
        return b2Transform(ToB2(ownPose.p), b2Rot(ownPose.angle));
    }
};

Tracker2D::Side SideOf(const ColliderRecord2D& r) {
    Rigidbody2D* rb = r.body ? r.body->rb : nullptr;
    return {Ref<Collider2D>(r.collider), Ref<Rigidbody2D>(rb), Ref<GameObject>(r.collider->GetGameObject()),
            Ref<GameObject>(rb ? rb->GetGameObject() : nullptr)};
}

struct Notices2D {
    static constexpr const char* kHooks[4] = {"OnTriggerEnter2D", "OnTriggerExit2D", "OnCollisionEnter2D",
                                              "OnCollisionExit2D"};
    static void Trigger(Component* c, bool enter, Collider2D* other) {
        enter ? c->OnTriggerEnter2D(other) : c->OnTriggerExit2D(other);
    }
    static Collision2D MakeCollision(const Tracker2D::Side& other, const ContactInfo2D& info, bool enter) {
        Collision2D c;
        c.collider = other.collider;
        c.rigidbody = other.body;
        c.gameObject = other.colliderObject;
        if (enter) c.relativeVelocity = info.relativeVelocity;
        return c;
    }
    static void Solid(Component* c, bool enter, const Collision2D& m) {
        enter ? c->OnCollisionEnter2D(m) : c->OnCollisionExit2D(m);
    }
};

}  // namespace

struct Physics2DWorld::Impl : b2QueryCallback {
    b2World world{b2Vec2(0, -9.81f)};
    b2DynamicTree triggers;
    std::vector<std::unique_ptr<ColliderRecord2D>> colliders;
    std::vector<std::unique_ptr<BodyRecord2D>> bodies;
    uint64_t nextSerial = 1, nextBodySerial = 1;
    uint64_t attachEpoch = 1, syncedEpoch = 0;  // bodies came or went since the last sync
    Tracker2D tracker;
    // The touching pairs of the last step (lower serial first); a pair whose sides both stayed
    // put still touches without being tested again.
    struct Touching {
        ColliderRecord2D *a, *b;
    };
    std::vector<Touching> touching, nextTouching;
    std::vector<std::pair<size_t, BodyRecord2D*>> moving;
    ColliderRecord2D* querying = nullptr;
    b2AABB queryBox;

    Impl() {
        // Bodies never sleep, so one moved by code or left without support always reacts.
        world.SetAllowSleeping(false);
    }

    // Bodies ---------------------------------------------------------------------------------------

    void SyncBody(BodyRecord2D& b) {
        Rigidbody2D* rb = b.rb;
        if (rb->bodyType != b.type) {
            b.type = rb->bodyType;
            if (b.body->GetType() != ToB2(b.type)) b.body->SetType(ToB2(b.type));  // resets the mass
            b.massDirty = true;
        }
        // Moved by code since the last step: the body jumps there.
        const Transform* t = rb->GetTransform();
        const Vector3 position = t->Position();
        const Quaternion rotation = t->Rotation();
        if (position != b.writtenPosition || rotation != b.writtenRotation) {
            const Pose2D pose = PlanePose(t, Vector2(0));
            if (Finite(pose.p) && std::isfinite(pose.angle)) {
                b.pose = pose;
                b.body->SetTransform(ToB2(pose.p), pose.angle);
            }
            b.writtenPosition = position;
            b.writtenRotation = rotation;
        }
        if (b.type != RigidbodyType2D::Dynamic) return;
        const Vector2 v(FiniteOr0(rb->velocity.x), FiniteOr0(rb->velocity.y));
        b.velocityBeforeStep = v;
        b.body->SetLinearVelocity(ToB2(v));
        b.body->SetAngularVelocity(FiniteOr0(rb->angularVelocity));
        b.body->SetGravityScale(FiniteOr0(rb->gravityScale));
    }

    // The solid colliders (the body's fixtures) share its mass by area; triggers weigh nothing.
    void ApplyMass(BodyRecord2D& b) {
        const float mass = b.rb->EffectiveMass();
        b.appliedMass = mass;
        b.massDirty = false;
        float area = 0, inertia = 0;
        Vector2 moment(0);
        for (b2Fixture* f = b.body->GetFixtureList(); f; f = f->GetNext()) {
            const MassPart part = MassOf(reinterpret_cast<ColliderRecord2D*>(f->GetUserData().pointer)->key);
            area += part.area;
            moment += part.center * part.area;
            inertia += part.inertia;
        }
        b2MassData md;
        md.mass = mass;
        md.center = b2Vec2(0, 0);
        md.I = 0;
        if (area > 1e-12f && std::isfinite(area)) {
            md.center = ToB2(moment / area);
            md.I = inertia * (mass / area);
        }
        // Box2D takes the inertia about the origin and subtracts m·|c|² itself; where rounding
        // leaves nothing the body does not turn (Box2D would stop on it).
        if (!(md.I - md.mass * b2Dot(md.center, md.center) > 0.0f)) md.I = 0;
        b.body->SetMassData(&md);
    }

    // Colliders ------------------------------------------------------------------------------------

    void DropShape(ColliderRecord2D& r) {
        if (r.fixture) {
            b2Body* holder = r.fixture->GetBody();
            holder->DestroyFixture(r.fixture);
            r.fixture = nullptr;
            if (r.body && holder == r.body->body) r.body->massDirty = true;
        }
        if (r.proxy != b2_nullNode) {
            triggers.DestroyProxy(r.proxy);
            r.proxy = b2_nullNode;
        }
        r.moved = true;
    }

    void DropOwnBody(ColliderRecord2D& r) {
        if (!r.own) return;
        world.DestroyBody(r.own);  // with its fixture
        r.own = nullptr;
        r.fixture = nullptr;
    }

    void BuildShape(ColliderRecord2D& r, const ShapeKey2D& k) {
        DropShape(r);
        r.key = k;
        if (!k.Valid()) {
            if (!r.warned)
                Log::Error("2D collider on '{}' has a size or place that is not a number; it touches nothing",
                           r.collider->GetGameObject()->Name());
            r.warned = true;
            return;
        }
        if (k.circle) {
            r.circle.m_p = ToB2(k.local.p);
            r.circle.m_radius = k.radius;
        } else {
            // Contacts are found on the exact outline.
            r.box.SetAsBox(k.half.x, k.half.y, ToB2(k.local.p), k.local.angle);
            r.box.m_radius = 0;
        }
        if (k.trigger) {
            // Triggers take no part in Box2D's solving, so they stay out of its world.
            DropOwnBody(r);
            r.xf = r.Xf();
            r.Shape()->ComputeAABB(&r.aabb, r.xf, 0);
            r.proxy = triggers.CreateProxy(r.aabb, &r);
            return;
        }
        b2Body* holder = r.body ? r.body->body : r.own;
        if (!holder) {
            b2BodyDef def;
            def.type = b2_staticBody;
            def.position = ToB2(r.ownPose.p);
            def.angle = r.ownPose.angle;
            holder = r.own = world.CreateBody(&def);
        }
        // Box2D solves boxes rounded by a skin; it goes inside the outline, so bodies rest at
        // their true size.
        b2PolygonShape rounded;
        if (!k.circle) {
            const float skin = std::min(b2_polygonRadius, 0.5f * std::min(k.half.x, k.half.y));
            rounded.SetAsBox(k.half.x - skin, k.half.y - skin, ToB2(k.local.p), k.local.angle);
            rounded.m_radius = skin;
        }
        b2FixtureDef def;
        def.shape = k.circle ? r.Shape() : &rounded;
        def.density = 0;  // the body's mass is set as a whole
        def.userData.pointer = reinterpret_cast<uintptr_t>(&r);
        r.fixture = holder->CreateFixture(&def);
        if (r.body) r.body->massDirty = true;
    }

    void SyncCollider(ColliderRecord2D& r, bool bodiesChanged) {
        Collider2D* c = r.collider;
        // Which body it belongs to, after bodies came or went or it was moved to other parents.
        const uint64_t chain = ParentChainKey(c->GetTransform());
        if (bodiesChanged || chain != r.parentChain) {
            r.parentChain = chain;
            Rigidbody2D* rb = c->AttachedRigidbody();
            auto* b = rb ? static_cast<BodyRecord2D*>(rb->record_) : nullptr;
            if (b != r.body) {
                DropShape(r);
                DropOwnBody(r);
                r.body = b;
            }
        }
        const Pose2D pose = PlanePose(c->GetTransform(), c->offset);
        ShapeKey2D key;
        if (r.body) {
            key = KeyOf(c, Relative(r.body->pose, pose));
        } else {
            // Without a body the collider is placed where it is; a solid one on a static Box2D
            // body of its own.
            key = KeyOf(c, Pose2D{});
            if (!Finite(pose.p) || !std::isfinite(pose.angle)) {
                key.local = pose;  // not a number: left out
            } else if (!(pose == r.ownPose)) {
                r.ownPose = pose;
                if (r.own) r.own->SetTransform(ToB2(pose.p), pose.angle);
            }
        }
        if (!r.Placed() || !key.Same(r.key)) BuildShape(r, key);
    }

    void Sync() {
        for (auto& b : bodies) SyncBody(*b);
        const bool bodiesChanged = syncedEpoch != attachEpoch;
        syncedEpoch = attachEpoch;
        for (auto& r : colliders) SyncCollider(*r, bodiesChanged);
        for (auto& b : bodies) {
            if (b->type == RigidbodyType2D::Dynamic &&
                (b->massDirty || b->rb->EffectiveMass() != b->appliedMass))
                ApplyMass(*b);
        }
    }

    // The dynamic bodies write their poses, parents first: writing a body moves those below it,
    // which are then put where they were simulated.
    void WriteBack() {
        moving.clear();
        for (auto& b : bodies) {
            if (b->type != RigidbodyType2D::Dynamic) continue;
            size_t depth = 0;
            for (const Transform* t = b->rb->GetTransform()->Parent(); t; t = t->Parent()) ++depth;
            moving.push_back({depth, b.get()});
        }
        std::sort(moving.begin(), moving.end(), [](const auto& x, const auto& y) {
            return x.first != y.first ? x.first < y.first : x.second->serial < y.second->serial;
        });
        for (auto& [depth, b] : moving) {
            Transform* t = b->rb->GetTransform();
            const b2Vec2 p = b->body->GetPosition();
            const float angle = b->body->GetAngle();
            b->pose = {{p.x, p.y}, angle};
            const Vector3 position(p.x, p.y, t->Position().z);
            const Quaternion now = t->Rotation();
            const float turn = WrapAngle(angle - PlaneAngle(now));
            const Quaternion rotation =
                turn == 0.0f ? now : Quat::AngleAxis(turn * Mathf::Rad2Deg, Vec3::forward) * now;
            if (position != t->Position() || rotation != now) t->SetPositionAndRotation(position, rotation);
            const b2Vec2 v = b->body->GetLinearVelocity();
            b->rb->velocity = {v.x, v.y};
            b->rb->angularVelocity = b->body->GetAngularVelocity();
        }
        for (auto& [depth, b] : moving) {
            const Transform* t = b->rb->GetTransform();
            b->writtenPosition = t->Position();
            b->writtenRotation = t->Rotation();
        }
    }

    // Contacts -------------------------------------------------------------------------------------

    static Vector2 VelocityOf(const ColliderRecord2D& r) {
        if (!r.body) return Vector2(0);
        return r.body->type == RigidbodyType2D::Dynamic ? r.body->velocityBeforeStep : r.body->rb->velocity;
    }

    static bool Touch(const ColliderRecord2D& a, const ColliderRecord2D& b, bool trigger) {
        b2DistanceInput in;
        in.proxyA.Set(a.Shape(), 0);
        in.proxyB.Set(b.Shape(), 0);
        in.transformA = a.xf;
        in.transformB = b.xf;
        in.useRadii = true;
        b2SimplexCache cache;
        cache.count = 0;
        b2DistanceOutput out;
        b2Distance(&out, &cache, &in);
        if (!trigger) return out.distance <= kContactOffset2D;
        float reach = 1;
        for (const b2AABB* box : {&a.aabb, &b.aabb})
            reach = std::max({reach, std::abs(box->lowerBound.x), std::abs(box->lowerBound.y),
                              std::abs(box->upperBound.x), std::abs(box->upperBound.y)});
        return out.distance <= kTouchRounding * reach;
    }

    void Report(ColliderRecord2D* a, ColliderRecord2D* b, bool trigger) {
        if (b->serial < a->serial) std::swap(a, b);
        tracker.Report(a->serial, a, b->serial, b, trigger, {VelocityOf(*a) - VelocityOf(*b)});
        nextTouching.push_back({a, b});
    }

    void Consider(ColliderRecord2D* other) {
        ColliderRecord2D* r = querying;
        if (other == r) return;
        if (other->moved && other->serial < r->serial) return;  // that one tests the pair
        if (r->body && r->body == other->body) return;
        if (!b2TestOverlap(queryBox, other->aabb)) return;
        const bool trigger = r->key.trigger || other->key.trigger;
        if (Touch(*r, *other, trigger)) Report(r, other, trigger);
    }
    // The trees answer for the collider being looked at: the world's with solid fixtures, ours
    // with triggers.
    bool ReportFixture(b2Fixture* fixture) override {
        Consider(reinterpret_cast<ColliderRecord2D*>(fixture->GetUserData().pointer));
        return true;
    }
    bool QueryCallback(int32 proxy) {
        Consider(static_cast<ColliderRecord2D*>(triggers.GetUserData(proxy)));
        return true;
    }

    // Pairs touch when they did last step and neither moved, or when a collider that moved (or
    // came) finds the other near.
    void FindContacts() {
        for (auto& rp : colliders) {
            ColliderRecord2D& r = *rp;
            if (!r.Placed()) {
                r.moved = true;
                continue;
            }
            const b2Transform xf = r.Xf();
            if (r.moved || xf.p.x != r.xf.p.x || xf.p.y != r.xf.p.y || xf.q.s != r.xf.q.s ||
                xf.q.c != r.xf.q.c) {
                const b2Vec2 displacement = xf.p - r.xf.p;
                r.xf = xf;
                r.Shape()->ComputeAABB(&r.aabb, xf, 0);
                // The tree grows a moving trigger's box along its motion, so it is refitted less.
                if (r.proxy != b2_nullNode) triggers.MoveProxy(r.proxy, r.aabb, displacement);
                r.moved = true;
            }
        }
        tracker.BeginStep();
        nextTouching.clear();
        for (const Touching& t : touching) {
            if (!t.a->moved && !t.b->moved) Report(t.a, t.b, t.a->key.trigger || t.b->key.trigger);
        }
        const b2Vec2 margin(kContactOffset2D, kContactOffset2D);
        for (auto& rp : colliders) {
            ColliderRecord2D& r = *rp;
            if (!r.moved || !r.Placed()) continue;
            querying = &r;
            queryBox.lowerBound = r.aabb.lowerBound - margin;
            queryBox.upperBound = r.aabb.upperBound + margin;
            world.QueryAABB(this, queryBox);
            triggers.Query(this, queryBox);
        }
        querying = nullptr;
        touching.swap(nextTouching);
        for (auto& r : colliders) r->moved = false;
        tracker.EndStep([](const void* p) { return SideOf(*static_cast<const ColliderRecord2D*>(p)); });
    }

    void Forget(ColliderRecord2D* r) {
        std::erase_if(touching, [r](const Touching& t) { return t.a == r || t.b == r; });
    }
};

Physics2DWorld::Physics2DWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    hook_ = engine_.AddStageHook(
        FrameStage::PhysicsStep, [this] { Step(Time::FixedDeltaTime()); }, 1);
}

Physics2DWorld::~Physics2DWorld() {
    engine_.RemoveStageHook(hook_);
    for (auto& c : impl_->colliders) {
        c->collider->world_ = nullptr;
        c->collider->record_ = nullptr;
    }
    for (auto& b : impl_->bodies) {
        b->rb->world_ = nullptr;
        b->rb->record_ = nullptr;
    }
}

void Physics2DWorld::Step(float dt) {
    Impl& w = *impl_;
    w.Sync();
    if (dt > 0 && std::isfinite(dt)) {
        w.world.Step(dt, kVelocityIterations, kPositionIterations);
        w.WriteBack();
    }
    w.FindContacts();
    w.tracker.Send<Notices2D>();
}

size_t Physics2DWorld::ColliderCount() const {
    return impl_->colliders.size();
}
size_t Physics2DWorld::ContactCount() const {
    return impl_->tracker.ContactCount();
}

Vector2 Physics2DWorld::Gravity() const {
    const b2Vec2 g = impl_->world.GetGravity();
    return {g.x, g.y};
}
void Physics2DWorld::SetGravity(const Vector2& gravity) {
    impl_->world.SetGravity(ToB2(Finite(gravity) ? gravity : Vector2(0)));
}

void Physics2DWorld::Register(Collider2D* c) {
    if (c->record_) return;
    Impl& w = *impl_;
    auto r = std::make_unique<ColliderRecord2D>();
    r->collider = c;
    r->serial = w.nextSerial++;
    r->slot = w.colliders.size();
    c->record_ = r.get();
    c->world_ = this;
    w.colliders.push_back(std::move(r));
}

void Physics2DWorld::Unregister(Collider2D* c) {
    auto* r = static_cast<ColliderRecord2D*>(c->record_);
    if (!r) return;
    Impl& w = *impl_;
    w.tracker.Remove(r->serial);
    w.Forget(r);
    w.DropShape(*r);
    w.DropOwnBody(*r);
    c->record_ = nullptr;
    c->world_ = nullptr;
    SwapRemove(w.colliders, r->slot);
}

void Physics2DWorld::Register(Rigidbody2D* rb) {
    if (rb->record_) return;
    Impl& w = *impl_;
    auto b = std::make_unique<BodyRecord2D>();
    b->rb = rb;
    b->serial = w.nextBodySerial++;
    b->slot = w.bodies.size();
    b->type = rb->bodyType;
    b2BodyDef def;
    def.type = ToB2(b->type);
    b->body = w.world.CreateBody(&def);  // placed by the next sync
    rb->record_ = b.get();
    rb->world_ = this;
    w.bodies.push_back(std::move(b));
    ++w.attachEpoch;
}

void Physics2DWorld::Unregister(Rigidbody2D* rb) {
    auto* b = static_cast<BodyRecord2D*>(rb->record_);
    if (!b) return;
    Impl& w = *impl_;
    // Its colliders stay, on bodies of their own from the next sync.
    for (auto& c : w.colliders) {
        if (c->body != b) continue;
        w.DropShape(*c);
        c->body = nullptr;
    }
    w.world.DestroyBody(b->body);
    rb->record_ = nullptr;
    rb->world_ = nullptr;
    SwapRemove(w.bodies, b->slot);
    ++w.attachEpoch;
}

// Components -------------------------------------------------------------------------------------

Collider2D::~Collider2D() {
    if (world_) world_->Unregister(this);
}

void Collider2D::OnEnable() {
    Engine::Current().GetSystem<Physics2DWorld>().Register(this);
}

void Collider2D::OnDisable() {
    if (world_) world_->Unregister(this);
}

Rigidbody2D::~Rigidbody2D() {
    if (world_) world_->Unregister(this);
}

void Rigidbody2D::OnEnable() {
    Engine::Current().GetSystem<Physics2DWorld>().Register(this);
}

void Rigidbody2D::OnDisable() {
    if (world_) world_->Unregister(this);
}

}  // namespace kl
