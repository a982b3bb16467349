/*
 * Starts app analytics, fetches remote configuration, answers typed lookups in it and reports
 * level events. Start launches StartUp, which checks dependencies, sets up collection and the
 * session timeout, and then calls SetUpRemoteConfig. The fetch answers through a callback that
 * activates the new values and updates the interstitial interval. Lookups prefer remote values
 * over the defaults built from AppSettings, and the As... helpers convert whatever JSON type they
 * find.
 */
#include "services/analytics/AppAnalyticsController.h"

#include <cmath>
#include <limits>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "platform/sdk/AnalyticsPipeline.h"
#include "platform/sdk/RemoteConfigSource.h"
#include "services/ads/AdRevenueTracker.h"
#include "services/analytics/AnalyticsSettings.h"
#include "services/analytics/SdkManager.h"
#include "services/consent/ConsentManager.h"
#include "services/settings/AdSettings.h"
#include "services/settings/AppSettings.h"

namespace kl {

KL_REGISTER_TYPE(AppAnalyticsController, "AppAnalyticsController") {}

namespace {

// The service's readings of a value: numbers from text as well, anything unreadable as 0 / false.
int64_t AsLong(const nlohmann::json& v) {
    // Booleans count as 1 and 0. The integer test precedes the general number test so that large
    // integers are not rounded by a trip through double.
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number_integer()) return v.get<int64_t>();
    if (v.is_number()) {
        const double d = v.get<double>();
        if (!std::isfinite(d)) return 0;
        // Casting a double outside the int64_t range is undefined, so values at or beyond 9.2e18,
        // just inside the limit, go straight to the extreme. Within the range the fraction is cut
        // off: 3.9 gives 3.
        if (d >= 9.2e18) return std::numeric_limits<int64_t>::max();
        if (d <= -9.2e18) return std::numeric_limits<int64_t>::min();
        return static_cast<int64_t>(d);
    }
    if (v.is_string()) {
        try {
            size_t used = 0;
            const std::string& s = v.get_ref<const std::string&>();
            const long long n = std::stoll(s, &used);
            // The whole text must be a number: "12" gives 12, but "12s" and "3.5" give 0 because
            // stoll stops early.
            return used == s.size() ? n : 0;
        } catch (const std::exception&) {
            // Reached when the text does not begin with a number or the number is too large for
            // long long.
            return 0;
        }
    }
    return 0;
}

// Follows the same rules as AsLong but keeps fractions, so the text "3.5" reads as 3.5 here and as
// 0 there.
double AsDouble(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
        try {
            size_t used = 0;
            const std::string& s = v.get_ref<const std::string&>();
            const double d = std::stod(s, &used);
            return used == s.size() ? d : 0;
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

std::string AsString(const nlohmann::json& v) {
    // Text is returned without its JSON quotes; other types come back as JSON text, so the number
    // 5 gives "5".
    return v.is_string() ? v.get<std::string>() : v.dump();
}

bool AsBool(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return AsDouble(v) != 0;
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        // The comparison is exact and case-sensitive: "true" is true, while "True" and "2" are
        // false.
        return s == "true" || s == "1" || s == "yes" || s == "on" || s == "t" || s == "y";
    }
    return false;
}

int ClampToInt(int64_t n) {
    // Limits the value instead of letting the narrowing wrap it: 3000000000 becomes 2147483647.
    return static_cast<int>(
        std::clamp<int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void AppAnalyticsController::Awake() {
    // AwakeSingleton moves this object under the shared holder and answers false for a duplicate;
    // the flag then keeps Start from running the start-up a second time.
    duplicate_ = !AwakeSingleton();
}

void AppAnalyticsController::Start() {
    if (duplicate_) return;
    StartRoutine(StartUp());
}

void AppAnalyticsController::OnDestroy() {
    // TokenReceived is static and outlives this component, so the listener has to be taken off
    // here.
    if (tokenListener_) AppAnalytics::TokenReceived.Remove(tokenListener_);
    tokenListener_ = 0;
}

Routine AppAnalyticsController::StartUp() {
    // The service checks its dependencies on its own thread; the answer is taken up a frame later,
    // on the main thread.
    const DependencyStatus status = AppAnalytics::CheckDependencies();
    co_await NextFrame();
    dependencyStatus_ = status;
    if (status != DependencyStatus::Available) {
        Log::Error("App analytics: could not resolve all dependencies: {}", DependencyStatusName(status));
        co_return;
    }
    // Consent is read once here to open collection; ConsentedPipeline reads it again for each
    // event logged later.
    if (ConsentManager::HasAnalyticsConsent()) AppAnalytics::SetAnalyticsCollectionEnabled(true);
    AppAnalytics::SetSessionTimeoutMinutes(kSessionTimeoutMinutes);
    SetUpRemoteConfig();
    if (AttributionSettings::Get().uninstallTracking) {
        // The listener captures nothing and looks the SDK manager up when a token arrives, so it
        // holds no pointer that could go stale.
        tokenListener_ = AppAnalytics::TokenReceived.Add([](const std::string& token) {
            if (SdkManager* m = SdkManager::instance.Get()) m->SetPushToken(token);
        });
    }
    if (AppSettings::Get().reportAdRevenueToAppAnalytics) AdRevenueTracker::Initialize();
}

void AppAnalyticsController::SetUpRemoteConfig() {
    // The defaults are filled before the fetch begins, so lookups have something to answer with
    // while it is under way. If two variables share a name, the later one wins.
    defaults_ = nlohmann::json::object();
    for (const RemoteConfigVariable& v : AppSettings::Get().remoteConfigAdTimerVariables)
        defaults_[v.variableName] = v.variableValue;
    const AnalyticsSettings& settings = AnalyticsSettings::Get();
    std::vector<std::pair<std::string, std::string>> headers;
    if (!settings.collectorToken.empty())
        headers.emplace_back("Authorization", "Bearer " + settings.collectorToken);
    RemoteConfigSource& source = AnalyticsPipeline::Current().RemoteConfig();
    source.SetEndpoint(settings.remoteConfigEndpoint, std::move(headers), settings.requestTimeoutSeconds);
    // The answer may come after this component is destroyed. The Ref then yields null and the
    // callback stops, where a captured this would dangle.
    const Ref<AppAnalyticsController> self(this);
    source.Fetch(kCacheExpirationSeconds, [self](FetchStatus status) {
        AppAnalyticsController* c = self.Get();
        if (!c) return;
        // Set for failures as well, so it means that the fetch has ended, not that it succeeded.
        c->fetchAnswered_ = true;
        if (status != FetchStatus::Success) return;  // defaults or the last good values stay
        // Activation comes first because the timer update below reads the interval from this same
        // source.
        AnalyticsPipeline::Current().RemoteConfig().Activate();
        c->UpgradeInterstitialAdTimerIfNeeded();
    });
}

// Returns null when neither source has the key. The pointer leads into the source's or this
// object's own storage, so convert the value at once and don't keep it: refilling defaults_
// invalidates it.
const nlohmann::json* AppAnalyticsController::Lookup(std::string_view key) const {
    if (const nlohmann::json* v = AnalyticsPipeline::Current().RemoteConfig().Find(key)) return v;
    const auto it = defaults_.find(key);
    return it == defaults_.end() ? nullptr : &*it;
}

// The caller's default applies only when the key is found nowhere. A value that is found but
// unreadable, such as "abc", gives 0 even if the default is 30. The other numeric overloads behave
// the same way.
int AppAnalyticsController::GetRemoteConfigDataForKey(std::string_view key, int defaultValue) const {
    const nlohmann::json* v = Lookup(key);
    return v ? ClampToInt(AsLong(*v)) : defaultValue;
}

int64_t AppAnalyticsController::GetRemoteConfigDataForKey(std::string_view key, int64_t defaultValue) const {
    const nlohmann::json* v = Lookup(key);
    return v ? AsLong(*v) : defaultValue;
}

float AppAnalyticsController::GetRemoteConfigDataForKey(std::string_view key, float defaultValue) const {
    const nlohmann::json* v = Lookup(key);
    return v ? static_cast<float>(AsDouble(*v)) : defaultValue;
}

double AppAnalyticsController::GetRemoteConfigDataForKey(std::string_view key, double defaultValue) const {
    const nlohmann::json* v = Lookup(key);
    return v ? AsDouble(*v) : defaultValue;
}

std::string AppAnalyticsController::GetRemoteConfigDataForKey(std::string_view key,
                                                              const std::string& defaultValue) const {
    const nlohmann::json* v = Lookup(key);
    return v ? AsString(*v) : defaultValue;
}

bool AppAnalyticsController::GetRemoteConfigDataForKey(std::string_view key, bool defaultValue) const {
    const nlohmann::json* v = Lookup(key);
    return v ? AsBool(*v) : defaultValue;
}

namespace {
// Both switches must be on for level events; LogEvent then applies the collection switch and
// consent on top.
bool ReportsLevels() {
    const AppSettings& s = AppSettings::Get();
    return s.appAnalyticsSdkEnabled && s.reportProgressionEventsToAppAnalytics;
}
}  // namespace

void AppAnalyticsController::OnLevelStartedEvent(int levelIndex) {
    if (!ReportsLevels()) return;
    AppAnalytics::LogEvent(AppAnalytics::kEventLevelStart,
                           {{AppAnalytics::kParameterLevelName, LevelName(levelIndex)}});
}

void AppAnalyticsController::OnLevelCompletedEvent(int levelIndex) {
    if (!ReportsLevels()) return;
    // Completed and failed levels share this one event name and differ only in the success
    // parameter, which is sent as the text "true" or "false", not as a boolean.
    AppAnalytics::LogEvent(AppAnalytics::kEventLevelEnd,
                           {{AppAnalytics::kParameterLevelName, LevelName(levelIndex)},
                            {AppAnalytics::kParameterSuccess, "true"}});
}

void AppAnalyticsController::OnLevelFailEvent(int levelIndex) {
    if (!ReportsLevels()) return;
    AppAnalytics::LogEvent(AppAnalytics::kEventLevelEnd,
                           {{AppAnalytics::kParameterLevelName, LevelName(levelIndex)},
                            {AppAnalytics::kParameterSuccess, "false"}});
}

void AppAnalyticsController::UpgradeInterstitialAdTimerIfNeeded() {
    const AppSettings& app = AppSettings::Get();
    if (!app.updateInterstitialAdDurationOverRemoteConfig) return;
    // The interval's key is the second variable, index 1, so at least two entries are needed
    // before it is read.
    if (app.remoteConfigAdTimerVariables.size() < 2) {
        Log::Warning(
            "App analytics: no second remote timer variable is set; the interstitial interval stays");
        return;
    }
    const std::string& key = app.remoteConfigAdTimerVariables[1].variableName;
    AdSettings& ads = AdSettings::Get();
    // The order is remote value, then saved value, then current setting. With 45 remote, 30 saved
    // and 60 set, the result is 45; without the remote value it is 30.
    const int fallback =
        Prefs::HasKey(key) ? Prefs::GetInt(key, ads.interstitialAdInterval) : ads.interstitialAdInterval;
    // Find is used rather than Lookup, so a default from AppSettings cannot take precedence over
    // the saved interval.
    const nlohmann::json* remote = AnalyticsPipeline::Current().RemoteConfig().Find(key);
    const int interval = remote ? ClampToInt(AsLong(*remote)) : fallback;
    // A negative interval changes neither the setting nor the saved value; zero is accepted.
    if (interval < 0) {
        Log::Warning("App analytics: a remote interstitial interval of {} s is refused; it stays {} s",
                     interval, ads.interstitialAdInterval);
        return;
    }
    ads.interstitialAdInterval = interval;
    // Saved under the same key, this becomes the fallback when a later successful fetch brings no
    // value for it.
    Prefs::SetInt(key, interval);
}

}  // namespace kl
