#pragma once
// The consent window's settings panel: a toggle each for analytics and personalised advertising,
// which change the stored consent at once, and a back or close button.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/math/Math.h"

namespace kl {

class Button;

class ConsentSettingUI final : public Behaviour {
public:
    Ref<Button> btnBackButton;
    Ref<Button> btnCloseButton;
    Ref<Button> btnAnalyticsConsentToggle;
    Ref<Button> btnAdvertiseConsentToggle;
    /// The toggle's look when on and off: the colour of its picture (content has no sprite
    /// pictures), and the text of its label when one is given.
    Color spriteToggleOn{0.3f, 0.75f, 0.45f, 1};
    Color spriteToggleOff{0.62f, 0.65f, 0.72f, 1};
    std::string labelToggleOn;
    std::string labelToggleOff;

    void Start() override;
    void OnEnable() override { Refresh(); }

    /// Flips the stored consent to the opposite of what is in effect, then refreshes.
    void ToggleAnalyticsConsent();
    void ToggleAdvertisementConsent();
    /// Each toggle shows the consent in effect.
    void Refresh();
    void ShowCloseInsteadOfBack(bool close);

private:
    void Show(Button* toggle, bool on);
};

}  // namespace kl
