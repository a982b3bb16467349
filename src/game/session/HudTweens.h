#pragma once
// The HUD's small animations: fades of a graphic's alpha and scale pops, bound to the element so
// they end quietly with it.

#include <functional>

#include "platform/core/GameObject.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"

namespace kl {

/// Fades a graphic's alpha to `alpha`; `onDone` runs when the fade completes. A missing graphic:
/// nothing happens and a null tween is returned.
inline Tween FadeGraphic(Graphic* graphic, float alpha, float seconds, std::function<void()> onDone = {}) {
    if (!graphic) return {};
    const Ref<Graphic> g(graphic);
    Tween t = Tweens::ToAlpha([g] { return g ? g->color : Color::White(); },
                              [g](Color c) {
                                  if (g) g->color = c;
                              },
                              alpha, seconds)
                  .SetLink(graphic);
    if (onDone) t.OnComplete(std::move(onDone));
    return t;
}

/// Sets a graphic's alpha, keeping its colour (our HUD's pictures are tinted shapes).
inline void SetAlpha(Graphic* graphic, float alpha) {
    if (graphic) graphic->color = graphic->color.WithAlpha(alpha);
}

inline void ShowComponent(const Component* c, bool on) {
    if (c) c->GetGameObject()->SetActive(on);
}
inline void SetInteractable(const Ref<Button>& b, bool on) {
    if (Button* button = b.Get()) button->SetInteractable(on);
}
/// A flat scale: the HUD's elements keep z at 1.
inline void SetScale(Transform* t, float s) {
    if (t) t->SetLocalScale(Vector3(s, s, 1));
}
inline Transform* TransformOf(const Ref<GameObject>& go) {
    return go ? go->GetTransform() : nullptr;
}
inline Transform* TransformOf(const Component* c) {
    return c ? c->GetTransform() : nullptr;
}
inline Tween ScaleTo(Transform* t, float s, float seconds) {
    if (!t) return {};
    return Tweens::Scale(t, Vector3(s, s, 1), seconds).SetLink(t);
}

}  // namespace kl
