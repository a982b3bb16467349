/*
 * Starts the services through AutoInitializer when the starter component starts, and separately
 * polls three keys each frame to drive the ad manager.
 */
#include "services/ads/ServiceStarter.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Input.h"
#include "platform/core/Log.h"
#include "services/ads/AdManager.h"
#include "services/analytics/AutoInitializer.h"

namespace kl {

KL_REGISTER_TYPE(ServiceStarter, "ServiceStarter") {}
KL_REGISTER_TYPE(AdDevelopmentKeys, "AdDevelopmentKeys") {}

void ServiceStarter::Start() {
    AutoInitializer::InitializeWrenfoldSdks();
}

void AdDevelopmentKeys::Update() {
    // This reads the published instance because AdManager::Instance() would create a manager; with
    // none alive, key presses are ignored.
    AdManager* ads = AdManager::instance.Get();
    if (!ads) return;
    if (Input::GetKeyDown(KeyCode::I)) {
        if (ads->IsInterstitialReady())
            ads->ShowInterstitial();
        else
            Log::Info("Ads: no interstitial is loaded yet");
    }
    if (Input::GetKeyDown(KeyCode::V)) {
        // Unlike the interstitial key, this makes no readiness test first. Failure arrives through
        // the display-failed callback, whose error is optional, hence the substitute text.
        ads->ShowRewardedWithCallback()
            .OnRewardedAdHidden([](const std::string&, const std::optional<AdInfo>&) {
                Log::Info("Ads: the rewarded ad was closed (the game grants its reward here)");
            })
            .OnRewardedAdDisplayFailed([](const std::string&, const std::optional<AdErrorInfo>& error,
                                          const std::optional<AdInfo>&) {
                Log::Info("Ads: the rewarded ad could not be shown ({})",
                          error ? error->message : std::string("nothing was loaded"));
            });
    }
    if (Input::GetKeyDown(KeyCode::B)) {
        // The flag follows key presses, not the banner's real state: the first press hides, the
        // second shows.
        bannerHidden_ = !bannerHidden_;
        if (bannerHidden_)
            ads->HideBanner();
        else
            ads->ShowBanner();
    }
}

}  // namespace kl
