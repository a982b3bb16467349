#include "game/effects/AmbientColor.h"

#include "platform/core/GameObject.h"
#include "platform/render/Light.h"
#include "platform/render/Material.h"

namespace kl {

void AmbientColor::Awake() {
    Shader::SetGlobalColor(kAmbientName, m_ambient);
    if (const Light* light = GetComponent<Light>())
        Shader::SetGlobalColor(kLightName, light->color * light->intensity);
}

}  // namespace kl
