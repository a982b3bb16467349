/*
 * Switches a rider between an animated figure and loose physics bodies. Awake settles the root,
 * bodies and colliders, lists the transforms to record and switches bodies off. StartRagdoll saves
 * the poses, detaches the root and hands it to physics; EndRagdoll undoes this, and thrown_ lets
 * it run once for a throw. Both work on the lists made in Awake, so objects added below the root
 * afterwards are not covered.
 */
#include "game/karts/RagdollControl.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Animator.h"

namespace kl {

KL_REGISTER_TYPE(RagdollControl, "RagdollControl") {
    b.Field("root", &RagdollControl::root)
        .Field("rootBody", &RagdollControl::rootBody)
        .Field("bodies", &RagdollControl::bodies)
        .Field("colliders", &RagdollControl::colliders)
        .Method("StartRagdoll", &RagdollControl::StartRagdoll);
}

void RagdollControl::Awake() {
    if (!root) root = GetTransform();
    // Authored bodies are kept as they are; Prepare runs when the list is empty, and it replaces
    // the collider list too.
    if (bodies.empty()) Prepare();
    if (!rootBody && !bodies.empty()) rootBody = bodies.front();
    pose_.clear();
    for (Transform* t : root->GetGameObject()->GetComponentsInChildren<Transform>(true)) pose_.push_back({t});
    // Bodies wait switched off. The root's own object (and what holds it) carries the rider's looks,
    // so it stays: kinematic is enough to keep it still.
    for (const auto& b : bodies) {
        Rigidbody* body = b.Get();
        if (!body) continue;
        // The test is whether the root hangs under the body's transform, so a body on a limb below
        // the root does get switched off.
        if (root && root->IsChildOf(body->GetTransform())) continue;
        body->GetGameObject()->SetActive(false);
    }
}

void RagdollControl::Prepare() {
    Transform* r = root ? root.Get() : GetTransform();
    bodies.clear();
    colliders.clear();
    for (Rigidbody* body : r->GetGameObject()->GetComponentsInChildren<Rigidbody>(true)) {
        body->isKinematic = true;
        bodies.emplace_back(body);
    }
    for (Collider* c : r->GetGameObject()->GetComponentsInChildren<Collider>(true)) {
        c->isTrigger = true;
        c->SetEnabled(false);
        colliders.emplace_back(c);
    }
}

// Searches the hierarchy again instead of using the lists, so components that were not listed are
// destroyed too.
void RagdollControl::DeleteSetup() {
    Transform* r = root ? root.Get() : GetTransform();
    for (Collider* c : r->GetGameObject()->GetComponentsInChildren<Collider>(true)) DestroyImmediate(c);
    for (Rigidbody* body : r->GetGameObject()->GetComponentsInChildren<Rigidbody>(true))
        DestroyImmediate(body);
    bodies.clear();
    colliders.clear();
    rootBody.Reset();
}

void RagdollControl::StartRagdoll() {
    // Where it rode and how it was posed: a revive puts it back so.
    for (Pose& p : pose_)
        if (Transform* t = p.part.Get()) p.pose = LocalPose::Of(*t);
    thrown_ = true;
    for (const auto& b : bodies)
        if (Rigidbody* body = b.Get()) body->GetGameObject()->SetActive(true);
    if (Transform* r = root.Get()) {
        rootHome_.Leave(r);
        // An enabled animator would go on writing the bones' poses against the physics.
        if (auto* animator = r->GetComponent<Animator>()) animator->SetEnabled(false);
    }
    // Bodies are released after the root has left its holder and the animator is off, so the fall
    // starts from the pose just recorded.
    for (const auto& b : bodies)
        if (Rigidbody* body = b.Get()) body->isKinematic = false;
    for (const auto& c : colliders) {
        if (Collider* col = c.Get()) {
            col->isTrigger = false;
            col->SetEnabled(true);
        }
    }
}

void RagdollControl::EndRagdoll() {
    if (!thrown_) return;
    thrown_ = false;
    Transform* r = root.Get();
    if (r) {
        rootHome_.Return();
        if (auto* animator = r->GetComponent<Animator>()) animator->SetEnabled(true);
    }
    // The root is back under its parent by now, so its recorded local pose means the same place as
    // before the throw.
    for (const Pose& p : pose_)
        if (Transform* t = p.part.Get()) p.pose.ApplyTo(*t);
    for (const auto& c : colliders)
        if (Collider* col = c.Get()) {
            col->isTrigger = true;
            col->SetEnabled(false);
        }
    for (const auto& b : bodies) {
        Rigidbody* body = b.Get();
        if (!body) continue;
        body->isKinematic = true;
        // The speed gained in the fall is cleared so that it is not carried into another throw.
        body->SetVelocity(Vec3::zero);
        body->SetAngularVelocity(Vec3::zero);
        // The same exception as in Awake: switching off the root's object, or one above it, would
        // hide the rider.
        if (r && r->IsChildOf(body->GetTransform())) continue;
        body->GetGameObject()->SetActive(false);
    }
}

}  // namespace kl
