#include "platform/physics/Physics2DWorld.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/Collider2D.h"
#include "platform/physics/ContactTracker.h"

namespace kl {
namespace {

struct ContactInfo2D {
    Vector2 relativeVelocity{0, 0};  // a relative to b
    ContactInfo2D Flipped() const { return {-relativeVelocity}; }
};

using Tracker2D = ContactTracker<Collider2D, Rigidbody2D, ContactInfo2D>;

struct Entry {
    Collider2D* collider = nullptr;
    uint64_t serial = 0;
};

// A collider placed in the plane for this step.
struct Placed {
    const Entry* entry;
    Rigidbody2D* body;
    Vector2 center;
    Vector2 axisX, axisY;  // box axes
    Vector2 half;          // box half extents
    float radius;          // circle
    bool circle;
    Vector2 min, max;
};

Placed Place(const Entry& e) {
    const Collider2D* c = e.collider;
    const Transform* t = c->GetTransform();
    const Vector3 scale = glm::abs(t->LossyScale());
    Placed p{};
    p.entry = &e;
    p.body = c->AttachedRigidbody();
    p.center = Vector2(t->TransformPoint(Vector3(c->offset, 0)));
    p.circle = c->GetShape() == Collider2D::Shape::Circle;
    if (p.circle) {
        p.radius = std::abs(static_cast<const CircleCollider2D*>(c)->radius) * std::max(scale.x, scale.y);
        p.min = p.center - Vector2(p.radius);
        p.max = p.center + Vector2(p.radius);
        return p;
    }
    const Vector3 right = t->Rotation() * Vec3::right;
    Vector2 ax(right.x, right.y);
    const float len = glm::length(ax);
    ax = len > 1e-6f ? ax / len : Vector2(1, 0);  // turned out of the plane: keep it upright
    p.axisX = ax;
    p.axisY = {-ax.y, ax.x};
    p.half = glm::abs(static_cast<const BoxCollider2D*>(c)->size) * Vector2(scale) * 0.5f;
    const Vector2 extent = glm::abs(p.axisX) * p.half.x + glm::abs(p.axisY) * p.half.y;
    p.min = p.center - extent;
    p.max = p.center + extent;
    return p;
}

bool CircleBox(const Placed& circle, const Placed& box) {
    const Vector2 d = circle.center - box.center;
    const Vector2 local(glm::dot(d, box.axisX), glm::dot(d, box.axisY));
    const Vector2 nearest = glm::clamp(local, -box.half, box.half);
    const Vector2 gap = local - nearest;
    return glm::dot(gap, gap) <= circle.radius * circle.radius;
}

bool BoxBox(const Placed& a, const Placed& b) {
    const Vector2 d = b.center - a.center;
    const Vector2 axes[4] = {a.axisX, a.axisY, b.axisX, b.axisY};
    for (const Vector2& axis : axes) {
        const float ra =
            a.half.x * std::abs(glm::dot(a.axisX, axis)) + a.half.y * std::abs(glm::dot(a.axisY, axis));
        const float rb =
            b.half.x * std::abs(glm::dot(b.axisX, axis)) + b.half.y * std::abs(glm::dot(b.axisY, axis));
        if (std::abs(glm::dot(d, axis)) > ra + rb) return false;
    }
    return true;
}

bool Overlap(const Placed& a, const Placed& b) {
    if (a.circle && b.circle) {
        const Vector2 d = a.center - b.center;
        const float r = a.radius + b.radius;
        return glm::dot(d, d) <= r * r;
    }
    if (a.circle) return CircleBox(a, b);
    if (b.circle) return CircleBox(b, a);
    return BoxBox(a, b);
}

Tracker2D::Side SideOf(const Placed& p) {
    return {Ref<Collider2D>(p.entry->collider), Ref<Rigidbody2D>(p.body),
            Ref<GameObject>(p.entry->collider->GetGameObject()),
            Ref<GameObject>(p.body ? p.body->GetGameObject() : nullptr)};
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

struct Physics2DWorld::Impl {
    std::vector<Entry> entries;
    std::vector<Placed> placed;
    uint64_t nextSerial = 1;
    Tracker2D tracker;

    void FindContacts() {
        placed.clear();
        for (const Entry& e : entries) placed.push_back(Place(e));
        // Sweep along X: only boxes whose X ranges meet are tested.
        std::sort(placed.begin(), placed.end(), [](const Placed& x, const Placed& y) {
            return x.min.x != y.min.x ? x.min.x < y.min.x : x.entry->serial < y.entry->serial;
        });
        tracker.BeginStep();
        for (size_t i = 0; i < placed.size(); ++i) {
            const Placed& a = placed[i];
            for (size_t j = i + 1; j < placed.size() && placed[j].min.x <= a.max.x; ++j) {
                const Placed& b = placed[j];
                if (a.max.y < b.min.y || b.max.y < a.min.y) continue;
                if (a.body && a.body == b.body) continue;
                const bool trigger = a.entry->collider->isTrigger || b.entry->collider->isTrigger;
                if (!Overlap(a, b)) continue;
                const Vector2 va = a.body ? a.body->velocity : Vector2(0);
                const Vector2 vb = b.body ? b.body->velocity : Vector2(0);
                tracker.Report(a.entry->serial, &a, b.entry->serial, &b, trigger, {va - vb});
            }
        }
        tracker.EndStep([](const void* p) { return SideOf(*static_cast<const Placed*>(p)); });
    }
};

Physics2DWorld::Physics2DWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    hook_ = engine_.AddStageHook(
        FrameStage::PhysicsStep, [this] { Step(); }, 1);
}

Physics2DWorld::~Physics2DWorld() {
    engine_.RemoveStageHook(hook_);
    for (Entry& e : impl_->entries) {
        e.collider->world_ = nullptr;
        e.collider->slot_ = -1;
    }
}

void Physics2DWorld::Step() {
    impl_->FindContacts();
    impl_->tracker.Send<Notices2D>();
}

size_t Physics2DWorld::ColliderCount() const {
    return impl_->entries.size();
}
size_t Physics2DWorld::ContactCount() const {
    return impl_->tracker.ContactCount();
}

void Physics2DWorld::Register(Collider2D* c) {
    if (c->world_) return;
    c->world_ = this;
    c->slot_ = static_cast<int32_t>(impl_->entries.size());
    impl_->entries.push_back({c, impl_->nextSerial++});
}

void Physics2DWorld::Unregister(Collider2D* c) {
    if (c->world_ != this) return;
    auto& entries = impl_->entries;
    const size_t slot = static_cast<size_t>(c->slot_);
    impl_->tracker.Remove(entries[slot].serial);
    entries[slot] = entries.back();
    entries[slot].collider->slot_ = static_cast<int32_t>(slot);
    entries.pop_back();
    c->world_ = nullptr;
    c->slot_ = -1;
}

// Collider2D -------------------------------------------------------------------------------------

Collider2D::~Collider2D() {
    if (world_) world_->Unregister(this);
}

void Collider2D::OnEnable() {
    Engine::Current().GetSystem<Physics2DWorld>().Register(this);
}

void Collider2D::OnDisable() {
    if (world_) world_->Unregister(this);
}

}  // namespace kl
