#pragma once
/// Lights. The renderer shades with the first enabled directional light, shining along the
/// light's forward, plus the hemispheric ambient of the render settings.

#include "platform/core/Component.h"
#include "platform/math/Math.h"

namespace kl {

enum class LightType { Directional, Point, Spot };
enum class LightShadows { None, Hard, Soft };

class Light final : public Behaviour {
public:
    LightType type = LightType::Directional;
    Color color = Color(1.0f, 0.96f, 0.88f);
    float intensity = 1.0f;
    float range = 10.0f;
    LightShadows shadows = LightShadows::Soft;

    /// The direction the light travels, in world space.
    Vector3 Direction() const;

    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace kl
