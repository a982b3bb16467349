#pragma once
/// Tweens of component values the game animates often: a camera's field of view and the alpha of
/// an image or a text. Each is linked to its component, so it ends quietly when the component goes.

#include "platform/render/Camera.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Graphic.h"

namespace kl::Tweens {

inline Tween FieldOfView(Camera* camera, float to, float duration) {
    const Ref<Camera> c(camera);
    return To([c] { return c->fieldOfView; }, [c](float v) { c->fieldOfView = v; }, to, duration)
        .SetLink(camera);
}

/// Fades an image's or a text's colour alpha, keeping its other channels.
inline Tween Fade(Graphic* graphic, float alpha, float duration) {
    const Ref<Graphic> g(graphic);
    return ToAlpha([g] { return g->color; }, [g](Color c) { g->color = c; }, alpha, duration)
        .SetLink(graphic);
}

}  // namespace kl::Tweens
