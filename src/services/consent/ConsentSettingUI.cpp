/*
 * Drives a panel with two consent toggles. Start binds each button to a flip method; a press
 * writes the opposite value to ConsentManager and then repaints both toggles from what the manager
 * reports. The panel keeps no consent state of its own, so the manager alone decides what is
 * shown. Button references may be unset, and each use checks for that.
 */
#include "services/consent/ConsentSettingUI.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "services/consent/ConsentManager.h"

namespace kl {

KL_REGISTER_TYPE(ConsentSettingUI, "ConsentSettingUI") {
    b.Field("btnBackButton", &ConsentSettingUI::btnBackButton)
        .Field("btnCloseButton", &ConsentSettingUI::btnCloseButton)
        .Field("btnAnalyticsConsentToggle", &ConsentSettingUI::btnAnalyticsConsentToggle)
        .Field("btnAdvertiseConsentToggle", &ConsentSettingUI::btnAdvertiseConsentToggle)
        .Field("spriteToggleOn", &ConsentSettingUI::spriteToggleOn)
        .Field("spriteToggleOff", &ConsentSettingUI::spriteToggleOff)
        .Field("labelToggleOn", &ConsentSettingUI::labelToggleOn)
        .Field("labelToggleOff", &ConsentSettingUI::labelToggleOff);
}

void ConsentSettingUI::Start() {
    // Taking the flip as a member pointer lets one lambda bind both buttons. Old listeners are
    // removed first so that one press flips once; a second listener would flip the value straight
    // back.
    auto bind = [this](const Ref<Button>& toggle, void (ConsentSettingUI::*flip)()) {
        if (Button* b = toggle.Get()) {
            b->onClick.RemoveAllListeners();
            // The listener holds a Ref instead of a raw pointer, so a press after the panel is
            // destroyed finds null and does nothing.
            b->onClick.AddListener([self = Ref<ConsentSettingUI>(this), flip] {
                if (ConsentSettingUI* ui = self.Get()) (ui->*flip)();
            });
        }
    };
    bind(btnAnalyticsConsentToggle, &ConsentSettingUI::ToggleAnalyticsConsent);
    bind(btnAdvertiseConsentToggle, &ConsentSettingUI::ToggleAdvertisementConsent);
    Refresh();
}

void ConsentSettingUI::ToggleAnalyticsConsent() {
    ConsentManager::SetAnalyticsConsent(!ConsentManager::HasAnalyticsConsent());
    Refresh();
}

void ConsentSettingUI::ToggleAdvertisementConsent() {
    ConsentManager::SetAdvertisementConsent(!ConsentManager::HasAdvertisementConsent());
    Refresh();
}

void ConsentSettingUI::Refresh() {
    Show(btnAnalyticsConsentToggle.Get(), ConsentManager::HasAnalyticsConsent());
    Show(btnAdvertiseConsentToggle.Get(), ConsentManager::HasAdvertisementConsent());
}

void ConsentSettingUI::Show(Button* toggle, bool on) {
    if (!toggle) return;
    if (auto* picture = toggle->GetComponent<Image>()) picture->color = on ? spriteToggleOn : spriteToggleOff;
    const std::string& label = on ? labelToggleOn : labelToggleOff;
    // An empty label leaves the button's own text as it is; only the colour then tells on from
    // off.
    if (!label.empty())
        if (auto* text = toggle->GetComponentInChildren<Text>(true)) text->text = label;
}

void ConsentSettingUI::ShowCloseInsteadOfBack(bool close) {
    if (Button* back = btnBackButton.Get()) back->GetGameObject()->SetActive(!close);
    if (Button* closeButton = btnCloseButton.Get()) closeButton->GetGameObject()->SetActive(close);
}

}  // namespace kl
