#pragma once
/// A sprite drawn in its object's plane: a picture from content, tinted and optionally mirrored.
/// Headless data; the renderer reads the fields of every active, enabled sprite renderer.

#include <string>

#include "platform/core/Component.h"
#include "platform/math/Math.h"
#include "platform/render/AnimationClip.h"

namespace kl {

class SpriteRenderer : public Behaviour, public AnimatedPropertySink {
public:
    // Found by the renderer through the registry, not by scene searches.
    void DeclareImplementations(Implementations& out) override { out.Add<SpriteRenderer>(this); }
    // Authored settings.
    std::string sprite;  // content path of the picture; empty draws nothing
    Color color = Color::White();
    bool flipX = false;
    bool flipY = false;
    int sortingOrder = 0;  // higher draws over lower among transparent sprites

    /// Clips drive the tint through the "color" property.
    void SetAnimatedColor(std::string_view property, const Color& value) override {
        if (property == "color") color = value;
    }
};

}  // namespace kl
