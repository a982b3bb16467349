/*
 * Strips a road piece down to what drawing needs: waking switches off costly options on the mesh
 * renderers below it, and starting launches a routine that drops its mesh collider.
 */
#include "game/road/RoadPath.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/physics/Collider.h"
#include "platform/render/Renderer.h"

namespace kl {

void RoadPath::Awake() {
    ApplyRendererSettings();
}

// Static, so code without a RoadPath can give its own object tree the same switches.
void RoadPath::DrawCheaply(GameObject& root) {
    for (MeshRenderer* r : root.GetComponentsInChildren<MeshRenderer>(true)) {
        r->lightProbeUsage = LightProbeUsage::Off;
        r->motionVectorGenerationMode = MotionVectorGenerationMode::ForceNoMotion;
        r->receiveShadows = false;
        r->reflectionProbeUsage = ReflectionProbeUsage::Off;
        r->shadowCastingMode = ShadowCastingMode::Off;
        r->allowOcclusionWhenDynamic = false;
    }
}

void RoadPath::Start() {
    if (GetComponent<MeshCollider>()) StartRoutine(RemoveColliderNextFrame());
}

Routine RoadPath::RemoveColliderNextFrame() {
    co_await NextFrame();
    // Looked up again after the wait, since the collider found in Start may have gone during that
    // frame.
    if (auto* collider = GetComponent<MeshCollider>()) Destroy(collider);
}

KL_REGISTER_TYPE(RoadPath, "RoadPath") {
    b.Field("reverseOrder", &RoadPath::reverseOrder)
        .Field("normalIncrement", &RoadPath::normalIncrement)
        .Field("usePathNormalForOrientation", &RoadPath::usePathNormalForOrientation);
}

}  // namespace kl
