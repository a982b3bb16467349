#pragma once
/// The 2D counterpart: colliders in the XY plane and 2D bodies, simulated by the 2D world. Their
/// contacts come as the 2D notices (OnTriggerEnter2D…) and never mix with 3D ones.

#include <algorithm>
#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/math/Math.h"

namespace kl {

class Physics2DWorld;

enum class RigidbodyType2D : uint8_t { Dynamic, Kinematic, Static };

/// The colliders on its object and below move as one 2D body and never touch each other. A
/// dynamic body falls, is pushed by solid colliders and writes its pose to its transform after
/// every step; a kinematic or static one stays where code and tweens put it.
class Rigidbody2D final : public Component {
public:
    RigidbodyType2D bodyType = RigidbodyType2D::Dynamic;
    float mass = 1.0f;
    float gravityScale = 1.0f;
    /// A dynamic body's velocity, taken by the world before each step and written back after it.
    /// On other bodies it only goes into the contacts' relative velocity.
    Vector2 velocity{0, 0};
    /// Radians per second about Z (counter-clockwise), for dynamic bodies.
    float angularVelocity = 0.0f;

    bool IsKinematic() const { return bodyType == RigidbodyType2D::Kinematic; }
    void SetKinematic(bool kinematic) {
        bodyType = kinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic;
    }
    /// The mass the world uses: never zero, so pushes stay finite.
    float EffectiveMass() const { return mass > 1e-7f ? std::min(mass, 1e30f) : 1e-7f; }

    ~Rigidbody2D() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Physics2DWorld;
    Physics2DWorld* world_ = nullptr;
    void* record_ = nullptr;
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
    void* record_ = nullptr;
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
