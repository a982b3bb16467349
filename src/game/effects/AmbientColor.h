#pragma once
/// Publishes the scene's ambient colour, and the main light's colour when the same object carries
/// the light, to the custom shaders as global shader colours.

#include <functional>
#include <optional>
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

    /// The colour × intensity of a light on the object, if it carries one. The render layer plugs
    /// its light component in here; until then no object carries a light.
    static inline std::function<std::optional<Color>(const GameObject&)> lightOnObject;
};

}  // namespace kl
