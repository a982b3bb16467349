#pragma once
/// The 2D counterpart: colliders in the XY plane and a 2D body marker. Their contacts come as the
/// 2D notices (OnTriggerEnter2D…) and never mix with 3D ones. Only overlap is computed: 2D bodies
/// are not moved by the world; code and tweens move them.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/math/Math.h"

namespace kl {

class Physics2DWorld;

enum class RigidbodyType2D : uint8_t { Dynamic, Kinematic, Static };

/// Marks the colliders on its object and below as one 2D body, whose colliders never touch each
/// other; its velocity goes into the contacts' relative velocity.
class Rigidbody2D final : public Component {
public:
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float mass = 1.0f;
    float gravityScale = 1.0f;
    /// Kept for content and for the relative velocity of contacts; the world does not integrate it.
    Vector2 velocity{0, 0};

    bool IsKinematic() const { return bodyType == RigidbodyType2D::Kinematic; }
    void SetKinematic(bool kinematic) {
        bodyType = kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic;
    }
};

class Collider2D : public Behaviour {
public:
    enum class Shape : uint8_t { Box, Circle };

    bool isTrigger = false;
    /// The shape's centre in the object's local XY plane.
    Vector2 offset{0, 0};

    virtual Shape GetShape() const = 0;
    Rigidbody2D* AttachedRigidbody() const { return GetComponentInParent<Rigidbody2D>(); }

    ~Collider2D() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics2DWorld;
    Physics2DWorld* world_ = nullptr;
    int32_t slot_ = -1;
};

class BoxCollider2D final : public Collider2D {
public:
    Vector2 size{1, 1};
    Shape GetShape() const override { return Shape::Box; }
};

class CircleCollider2D final : public Collider2D {
public:
    float radius = 0.5f;
    Shape GetShape() const override { return Shape::Circle; }
};

struct Collision2D {
    Ref<Collider2D> collider;
    Ref<Rigidbody2D> rigidbody;
    Ref<GameObject> gameObject;
    /// The receiver's velocity relative to the other side when the contact began.
    Vector2 relativeVelocity{0, 0};
};

}  // namespace kl
