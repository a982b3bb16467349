#pragma once
// The player's privacy consent, settled before any ad loads or any analytics service starts.
// Static, as the services call it before any scene object exists.

#include "platform/core/Events.h"
#include "platform/sdk/AdSdkConfiguration.h"

namespace kl {

class Button;

class ConsentManager {
public:
    static constexpr const char* kConsentVerified = "ConsentVerified";
    static constexpr const char* kAnalyticsConsent = "AnalyticsConsent";
    static constexpr const char* kAdvertisementConsent = "AdvertisementConsent";
    static constexpr const char* kConsentApplicable = "ConsentApplicable";

    /// Raised once the consent is settled: ads start loading, the analytics services start.
    static inline OnDoAnything<> OnConsentVerifiedEvent;

    /// The ads facade registers this for the ad network's initialised event.
    static void VerifyConsentIfNeeded(const AdSdkConfiguration& sdkConfiguration);
    static bool ConsentVerified();
    /// Opens the consent window.
    static void VerifyConsent(bool explicitVerification);
    static void SetConsentStatus(bool verified, bool analytics, bool advertisement);
    static void OnConsentVerificationCompleted();
    static void SetConsentApplicable(bool applicable);
    static bool ConsentApplicable();
    /// What the analytics services check before they start or send anything: true when consent is
    /// not asked for at all (`gdprConsentEnabled` off), else the stored choice (absent: allowed).
    static bool HasAnalyticsConsent();
    /// The same for personalised advertising.
    static bool HasAdvertisementConsent();
    static void SetAnalyticsConsent(bool consent);
    static void SetAdvertisementConsent(bool consent);
    /// The settings screen's manage-consent button (null is ignored); shown by UpdateManageConsentButton
    /// only to players for whom consent ever applied.
    static void SetManageConsentButton(Button* button);
    static void UpdateManageConsentButton();
    static void ShowConsentManageWindow();
};

}  // namespace kl
