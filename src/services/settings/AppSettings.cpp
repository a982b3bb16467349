/*
 * Makes the app settings readable from an asset and shares one loaded object among its callers.
 * The enum lists and RemoteConfigVariable::Describe cover the nested values, which the AppSettings
 * registration needs for its release phase and its list of remote variables.
 */
#include "services/settings/AppSettings.h"

#include "platform/assets/AssetSystem.h"
#include "platform/assets/TypeRegistry.h"

KL_ENUM(kl::ReleasePhase, {"Marketability", kl::ReleasePhase::Marketability},
        {"SoftLaunch", kl::ReleasePhase::SoftLaunch}, {"FullLaunch", kl::ReleasePhase::FullLaunch});

KL_ENUM(kl::RemoteConfigDatType, {"Boolean", kl::RemoteConfigDatType::Boolean},
        {"Double", kl::RemoteConfigDatType::Double}, {"Long", kl::RemoteConfigDatType::Long},
        {"String", kl::RemoteConfigDatType::String});

namespace kl {

// This struct is not an Asset of its own; it is described here so that it can be read as an
// element of remoteConfigAdTimerVariables. variableValue is a 64-bit integer whatever dataType
// says.
void RemoteConfigVariable::Describe(FieldBuilder<RemoteConfigVariable>& b) {
    b.Field("variableName", &RemoteConfigVariable::variableName)
        .Field("dataType", &RemoteConfigVariable::dataType)
        .Field("variableValue", &RemoteConfigVariable::variableValue);
}

KL_REGISTER_TYPE(AppSettings, "AppSettings") {
    b.Field("currentReleasePhase", &AppSettings::currentReleasePhase)
        .Field("socialSdkEnabled", &AppSettings::socialSdkEnabled)
        .Field("gdprConsentEnabled", &AppSettings::gdprConsentEnabled)
        .Field("forceGdprOnAllRegions", &AppSettings::forceGdprOnAllRegions)
        .Field("appAnalyticsSdkEnabled", &AppSettings::appAnalyticsSdkEnabled)
        .Field("reportProgressionEventsToAppAnalytics", &AppSettings::reportProgressionEventsToAppAnalytics)
        .Field("reportAdRevenueToAppAnalytics", &AppSettings::reportAdRevenueToAppAnalytics)
        .Field("updateInterstitialAdDurationOverRemoteConfig",
               &AppSettings::updateInterstitialAdDurationOverRemoteConfig)
        .Field("remoteConfigAdTimerVariables", &AppSettings::remoteConfigAdTimerVariables)
        .Field("splashEnabled", &AppSettings::splashEnabled)
        .Field("splashTimer", &AppSettings::splashTimer, [](const float& seconds, ReadContext& ctx) {
            // Zero and 2.5 pass; -0.5 is reported, written as -0.500000 by to_string.
            if (seconds < 0) ctx.Error("must be 0 or more seconds, got " + std::to_string(seconds));
        });
}

const AppSettings& AppSettings::Get() {
    // The engine's asset: a new engine (a test's) loads its own, as the old one reads null.
    static Ref<AppSettings> loaded;
    if (AppSettings* s = loaded.Get()) return *s;
    AppSettings* s = Resources::LoadOrDefault<AppSettings>(kResourcePath);
    // Keeping the result lets later calls skip the load and return the same object.
    loaded = s;
    return *s;
}

}  // namespace kl
