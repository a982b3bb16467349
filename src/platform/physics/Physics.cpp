/*
 * Forwards the static physics calls to the current engine's PhysicsWorld, which is looked up anew
 * on each call, so no state is kept here.
 */
#include "platform/physics/Physics.h"

namespace kl {
namespace {
PhysicsWorld& World() {
    return Engine::Current().GetSystem<PhysicsWorld>();
}
}  // namespace

Vector3 Physics::Gravity() {
    return World().Gravity();
}
void Physics::SetGravity(const Vector3& g) {
    World().SetGravity(g);
}
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) {
    World().IgnoreLayerCollision(a, b, ignore);
}
bool Physics::GetIgnoreLayerCollision(int a, int b) {
    return World().GetIgnoreLayerCollision(a, b);
}
void Physics::SyncTransforms() {
    World().SyncTransforms();
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, LayerMask layerMask) {
    std::vector<Collider*> out(16);
    for (;;) {
        const size_t n = World().OverlapSphere(center, radius, out, layerMask);
        // A full buffer may have cut the result short, so only a count below its size ends the
        // loop. Exactly 16 hits therefore cost a second query with room for 64, then 256 and so
        // on.
        if (n < out.size()) {
            out.resize(n);
            return out;
        }
        out.resize(out.size() * 4);
    }
}

size_t Physics::OverlapSphereNonAlloc(const Vector3& center, float radius, std::span<Collider*> results,
                                      LayerMask layerMask) {
    // No retry here: a count equal to results.size() may mean that some colliders were left out.
    return World().OverlapSphere(center, radius, results, layerMask);
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                      LayerMask layerMask) {
    return World().Raycast(origin, direction, hit, maxDistance, layerMask);
}

}  // namespace kl
