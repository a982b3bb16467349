#include "game/effects/AmbientColor.h"

#include "platform/render/GlobalShaderColors.h"

namespace kl {

void AmbientColor::Awake() {
    GlobalShaderColors::Set(kAmbientName, m_ambient);
    if (!lightOnObject) return;
    if (const std::optional<Color> light = lightOnObject(*GetGameObject()))
        GlobalShaderColors::Set(kLightName, *light);
}

}  // namespace kl
