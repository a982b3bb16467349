/*
 * Registers the marker components for authored content and, when an EnvironmentTag awakes, strips
 * costly rendering features from the skinned meshes of its object and children.
 */
#include "game/actors/Markers.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/Renderer.h"

namespace kl {

// Runs once, so a renderer added below the object later keeps its own settings.
void EnvironmentTag::Awake() {
    for (SkinnedMeshRenderer* r : GetGameObject()->GetComponentsInChildren<SkinnedMeshRenderer>(true)) {
        r->shadowCastingMode = ShadowCastingMode::Off;
        r->receiveShadows = false;
        r->lightProbeUsage = LightProbeUsage::Off;
        r->reflectionProbeUsage = ReflectionProbeUsage::Off;
        r->motionVectorGenerationMode = MotionVectorGenerationMode::ForceNoMotion;
        r->skinnedMotionVectors = false;
        // Each vertex follows a single bone, which is cheaper to skin but makes joints bend more
        // stiffly.
        r->quality = SkinQuality::Bone1;
        r->allowOcclusionWhenDynamic = false;
    }
}

KL_REGISTER_TYPE(WaterCollisionTag, "WaterCollisionTag") {
    b.Field("withinVolume", &WaterCollisionTag::withinVolume).Field("dead", &WaterCollisionTag::dead);
}

KL_REGISTER_TYPE(WaterInteractible, "WaterInteractible") {
    b.Field("particles", &WaterInteractible::particles);
}

KL_REGISTER_TYPE(GameWater, "GameWater") {
    b.Field("waterParticle", &GameWater::waterParticle).Field("splashParticle", &GameWater::splashParticle);
}

// The empty body still matters: it lets content name the type, which has no fields to author.
KL_REGISTER_TYPE(EnvironmentTag, "EnvironmentTag") {}

}  // namespace kl
