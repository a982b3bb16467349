#pragma once
// The settings screen's "manage consent" button: shown only to players who were ever asked for
// consent; a press reopens the consent settings.

#include "platform/core/Component.h"
#include "platform/core/Events.h"

namespace kl {

class ConsentSettingButton final : public Behaviour {
public:
    /// Registers its button as the manage-consent button (replacing any other).
    void Awake() override;
    /// Hides its object unless consent applies to this player; binds the press.
    void OnEnable() override;
    void OnDisable() override;

private:
    ListenerId listener_ = 0;
};

}  // namespace kl
