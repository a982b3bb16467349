#pragma once
// One particle object to clone at a place, with offsets.

#include "platform/core/GameObject.h"

namespace kl {

template <typename T>
class FieldBuilder;

struct ParticleSpawnDesc {
    Ref<GameObject> particle;  // the template
    Ref<Transform> holder;     // optional parent of the clone
    Vector3 positionOffset{0, 0, 0};
    Vector3 rotationOffset{0, 0, 0};  // Euler degrees
    Vector3 scaleOffset{0, 0, 0};     // the clone's local scale: author [1, 1, 1] for its own size

    static void Describe(FieldBuilder<ParticleSpawnDesc>& b);

    /// Clones the template at `where`; nothing without a template or a place. Returns the clone.
    GameObject* Spawn(const Transform* where) const;
};

}  // namespace kl
