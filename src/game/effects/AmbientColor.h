#pragma once
/// Publishes the scene's ambient colour, and the main light's colour when the same object carries
/// the light, as global shader colours; the lit shader takes its ambient and light from them.

#include <string_view>

#include "platform/core/Component.h"
#include "platform/math/Math.h"
#include "platform/render/RenderWorld.h"

namespace kl {

class AmbientColor final : public Behaviour {
public:
    static constexpr std::string_view kAmbientName = RenderWorld::kAmbientColourGlobal;
    static constexpr std::string_view kLightName = RenderWorld::kLightColourGlobal;

    Color m_ambient{0.7176471f, 0.705882f, 0.705882f, 1};

    void Awake() override;
};

}  // namespace kl
