#pragma once
/// The game's entry to 3D physics queries and settings, on the current engine's world.

#include <span>
#include <vector>

#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace kl {

class Physics {
public:
    static Vector3 Gravity();
    static void SetGravity(const Vector3& g);
    static void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layerA, int layerB);

    /// Every collider touching the sphere (triggers included), in a stable order.
    static std::vector<Collider*> OverlapSphere(const Vector3& center, float radius,
                                                LayerMask layerMask = LayerMask::Everything());
    /// The same without allocating: fills `results` and returns how many were written.
    static size_t OverlapSphereNonAlloc(const Vector3& center, float radius, std::span<Collider*> results,
                                        LayerMask layerMask = LayerMask::Everything());
    static bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit,
                        float maxDistance = Mathf::Infinity,
                        LayerMask layerMask = LayerMask::DefaultRaycastLayers());
    static void SyncTransforms();
};

}  // namespace kl
