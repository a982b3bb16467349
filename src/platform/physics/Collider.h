#pragma once
/// 3D colliders: the shapes that touch, block and are found by queries. A collider moves with its
/// object; one below a `Rigidbody` (on its object or a parent) moves with that body. The physics
/// world reads the public settings at every step, so they can be changed at any time.

#include <cstdint>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/math/Math.h"

namespace kl {

class PhysicsWorld;
class Rigidbody;

class Collider : public Behaviour {
public:
    enum class Shape : uint8_t { Box, Sphere, Capsule, Mesh };

    /// Triggers report what enters and leaves them and block nothing.
    bool isTrigger = false;
    /// The shape's centre in the object's local space.
    Vector3 center{0, 0, 0};

    virtual Shape GetShape() const = 0;
    /// The body this collider moves with: the nearest on its object or above, or null.
    Rigidbody* AttachedRigidbody() const;

    ~Collider() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    void* record_ = nullptr;  // the world's bookkeeping while registered
};

class BoxCollider final : public Collider {
public:
    Vector3 size{1, 1, 1};
    Shape GetShape() const override { return Shape::Box; }
};

class SphereCollider final : public Collider {
public:
    float radius = 0.5f;
    Shape GetShape() const override { return Shape::Sphere; }
};

class CapsuleCollider final : public Collider {
public:
    float radius = 0.5f;
    /// End to end, caps included; never shorter than the diameter.
    float height = 2.0f;
    /// The long axis: 0 = X, 1 = Y, 2 = Z.
    int direction = 1;
    Shape GetShape() const override { return Shape::Capsule; }
};

/// A triangle mesh set from code (the road ribbon, for example). Concave meshes only touch
/// convex shapes and suit static and kinematic use; `convex` wraps the vertices in their hull.
class MeshCollider final : public Collider {
public:
    bool convex = false;
    Shape GetShape() const override { return Shape::Mesh; }

    /// Replaces the mesh; `triangles` holds three vertex indices per triangle. A mesh with a bad
    /// index or a count not divisible by three is refused with an error and the old one is kept.
    bool SetMesh(std::vector<Vector3> vertices, std::vector<uint32_t> triangles);
    const std::vector<Vector3>& Vertices() const { return vertices_; }
    const std::vector<uint32_t>& Triangles() const { return triangles_; }
    /// Changes with every accepted SetMesh.
    uint32_t MeshVersion() const { return meshVersion_; }

private:
    std::vector<Vector3> vertices_;
    std::vector<uint32_t> triangles_;
    uint32_t meshVersion_ = 0;
};

/// One point of a solid contact, seen from the receiver: the normal points from the other
/// collider towards the receiver.
struct ContactPoint {
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float separation = 0;
};

/// What a solid contact notice tells its receiver about the other side. The references read null
/// once their targets are gone (an exit caused by destroying the other side carries nulls).
struct Collision {
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;
    Ref<GameObject> gameObject;
    /// The receiver's velocity relative to the other side when the contact began; zero at an exit.
    Vector3 relativeVelocity{0, 0, 0};
    ContactPoint contact;
    int contactCount = 0;

    Transform* GetTransform() const {
        GameObject* go = gameObject.Get();
        return go ? go->GetTransform() : nullptr;
    }
};

}  // namespace kl
