#pragma once
// Turns a rider into loose physics bodies when its kart is lost. While riding, the bodies are
// kinematic and their colliders disabled triggers, so they neither fall nor touch anything.

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace kl {

class Rigidbody;
class Collider;

class RagdollControl final : public Behaviour {
public:
    // Authored.
    Ref<Transform> root;
    Ref<Rigidbody> rootBody;
    std::vector<Ref<Rigidbody>> bodies;
    std::vector<Ref<Collider>> colliders;

    Rigidbody* RootBody() const { return rootBody.Get(); }
    Transform* RootTransform() const { return root.Get(); }

    void StartRagdoll();
    /// Collects every body and collider below the root (inactive ones too), makes the bodies
    /// kinematic and the colliders disabled triggers.
    void Prepare();
    /// Destroys every body and collider below the root at once and empties the lists.
    void DeleteSetup();

    void Awake() override;
};

}  // namespace kl
