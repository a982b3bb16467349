#pragma once
/// A rigid body: the colliders on its object and below move as one. A dynamic body is moved by
/// the physics world and writes its pose to its transform after every step; a kinematic one
/// follows its transform and pushes dynamic bodies aside.

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

class PhysicsWorld;

enum class ForceMode : uint8_t {
    Force,           // newtons, over the next step (uses mass)
    Acceleration,    // over the next step, ignoring mass
    Impulse,         // at once: velocity changes by force ÷ mass
    VelocityChange,  // at once, ignoring mass
};

/// Axes a body may not move along or turn about. Bit values as content writes them.
enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints c) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(c)) == static_cast<uint32_t>(c);
}

enum class CollisionDetectionMode : uint8_t {
    Discrete,
    Continuous,
    ContinuousDynamic,
    ContinuousSpeculative
};

/// How a dynamic body's transform reads between fixed steps, from the frame's routines on: at the
/// last step's pose (None), between the last two (Interpolate, one step behind) or ahead of the
/// last along the velocity (Extrapolate, position only). Update always sees the last step's pose.
enum class RigidbodyInterpolation : uint8_t { None, Interpolate, Extrapolate };

class Rigidbody final : public Component {
public:
    float mass = 1.0f;
    float drag = 0.0f;          // linear damping per second
    float angularDrag = 0.05f;  // angular damping per second
    bool useGravity = true;
    bool isKinematic = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;

    Vector3 Velocity() const { return velocity_; }
    void SetVelocity(const Vector3& v) { velocity_ = v; }
    /// Radians per second about each world axis.
    Vector3 AngularVelocity() const { return angularVelocity_; }
    void SetAngularVelocity(const Vector3& w) { angularVelocity_ = w; }

    /// Ignored while kinematic. Impulses and velocity changes show in Velocity() at once.
    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    /// Ignored while kinematic. Turning impulses need the body's inertia, so they show in
    /// AngularVelocity() after the next step.
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);

    /// The mass the world uses: never zero, so impulses stay finite.
    float EffectiveMass() const { return mass > 1e-7f ? mass : 1e-7f; }
    /// 1 on free axes, 0 on frozen ones.
    Vector3 LinearFactor() const;
    Vector3 AngularFactor() const;

    ~Rigidbody() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    Vector3 velocity_{0, 0, 0};
    Vector3 angularVelocity_{0, 0, 0};
    Vector3 force_{0, 0, 0};          // applied over the next step
    Vector3 torque_{0, 0, 0};         // applied over the next step
    Vector3 torqueImpulse_{0, 0, 0};  // applied before the next step
    PhysicsWorld* world_ = nullptr;
    void* record_ = nullptr;
};

}  // namespace kl
