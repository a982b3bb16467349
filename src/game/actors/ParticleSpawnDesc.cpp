/*
 * Clones a particle template at a given transform's position, applies the authored offsets and
 * returns the clone to the caller.
 */
#include "game/actors/ParticleSpawnDesc.h"

#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

void ParticleSpawnDesc::Describe(FieldBuilder<ParticleSpawnDesc>& b) {
    b.Field("particle", &ParticleSpawnDesc::particle)
        .Field("holder", &ParticleSpawnDesc::holder)
        .Field("positionOffset", &ParticleSpawnDesc::positionOffset)
        .Field("rotationOffset", &ParticleSpawnDesc::rotationOffset)
        .Field("scaleOffset", &ParticleSpawnDesc::scaleOffset);
}

GameObject* ParticleSpawnDesc::Spawn(const Transform* where) const {
    GameObject* original = particle.Get();
    // An unset particle is a normal case, so actors can call Spawn without checking which effects
    // were authored.
    if (!original || !where) return nullptr;
    GameObject* clone = Instantiate(original);
    if (!clone) return nullptr;
    Transform* t = clone->GetTransform();
    if (Transform* parent = holder.Get()) {
        t->SetParent(parent, false);
        t->SetLocalPosition(where->Position() + positionOffset);
        t->SetLocalRotation(Quat::Euler(rotationOffset));
    } else {
        t->SetPosition(where->Position() + positionOffset);
        t->SetRotation(Quat::Euler(rotationOffset));
    }
    // Despite its name, scaleOffset replaces the clone's scale instead of adding to it, so the
    // default of zero gives a clone with no size.
    t->SetLocalScale(scaleOffset);
    return clone;
}

}  // namespace kl
