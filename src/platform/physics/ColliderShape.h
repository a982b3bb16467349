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
