/*
 * Keeps a light registered with the current RenderWorld while enabled, and takes its direction
 * from its transform.
 */
#include "platform/render/Light.h"

#include "platform/core/Transform.h"
#include "platform/render/RenderWorld.h"

namespace kl {

Vector3 Light::Direction() const {
    return GetTransform()->Forward();
}
void Light::OnEnable() {
    RenderWorld::Current().Add(this);
}
void Light::OnDisable() {
    RenderWorld::Current().Remove(this);
}

}  // namespace kl
