/*
 * Takes a part out of its hierarchy and later restores its parent, sibling index and local pose.
 */
#include "game/karts/PartHome.h"

namespace kl {

LocalPose LocalPose::Of(const Transform& t) {
    return {t.LocalPosition(), t.LocalRotation(), t.LocalScale()};
}

void LocalPose::ApplyTo(Transform& t) const {
    t.SetLocalPositionAndRotation(position, rotation);
    t.SetLocalScale(scale);
}

void PartHome::Leave(Transform* t) {
    part = t;
    parent = t->Parent();
    index = t->GetSiblingIndex();
    pose = LocalPose::Of(*t);
    // Detaching comes last: it would change the parent, index and local pose read above.
    t->SetParent(nullptr, true);
}

void PartHome::Return() const {
    Transform* t = part.Get();
    Transform* p = parent.Get();
    if (!t || !p) return;
    // The index and the local pose are relative to the parent, so it is set first.
    t->SetParent(p, false);
    t->SetSiblingIndex(index);
    pose.ApplyTo(*t);
}

}  // namespace kl
