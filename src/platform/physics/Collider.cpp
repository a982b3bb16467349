/*
 * Ties a collider's registration in the physics world to its enabled state and lifetime, and
 * validates triangle meshes before storing them.
 */
#include "platform/physics/Collider.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"

namespace kl {

Rigidbody* Collider::AttachedRigidbody() const {
    return GetComponentInParent<Rigidbody>();
}

// Covers a collider destroyed while still registered; world_ is null otherwise.
Collider::~Collider() {
    if (world_) world_->Unregister(this);
}

void Collider::OnEnable() {
    Engine::Current().GetSystem<PhysicsWorld>().Register(this);
}

void Collider::OnDisable() {
    if (world_) world_->Unregister(this);
}

bool MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<uint32_t> triangles) {
    if (triangles.size() % 3 != 0) {
        Log::Error("MeshCollider on '{}': {} triangle indices is not a whole number of triangles", Name(),
                   triangles.size());
        return false;
    }
    // Checked before either list is moved in, so a refusal leaves the old mesh and its version
    // untouched. Three vertices allow indices 0 to 2.
    for (size_t i = 0; i < triangles.size(); ++i) {
        if (triangles[i] >= vertices.size()) {
            Log::Error("MeshCollider on '{}': triangle index {} (at {}) is past the {} vertices", Name(),
                       triangles[i], i, vertices.size());
            return false;
        }
    }
    vertices_ = std::move(vertices);
    triangles_ = std::move(triangles);
    // Lets a reader of the mesh notice a replacement without comparing the lists.
    ++meshVersion_;
    return true;
}

}  // namespace kl
