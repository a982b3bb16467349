#pragma once
// The consent screen, made from the resource "Prefabs/ConsentWindow" while the player is asked and
// destroyed when done. Four panels: the main one, an explanation, the settings (with its
// ConsentSettingUI) and the fix alert that asks the player to confirm a reduced choice.

#include "platform/core/Component.h"
#include "platform/core/Object.h"

namespace kl {

class GameObject;

class ConsentWindow final : public Behaviour {
public:
    static inline Published<ConsentWindow> instance;

    Ref<GameObject> consentMainWindow;
    Ref<GameObject> consentExplain;
    Ref<GameObject> consentSettings;
    Ref<GameObject> consentFixAlert;

    /// Persistent across scene loads; the canvas scaling follows tall screens.
    void Awake() override;
    void DeclareImplementations(Implementations& out) override { out.Add<ConsentWindow>(this); }

    /// Not explicit (first launch): the main panel. Explicit (the player's settings button): the
    /// settings panel, with its close button instead of its back button.
    void StartGdprConsentVerification(bool explicitVerification);
    /// With both consents on: settles them and closes. Otherwise shows the fix alert.
    void OnConsentAccepted();
    /// Settles the consents as they stand now and closes.
    void OnConsentAcceptedWithLimit();
    /// Shows the banner again and destroys the window.
    void CloseConsentWindow();

    /// The canvas's width/height match for a screen of this aspect (long side ÷ short side): 0.6
    /// from 2.5, 0.8 from 2.2, else the window's own.
    static float MatchForAspect(float aspect, float own);

private:
    void ShowOnly(GameObject* panel);
};

}  // namespace kl
