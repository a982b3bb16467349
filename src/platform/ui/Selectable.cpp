/*
 * Tracks whether an element is held down and tints its graphic to match; Button adds the click,
 * which needs it interactable and enabled. Pointer events and OnEnable change the state and then
 * call ApplyTint.
 */
#include "platform/ui/Selectable.h"

#include "platform/ui/EventSystem.h"
#include "platform/ui/Graphic.h"

namespace kl {

void Selectable::SetInteractable(bool value) {
    interactable = value;
    if (!value) pressed_ = false;
    ApplyTint();
}

void Selectable::OnEnable() {
    pressed_ = false;
    ApplyTint();
}

void Selectable::OnPointerDown(const PointerEventData&) {
    pressed_ = interactable;
    ApplyTint();
}

void Selectable::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
    ApplyTint();
}

void Selectable::ApplyTint() {
    Graphic* g = targetGraphic.Get();
    if (!g) g = GetComponent<Graphic>();
    if (!g) return;
    // Disabled wins over pressed. LateUpdate repeats this, so fields changed directly show as
    // well.
    const Color state = !interactable ? colors.disabledColor
                        : pressed_    ? colors.pressedColor
                                      : colors.normalColor;
    g->SetTint(state * colors.colorMultiplier);
}

void Button::OnPointerClick(const PointerEventData&) {
    if (!interactable || !IsActiveAndEnabled()) return;
    onClick.Invoke();
}

}  // namespace kl
