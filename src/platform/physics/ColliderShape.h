#pragma once
/// Inside the physics world: the Bullet shape built from a collider's settings and its object's
/// scale, rebuilt only when those change.

#include <cstdint>
#include <memory>

#include "platform/physics/Collider.h"

class btCollisionShape;

namespace kl {

/// What decides a collider's shape, scale applied. Box: full size; sphere: radius in a.x;
/// capsule: radius, height and axis in a; mesh: the scale in a.
struct ShapeKey {
    Collider::Shape shape = Collider::Shape::Box;
    Vector3 a{0, 0, 0};
    uint32_t meshVersion = 0;
    bool convex = false;
    bool operator==(const ShapeKey&) const = default;

    /// `lossyScale`: the collider's object's LossyScale, read by the caller on its walk up.
    static ShapeKey Of(const Collider* collider, const Vector3& lossyScale);
};

/// A collider's own settings as written (scale not applied), read at every sync to notice writes to
/// its public fields cheaply; the shape is worked out again only when these or the scale changed.
struct ColliderSettings {
    Vector3 center{0, 0, 0};
    Vector3 a{0, 0, 0};  // box: size; sphere: radius in x; capsule: radius and height in x and y
    int direction = 0;   // capsule
    uint32_t meshVersion = 0;
    bool trigger = false;
    bool convex = false;
    /// Exact comparison: a setting that is not a number never matches, so it is always looked at.
    bool operator==(const ColliderSettings&) const = default;

    /// `shape`: the collider's GetShape(), which never changes for one collider.
    static ColliderSettings Of(const Collider* collider, Collider::Shape shape);
};

// Inline: read for every collider at every step.
inline ColliderSettings ColliderSettings::Of(const Collider* c, Collider::Shape shape) {
    ColliderSettings s;
    s.center = c->center;
    s.trigger = c->isTrigger;
    switch (shape) {
        case Collider::Shape::Box:
            s.a = static_cast<const BoxCollider*>(c)->size;
            break;
        case Collider::Shape::Sphere:
            s.a.x = static_cast<const SphereCollider*>(c)->radius;
            break;
        case Collider::Shape::Capsule: {
            auto* cap = static_cast<const CapsuleCollider*>(c);
            s.a = {cap->radius, cap->height, 0};
            s.direction = cap->direction;
            break;
        }
        case Collider::Shape::Mesh: {
            auto* mesh = static_cast<const MeshCollider*>(c);
            s.meshVersion = mesh->MeshVersion();
            s.convex = mesh->convex;
            break;
        }
    }
    return s;
}

class ColliderShape {
public:
    ColliderShape();
    ~ColliderShape();
    ColliderShape(const ColliderShape&) = delete;
    ColliderShape& operator=(const ColliderShape&) = delete;

    /// Builds the shape anew; an empty mesh builds none.
    void Build(const Collider* collider, const ShapeKey& key);
    /// The shape, or null when there is none.
    btCollisionShape* Get() const;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

}  // namespace kl
