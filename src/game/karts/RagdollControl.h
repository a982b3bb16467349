#pragma once
// Turns a rider into loose physics bodies when its kart is lost, and puts it back for a revive.
// While riding, the bodies are kinematic and their colliders disabled triggers, so they neither
// fall nor touch anything.

#include <vector>

#include "game/karts/PartHome.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Transform.h"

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

    /// Remembers where the rider sits and its pose, then lets it fall loose out of its holder.
    void StartRagdoll();
    /// Back as it waited before the throw: in its holder, posed as it was, the bodies still.
    /// Nothing happens unless it was thrown.
    void EndRagdoll();
    bool Thrown() const { return thrown_; }
    /// Collects every body and collider below the root (inactive ones too), makes the bodies
    /// kinematic and the colliders disabled triggers.
    void Prepare();
    /// Destroys every body and collider below the root at once and empties the lists.
    void DeleteSetup();

    void Awake() override;

private:
    struct Pose {
        Ref<Transform> part;
        LocalPose pose;
    };
    /// Every transform below the root (the root first), listed once, so a throw records its pose
    /// without allocating.
    std::vector<Pose> pose_;
    PartHome rootHome_;
    bool thrown_ = false;
};

}  // namespace kl
