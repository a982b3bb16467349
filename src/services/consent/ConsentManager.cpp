#include "services/consent/ConsentManager.h"

#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Application.h"
#include "platform/core/Implementers.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Selectable.h"
#include "services/consent/ConsentLinks.h"
#include "services/consent/ConsentWindow.h"
#include "services/settings/AppSettings.h"

namespace kl {

namespace {
constexpr const char* kWindowResource = "Prefabs/ConsentWindow";

// The manage-consent button of the settings screen (null until one registers; reads null once
// it is destroyed).
Ref<Button> manageButton;

bool StoredFlag(const char* key, int absent) {
    return Prefs::GetInt(key, absent) == 1;
}

void ShowBanner() {
    if (auto* banner = Implementers::Find<IConsentBanner>()) banner->ShowBanner();
}

void HideBanner() {
    if (auto* banner = Implementers::Find<IConsentBanner>()) banner->HideBanner();
}

// Opens the window (or restarts the one already open); false when it cannot be made.
bool OpenWindow(bool explicitVerification) {
    ConsentWindow* window = ConsentWindow::instance.Get();
    if (!window) {
        auto* prefab = Resources::Load<GameObject>(kWindowResource);
        GameObject* go = prefab ? Instantiate(prefab) : nullptr;
        window = go ? go->GetComponent<ConsentWindow>() : nullptr;
        if (!window) {
            if (go) Destroy(go);
            // Without the window nothing is settled: no ad loads and no analytics start this run,
            // and the player is asked again at the next launch.
            Log::Error(
                "ConsentManager: the consent window '{}' could not be made (content/resources/{}.json "
                "missing, broken or without a ConsentWindow); consent stays unsettled",
                kWindowResource, kWindowResource);
            return false;
        }
        go->name = "ConsentWindow";
    }
    window->StartGdprConsentVerification(explicitVerification);
    ConsentManager::SetConsentApplicable(true);
    return true;
}
}  // namespace

void ConsentManager::VerifyConsentIfNeeded(const AdSdkConfiguration& sdkConfiguration) {
    if (!ConsentVerified()) {
        const AppSettings& settings = AppSettings::Get();
        const bool applies = sdkConfiguration.consentDialogState == ConsentDialogState::Applies;
        const bool forced =
            Application::IsDebugBuild() && settings.gdprConsentEnabled && settings.forceGdprOnAllRegions;
        if ((applies && settings.gdprConsentEnabled) || forced) {
            VerifyConsent(false);
            return;
        }
        // A region the network cannot tell stores nothing: the player is judged again next launch.
        if (sdkConfiguration.consentDialogState == ConsentDialogState::DoesNotApply)
            SetConsentStatus(true, true, true);
    }
    OnConsentVerificationCompleted();
}

bool ConsentManager::ConsentVerified() {
    return StoredFlag(kConsentVerified, 0);
}

void ConsentManager::VerifyConsent(bool explicitVerification) {
    OpenWindow(explicitVerification);
}

void ConsentManager::SetConsentStatus(bool verified, bool analytics, bool advertisement) {
    // The three belong together: a kill in between keeps none of them.
    Prefs::Batch batch;
    Prefs::SetInt(kConsentVerified, verified ? 1 : 0);
    Prefs::SetInt(kAnalyticsConsent, analytics ? 1 : 0);
    Prefs::SetInt(kAdvertisementConsent, advertisement ? 1 : 0);
}

void ConsentManager::OnConsentVerificationCompleted() {
    OnConsentVerifiedEvent.Invoke();
    UpdateManageConsentButton();
}

void ConsentManager::SetConsentApplicable(bool applicable) {
    Prefs::SetInt(kConsentApplicable, applicable ? 1 : 0);
}

bool ConsentManager::ConsentApplicable() {
    return StoredFlag(kConsentApplicable, 0);
}

bool ConsentManager::HasAnalyticsConsent() {
    return !AppSettings::Get().gdprConsentEnabled || StoredFlag(kAnalyticsConsent, 1);
}

bool ConsentManager::HasAdvertisementConsent() {
    return !AppSettings::Get().gdprConsentEnabled || StoredFlag(kAdvertisementConsent, 1);
}

void ConsentManager::SetAnalyticsConsent(bool consent) {
    Prefs::SetInt(kAnalyticsConsent, consent ? 1 : 0);
}

void ConsentManager::SetAdvertisementConsent(bool consent) {
    Prefs::SetInt(kAdvertisementConsent, consent ? 1 : 0);
}

void ConsentManager::SetManageConsentButton(Button* button) {
    if (button) manageButton = button;
}

void ConsentManager::UpdateManageConsentButton() {
    // The button registers itself when it is made; one never made has nothing to update and
    // reads the flag itself when it is enabled.
    if (Button* button = manageButton.Get()) button->GetGameObject()->SetActive(ConsentApplicable());
}

void ConsentManager::ShowConsentManageWindow() {
    HideBanner();
    if (!OpenWindow(true)) ShowBanner();
}

}  // namespace kl
