/*
 * Links a Button's press to opening the address held in a child Text. OnEnable adds the listener
 * and OnDisable takes it off again, with listener_ carrying the id between them.
 */
#include "services/util/URLButton.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/sdk/Browser.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "uif/ULog.h"

namespace kl {

KL_REGISTER_TYPE(URLButton, "URLButton") {}

namespace {
// For " ab\n" first is 1 and the last kept index is 2, so the length is 2 - 1 + 1 = 2. Blank text
// returns early because substr would throw on npos.
std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n\f\v");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r\n\f\v") - first + 1);
}
}  // namespace

void URLButton::OnEnable() {
    auto* button = GetComponent<Button>();
    if (!button) {
        ULog::PrintWarning("URLButton: no Button on " + std::string(Name()));
        return;
    }
    // One listener per enabling: re-enabling must not open the page twice per press.
    listener_ = button->onClick.AddListener([self = Ref<URLButton>(this)] {
        if (self) self->Open();
    });
}

void URLButton::OnDisable() {
    if (auto* button = GetComponent<Button>(); button && listener_) button->onClick.RemoveListener(listener_);
    // Zero means no listener is held, so a second disable removes nothing.
    listener_ = 0;
}

bool URLButton::Open() const {
    const Text* text = GetComponentInChildren<Text>(true);
    if (!text) return false;
    return Browser::OpenURL(Trim(text->text));
}

}  // namespace kl
