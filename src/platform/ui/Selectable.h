#pragma once
/// Selectables: UI elements that take the pointer (buttons). They tint their target graphic by
/// state (normal, pressed, disabled) and make the event system send presses to them rather than to
/// the pictures and labels inside them.

#include "platform/core/Component.h"
#include "platform/core/Events.h"
#include "platform/core/Object.h"
#include "platform/math/Math.h"

namespace kl {

class Graphic;

struct ColorBlock {
    Color normalColor = Color::White();
    Color pressedColor = Color(0.78f, 0.78f, 0.78f, 1);
    Color disabledColor = Color(0.78f, 0.78f, 0.78f, 0.5f);
    float colorMultiplier = 1;
};

class Selectable : public Behaviour {
public:
    /// A non-interactable selectable takes presses (nothing behind it gets them) but does nothing.
    bool interactable = true;
    /// Null: the graphic on the same object.
    Ref<Graphic> targetGraphic;
    ColorBlock colors;

    bool IsInteractable() const { return interactable; }
    void SetInteractable(bool value);
    bool IsPressed() const { return pressed_; }

    void OnEnable() override;
    void LateUpdate() override { ApplyTint(); }
    void OnPointerDown(const PointerEventData& event) override;
    void OnPointerUp(const PointerEventData& event) override;

protected:
    void ApplyTint();

private:
    bool pressed_ = false;
};

class Button final : public Selectable {
public:
    AuthoredEvent<> onClick;
    void OnPointerClick(const PointerEventData& event) override;
};

}  // namespace kl
