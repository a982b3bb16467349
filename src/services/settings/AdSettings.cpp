/*
 * Describes the ads and game-analytics settings to the asset reader and hands out one shared
 * object of each. Registration ties field names to members and gives some fields a check that
 * reports bad values through the ReadContext. Get loads an asset on first use and returns the same
 * object while it lives, so a change made through AdSettings::Get is seen by later callers.
 */
#include "services/settings/AdSettings.h"

#include <algorithm>
#include <cctype>

#include "platform/assets/AssetSystem.h"
#include "platform/assets/TypeRegistry.h"

// EnumUtils returns names and values in the order of this list, so reordering the entries changes
// what it gives its callers.
KL_ENUM(kl::BannerPosition, {"TopLeft", kl::BannerPosition::TopLeft},
        {"TopCenter", kl::BannerPosition::TopCenter}, {"TopRight", kl::BannerPosition::TopRight},
        {"Centered", kl::BannerPosition::Centered}, {"CenterLeft", kl::BannerPosition::CenterLeft},
        {"CenterRight", kl::BannerPosition::CenterRight}, {"BottomLeft", kl::BannerPosition::BottomLeft},
        {"BottomCenter", kl::BannerPosition::BottomCenter}, {"BottomRight", kl::BannerPosition::BottomRight});

namespace kl {

namespace {
// The key's shape only: its value is never repeated in a message.
void CheckSdkKey(const std::string& key, ReadContext& ctx) {
    if (key.empty()) return;  // no key: a network that needs one will not start
    // isalnum is undefined for negative values other than EOF, so each character is taken as
    // unsigned; a byte above 127 would be negative where char is signed.
    const bool tokenChars = std::all_of(
        key.begin(), key.end(), [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
    // Length and characters must both fit: 85 letters fail on length, and 86 characters with a
    // space among them fail on content.
    if (key.size() != AdSettings::kSdkKeyLength || !tokenChars)
        ctx.Error("must be empty or a token of " + std::to_string(AdSettings::kSdkKeyLength) +
                  " letters, digits, '-' and '_' (got " + std::to_string(key.size()) +
                  " characters; the value is not shown)");
}

void CheckSeconds(const int& seconds, ReadContext& ctx) {
    // Zero is accepted, while -1 is reported.
    if (seconds < 0) ctx.Error("must be 0 or more seconds, got " + std::to_string(seconds));
}
}  // namespace

// Only the key and the two values in seconds carry a check; the other fields are registered
// without one.
KL_REGISTER_TYPE(AdSettings, "AdSettings") {
    b.Field("mediationSdkKey", &AdSettings::mediationSdkKey, &CheckSdkKey)
        .Field("enableAds", &AdSettings::enableAds)
        .Field("bannerAdUnitIdAndroid", &AdSettings::bannerAdUnitIdAndroid)
        .Field("interstitialAdUnitIdAndroid", &AdSettings::interstitialAdUnitIdAndroid)
        .Field("rewardedAdUnitIdAndroid", &AdSettings::rewardedAdUnitIdAndroid)
        .Field("bannerAdUnitIdiOS", &AdSettings::bannerAdUnitIdiOS)
        .Field("interstitialAdUnitIdiOS", &AdSettings::interstitialAdUnitIdiOS)
        .Field("rewardedAdUnitIdiOS", &AdSettings::rewardedAdUnitIdiOS)
        .Field("adNetworkAppIdAndroid", &AdSettings::adNetworkAppIdAndroid)
        .Field("adNetworkAppIdiOS", &AdSettings::adNetworkAppIdiOS)
        .Field("enableAdaptiveBanner", &AdSettings::enableAdaptiveBanner)
        .Field("bannerAdBackgroundColor", &AdSettings::bannerAdBackgroundColor)
        .Field("bannerPosition", &AdSettings::bannerPosition)
        .Field("interstitialAdInterval", &AdSettings::interstitialAdInterval, &CheckSeconds)
        .Field("enableQuickAd", &AdSettings::enableQuickAd)
        .Field("gameTimeBeforeQuickAd", &AdSettings::gameTimeBeforeQuickAd, &CheckSeconds)
        .Field("resetTimeIntervalOnRewardedAd", &AdSettings::resetTimeIntervalOnRewardedAd)
        .Field("appTrackingEnabled", &AdSettings::appTrackingEnabled)
        .Field("setAdvertisngAttributionEndpoint", &AdSettings::setAdvertisngAttributionEndpoint)
        .Field("privacyPolicyURL", &AdSettings::privacyPolicyURL)
        .Field("termsOfServiceURL", &AdSettings::termsOfServiceURL);
}

KL_REGISTER_TYPE(GaSettings, "GaSettings") {
    b.Field("sdkKeyAndroid", &GaSettings::sdkKeyAndroid)
        .Field("sdkSecretAndroid", &GaSettings::sdkSecretAndroid)
        .Field("sdkKeyiOS", &GaSettings::sdkKeyiOS)
        .Field("sdkSecretiOS", &GaSettings::sdkSecretiOS)
        .Field("progressionEvents", &GaSettings::progressionEvents)
        .Field("businessEvents", &GaSettings::businessEvents)
        .Field("revenueEvents", &GaSettings::revenueEvents)
        .Field("adImpressionEvents", &GaSettings::adImpressionEvents)
        .Field("resourceEvents", &GaSettings::resourceEvents);
}

namespace {
// The engine's asset: a new engine (a test's) loads its own, as the old one reads null.
template <typename T>
T& Cached(Ref<T>& loaded) {
    if (T* s = loaded.Get()) return *s;
    // LoadOrDefault gives an object even when the asset is missing, which is why the result is
    // dereferenced without a test.
    T* s = Resources::LoadOrDefault<T>(T::kResourcePath);
    loaded = s;
    return *s;
}
}  // namespace

// The static Ref belongs to this method, so the two settings types have separate slots although
// both go through Cached.
AdSettings& AdSettings::Get() {
    static Ref<AdSettings> loaded;
    return Cached(loaded);
}

const GaSettings& GaSettings::Get() {
    static Ref<GaSettings> loaded;
    return Cached(loaded);
}

}  // namespace kl
