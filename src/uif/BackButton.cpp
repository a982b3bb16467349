/*
 * Makes a button click deactivate a target page, wired up in Awake.
 */
#include "uif/BackButton.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/ui/Selectable.h"
#include "uif/UITag.h"

namespace kl {

KL_REGISTER_TYPE(UITag, "UITag") {}

KL_REGISTER_TYPE(BackButton, "BackButton") {
    b.Field("btn", &BackButton::btn).Field("targetPage", &BackButton::targetPage);
}

void BackButton::Awake() {
    Button* button = btn.Get();
    if (!button) return;
    // Captured by copy and resolved at each click, so the listener doesn't depend on this
    // component.
    Ref<GameObject> page = targetPage;
    button->onClick.AddListener([page] {
        if (GameObject* p = page.Get()) p->SetActive(false);
    });
}

}  // namespace kl
