/*
 * Sets the shader globals once, in Awake, so later changes to m_ambient or the light are not
 * published from here.
 */
#include "game/effects/AmbientColor.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"

namespace kl {

KL_REGISTER_TYPE(AmbientColor, "AmbientColor") {
    b.Field("m_ambient", &AmbientColor::m_ambient);
}

void AmbientColor::Awake() {
    Shader::SetGlobalColor(kAmbientName, m_ambient);
    // Without a Light on this object, the light global is left untouched.
    if (const Light* light = GetComponent<Light>())
        Shader::SetGlobalColor(kLightName, light->color * light->intensity);
}

}  // namespace kl
