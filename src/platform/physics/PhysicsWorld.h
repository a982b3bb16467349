#pragma once
/// The 3D physics world (Bullet inside): one per engine, made on first use by
/// `Engine::GetSystem<PhysicsWorld>()`. At each fixed step, after FixedUpdate, it brings Bullet up
/// to date with the components (colliders enabled or moved since the last step are seen now),
/// steps once by the fixed step length, writes dynamic bodies' poses to their transforms, and
/// then sends the contact notices of that step. After the routines of each frame, bodies that ask
/// for interpolation are drawn between their last two poses. The game reaches it through `Physics`.
///
/// Any two colliders that touch are reported, bodies or not (a trigger and a collider moved by
/// code meet too), except colliders of one body. Layers meet unless IgnoreLayerCollision says
/// otherwise.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/math/Math.h"
#include "platform/physics/LayerMask.h"

namespace kl {

class Collider;
class Rigidbody;

struct RaycastHit {
    Ref<Collider> collider;
    Ref<Rigidbody> rigidbody;
    Vector3 point{0, 0, 0};
    Vector3 normal{0, 0, 0};
    float distance = 0;
};

class PhysicsWorld final : public EngineSystem {
public:
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld() override;

    Vector3 Gravity() const;
    void SetGravity(const Vector3& g);

    void IgnoreLayerCollision(int layerA, int layerB, bool ignore = true);
    bool GetIgnoreLayerCollision(int layerA, int layerB) const;

    /// One step: sync, simulate, write poses, send notices. The engine calls it at each fixed step.
    void Step(float dt);
    /// Brings Bullet's view up to date with the components. Queries do this themselves.
    void SyncTransforms();

    /// Colliders touching the sphere, in a stable order, written to `results`; returns how many
    /// were written (at most results.size()).
    size_t OverlapSphere(const Vector3& center, float radius, std::span<Collider*> results,
                         LayerMask layerMask = LayerMask::Everything(), bool includeTriggers = true);
    /// The nearest collider the ray meets within maxDistance.
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance,
                 LayerMask layerMask = LayerMask::DefaultRaycastLayers(), bool includeTriggers = true);

    size_t ColliderCount() const;
    size_t ContactCount() const;
    /// Pairs the broadphase holds (each is looked at every step).
    size_t PairCount() const;
    /// Time spent in Step so far, in seconds: for measuring, never for the game.
    double StepSeconds() const { return stepSeconds_; }

    // Called by the components.
    void Register(Collider* collider);
    void Unregister(Collider* collider);
    void Register(Rigidbody* body);
    void Unregister(Rigidbody* body);

private:
    struct Impl;
    Engine& engine_;
    StageHookId hook_ = 0, smoothHook_ = 0;
    double stepSeconds_ = 0;
    std::unique_ptr<Impl> impl_;
};

}  // namespace kl
