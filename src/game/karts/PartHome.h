#pragma once
// Where the parts a lost kart throws (cart, rider, effect) hung, so that a revive or the clean-up
// puts them back exactly as they were.

#include "platform/core/Object.h"
#include "platform/core/Transform.h"

namespace kl {

/// A transform's local placement.
struct LocalPose {
    Vector3 position{0, 0, 0};
    Quaternion rotation = Quat::identity;
    Vector3 scale{1, 1, 1};

    static LocalPose Of(const Transform& t);
    void ApplyTo(Transform& t) const;
};

/// A part's parent, its place among the parent's children and its local pose.
struct PartHome {
    Ref<Transform> part, parent;
    int index = 0;
    LocalPose pose;

    /// Remembers where the part hangs and takes it out to the scene's root, keeping its world
    /// placement.
    void Leave(Transform* t);
    /// Back under its parent, in its place, posed as it was; nothing when the part or the parent
    /// is gone.
    void Return() const;
};

}  // namespace kl
