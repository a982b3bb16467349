/*
 * Runs the consent screen as a set of panels, showing one at a time. StartGdprConsentVerification
 * picks the first panel; the accept methods then store the result in ConsentManager, report
 * completion and close the window, in that order. OnConsentAccepted settles nothing while either
 * consent is off and switches to the alert panel, whereas OnConsentAcceptedWithLimit settles
 * whatever is set.
 */
#include "services/consent/ConsentWindow.h"

#include <algorithm>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Selectable.h"
#include "services/consent/ConsentLinks.h"
#include "services/consent/ConsentManager.h"
#include "services/consent/ConsentSettingUI.h"

namespace kl {

KL_REGISTER_TYPE(ConsentWindow, "ConsentWindow") {
    b.Field("consentMainWindow", &ConsentWindow::consentMainWindow)
        .Field("consentExplain", &ConsentWindow::consentExplain)
        .Field("consentSettings", &ConsentWindow::consentSettings)
        .Field("consentFixAlert", &ConsentWindow::consentFixAlert)
        .Method("OnConsentAccepted", &ConsentWindow::OnConsentAccepted)
        .Method("OnConsentAcceptedWithLimit", &ConsentWindow::OnConsentAcceptedWithLimit)
        .Method("CloseConsentWindow", &ConsentWindow::CloseConsentWindow);
}

float ConsentWindow::MatchForAspect(float aspect, float own) {
    // The larger limit is tested first because 2.5 also passes the 2.2 test. A 2400 by 1080 screen
    // gives about 2.22 and so 0.8; 1920 by 1080 gives about 1.78 and keeps the window's own value.
    if (aspect >= 2.5f) return 0.6f;
    if (aspect >= 2.2f) return 0.8f;
    return own;
}

void ConsentWindow::Awake() {
    GameObject* go = GetGameObject();
    if (!go->Parent()) DontDestroyOnLoad(go);
    if (auto* scaler = GetComponent<CanvasScaler>()) {
        const float longSide = static_cast<float>(std::max(Screen::Width(), Screen::Height()));
        // The short side counts as at least 1, so a screen size of zero cannot lead to a division
        // by zero.
        const float shortSide = static_cast<float>(std::max(1, std::min(Screen::Width(), Screen::Height())));
        scaler->matchWidthOrHeight = MatchForAspect(longSide / shortSide, scaler->matchWidthOrHeight);
    }
}

// A null panel hides all four, since no live panel compares equal to it.
void ConsentWindow::ShowOnly(GameObject* panel) {
    for (const Ref<GameObject>& p : {consentMainWindow, consentExplain, consentSettings, consentFixAlert})
        if (GameObject* go = p.Get()) go->SetActive(go == panel);
}

void ConsentWindow::StartGdprConsentVerification(bool explicitVerification) {
    ShowOnly(explicitVerification ? consentSettings.Get() : consentMainWindow.Get());
    // Asked from the settings screen there is nothing to go back to: the panel closes the window.
    if (GameObject* settings = consentSettings.Get())
        if (auto* ui = settings->GetComponent<ConsentSettingUI>())
            ui->ShowCloseInsteadOfBack(explicitVerification);
}

void ConsentWindow::OnConsentAccepted() {
    if (ConsentManager::HasAnalyticsConsent() && ConsentManager::HasAdvertisementConsent()) {
        ConsentManager::SetConsentStatus(true, true, true);
        ConsentManager::OnConsentVerificationCompleted();
        CloseConsentWindow();
        return;
    }
    ShowOnly(consentFixAlert.Get());
}

void ConsentWindow::OnConsentAcceptedWithLimit() {
    ConsentManager::SetConsentStatus(true, ConsentManager::HasAnalyticsConsent(),
                                     ConsentManager::HasAdvertisementConsent());
    ConsentManager::OnConsentVerificationCompleted();
    CloseConsentWindow();
}

void ConsentWindow::CloseConsentWindow() {
    GameObject* go = GetGameObject();
    // Destruction is deferred, so a second close can arrive while the object still exists; this
    // keeps it from showing the banner again.
    if (go->IsPendingDestroy()) return;
    if (auto* banner = Implementers::Find<IConsentBanner>()) banner->ShowBanner();
    go->SetActive(false);
    Destroy(go);
}

}  // namespace kl
