/*
 * Gathers what the game asks of a body between steps and keeps the body enrolled in the physics
 * world while it is enabled. Pushes that act at once change the stored velocities here, except a
 * turning impulse; that one and the pushes spread over time add up in fields that wait for the
 * world's next step. OnEnable registers the body, and OnDisable or the destructor takes it out
 * again through world_.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/core/Engine.h"
#include "platform/physics/PhysicsWorld.h"

namespace kl {

Vector3 Rigidbody::LinearFactor() const {
    return {HasConstraint(constraints, RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
            HasConstraint(constraints, RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
            HasConstraint(constraints, RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f};
}

Vector3 Rigidbody::AngularFactor() const {
    return {HasConstraint(constraints, RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
            HasConstraint(constraints, RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
            HasConstraint(constraints, RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f};
}

void Rigidbody::AddForce(const Vector3& force, ForceMode mode) {
    if (isKinematic) return;
    switch (mode) {
        case ForceMode::Force:
            force_ += force;
            break;
        case ForceMode::Acceleration:
            // Scaled up by mass so that acceleration and force share one sum: 10 asked of a mass
            // of 2 adds a force of 20.
            force_ += force * EffectiveMass();
            break;
        case ForceMode::Impulse:
            // An impulse of 10 on a mass of 2 adds 5 on each free axis and nothing on a frozen
            // one.
            velocity_ += force / EffectiveMass() * LinearFactor();
            break;
        case ForceMode::VelocityChange:
            velocity_ += force * LinearFactor();
            break;
    }
}

void Rigidbody::AddTorque(const Vector3& torque, ForceMode mode) {
    if (isKinematic) return;
    switch (mode) {
        case ForceMode::Force:
            torque_ += torque;
            break;
        case ForceMode::Acceleration:
            // Scaled by mass only: the inertia is applied by the world along with the torque.
            torque_ += torque * EffectiveMass();
            break;
        case ForceMode::Impulse:
            torqueImpulse_ += torque;
            break;
        case ForceMode::VelocityChange:
            angularVelocity_ += torque * AngularFactor();
            break;
    }
}

Rigidbody::~Rigidbody() {
    if (world_) world_->Unregister(this);
}

void Rigidbody::OnEnable() {
    Engine::Current().GetSystem<PhysicsWorld>().Register(this);
}

void Rigidbody::OnDisable() {
    if (world_) world_->Unregister(this);
}

}  // namespace kl
