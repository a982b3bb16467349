#pragma once
// The app's settings asset ("Settings/AppSettings"); the defaults stand when it is missing.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/assets/Fields.h"

namespace kl {

enum class ReleasePhase { Marketability = 0, SoftLaunch = 1, FullLaunch = 2 };

enum class RemoteConfigDatType { Boolean = 0, Double = 1, Long = 2, String = 3 };

struct RemoteConfigVariable {
    std::string variableName;
    RemoteConfigDatType dataType = RemoteConfigDatType::String;
    int64_t variableValue = 0;
    static void Describe(FieldBuilder<RemoteConfigVariable>& b);
};

class AppSettings final : public Asset {
public:
    static constexpr const char* kResourcePath = "Settings/AppSettings";

    ReleasePhase currentReleasePhase = ReleasePhase::Marketability;
    bool socialSdkEnabled = true;
    bool gdprConsentEnabled = false;
    bool forceGdprOnAllRegions = false;
    bool appAnalyticsSdkEnabled = false;
    bool reportProgressionEventsToAppAnalytics = true;
    bool reportAdRevenueToAppAnalytics = false;
    bool updateInterstitialAdDurationOverRemoteConfig = true;
    std::vector<RemoteConfigVariable> remoteConfigAdTimerVariables;
    bool splashEnabled = false;
    float splashTimer = 0;

    /// The loaded asset, or the defaults when there is none (the same object for every caller).
    static const AppSettings& Get();
};

}  // namespace kl
