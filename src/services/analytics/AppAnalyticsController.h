#pragma once
// Brings the app-analytics service up: dependency check, collection switch, session time-out,
// remote configuration (defaults from the app settings, a fetch with a two-hour cache, activation),
// the push token for attribution and the paid-impression reporting. Remote configuration may
// replace the interstitial interval of the ads facade.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "platform/routine/Routine.h"
#include "services/ads/Singleton.h"
#include "services/analytics/AnalyticsServices.h"

namespace kl {

class AppAnalyticsController final : public Singleton<AppAnalyticsController> {
public:
    static constexpr double kCacheExpirationSeconds = 2 * 60 * 60;
    static constexpr int kSessionTimeoutMinutes = 60;

    /// The value of `key` in the active configuration (fetched values over the defaults), read as
    /// the asked type; `defaultValue` when there is no such key.
    int GetRemoteConfigDataForKey(std::string_view key, int defaultValue) const;
    int64_t GetRemoteConfigDataForKey(std::string_view key, int64_t defaultValue) const;
    float GetRemoteConfigDataForKey(std::string_view key, float defaultValue) const;
    double GetRemoteConfigDataForKey(std::string_view key, double defaultValue) const;
    std::string GetRemoteConfigDataForKey(std::string_view key, const std::string& defaultValue) const;
    std::string GetRemoteConfigDataForKey(std::string_view key, const char* defaultValue) const {
        return GetRemoteConfigDataForKey(key, std::string(defaultValue));
    }
    bool GetRemoteConfigDataForKey(std::string_view key, bool defaultValue) const;

    void OnLevelStartedEvent(int levelIndex);
    void OnLevelCompletedEvent(int levelIndex);
    void OnLevelFailEvent(int levelIndex);
    /// Sets the interstitial interval from the remote value of the second timer variable, or its
    /// stored fallback, and stores it as the fallback.
    void UpgradeInterstitialAdTimerIfNeeded();

    DependencyStatus GetDependencyStatus() const { return dependencyStatus_; }
    /// The remote configuration is set up and its first fetch answered.
    bool FetchAnswered() const { return fetchAnswered_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    Routine StartUp();
    void SetUpRemoteConfig();
    /// The active value of `key`: fetched, else the settings' default; null when neither.
    const nlohmann::json* Lookup(std::string_view key) const;

    bool duplicate_ = false;
    bool fetchAnswered_ = false;
    DependencyStatus dependencyStatus_ = DependencyStatus::UnavailableOther;
    nlohmann::json defaults_ = nlohmann::json::object();
    ListenerId tokenListener_ = 0;
};

}  // namespace kl
