#pragma once
/// Publishes the scene's ambient colour, and the main light's colour when the same object carries
/// the light, to the custom shaders as global shader colours.

#include <string_view>

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

class AmbientColor final : public Behaviour {
public:
    static constexpr std::string_view kAmbientName = "_KAMBIENT";
    static constexpr std::string_view kLightName = "_KLightColor0";

    Color m_ambient{0.7176471f, 0.705882f, 0.705882f, 1};

    void Awake() override;
};

}  // namespace kl
