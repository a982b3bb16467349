#pragma once
// The ads settings asset ("Settings/AdSettings"); the defaults stand when it is missing. The SDK key
// and the ad unit ids are deployment values: code never spells them and never logs them.

#include <string>

#include "platform/assets/Fields.h"
#include "platform/sdk/AdNetwork.h"

namespace kl {

class AdSettings final : public Asset {
public:
    static constexpr const char* kResourcePath = "Settings/AdSettings";
    static constexpr size_t kSdkKeyLength = 86;

    std::string mediationSdkKey;
    bool enableAds = false;
    std::string bannerAdUnitIdAndroid, interstitialAdUnitIdAndroid, rewardedAdUnitIdAndroid;
    // Present in the settings; the game reads none of them.
    std::string bannerAdUnitIdiOS, interstitialAdUnitIdiOS, rewardedAdUnitIdiOS;
    std::string adNetworkAppIdAndroid, adNetworkAppIdiOS;
    bool enableAdaptiveBanner = true;
    Color bannerAdBackgroundColor = Color::Black();
    BannerPosition bannerPosition = BannerPosition::BottomCenter;
    /// Play time between interstitials (s); remote configuration may replace it for the process.
    int interstitialAdInterval = 25;
    bool enableQuickAd = true;  // present; the pacing does not read it
    int gameTimeBeforeQuickAd = 10;
    bool resetTimeIntervalOnRewardedAd = true;
    bool appTrackingEnabled = true;
    bool setAdvertisngAttributionEndpoint = true;
    std::string privacyPolicyURL, termsOfServiceURL;

    /// The loaded asset, or the defaults when there is none (the same object for every caller;
    /// writable, as remote configuration may change the interval).
    static AdSettings& Get();
};

/// The game-analytics settings asset ("Settings/GASettings"). The keys and secrets are read by the
/// service's SDK, never by the game.
class GaSettings final : public Asset {
public:
    static constexpr const char* kResourcePath = "Settings/GASettings";

    std::string sdkKeyAndroid, sdkSecretAndroid, sdkKeyiOS, sdkSecretiOS;
    bool progressionEvents = true;
    bool businessEvents = true;
    bool revenueEvents = true;
    bool adImpressionEvents = true;
    bool resourceEvents = false;

    static const GaSettings& Get();
};

}  // namespace kl
