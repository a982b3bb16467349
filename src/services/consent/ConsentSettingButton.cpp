/*
 * Registers its button with the consent manager, which can show or hide it later, and on enabling
 * either hides the object, when consent never applied, or hooks the click.
 */
#include "services/consent/ConsentSettingButton.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Selectable.h"
#include "services/consent/ConsentManager.h"

namespace kl {

KL_REGISTER_TYPE(ConsentSettingButton, "ConsentSettingButton") {}

void ConsentSettingButton::Awake() {
    ConsentManager::SetManageConsentButton(GetComponent<Button>());
}

void ConsentSettingButton::OnEnable() {
    if (!ConsentManager::ConsentApplicable()) {
        GetGameObject()->SetActive(false);
        return;
    }
    if (auto* button = GetComponent<Button>())
        listener_ = button->onClick.AddListener([] { ConsentManager::ShowConsentManageWindow(); });
}

void ConsentSettingButton::OnDisable() {
    // listener_ is 0 when OnEnable hid the object or found no button, so there is nothing to
    // remove.
    if (auto* button = GetComponent<Button>(); button && listener_) button->onClick.RemoveListener(listener_);
    listener_ = 0;
}

}  // namespace kl
