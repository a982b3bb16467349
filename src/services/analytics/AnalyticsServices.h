#pragma once
// The outside analytics services as the game calls them: the game-analytics service, the
// app-analytics service (with its remote configuration and push messaging), the attribution
// service and the social SDK. On this machine each is our own client over the engine's analytics
// pipeline: what a service reports becomes an event in the outbox, named by its service, and goes
// to the configured collector. Each service records only what it would send: after it started, and
// only with the player's analytics consent. State lives per engine, so every test starts afresh.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/Events.h"
#include "platform/sdk/AnalyticsEvent.h"

namespace kl {

class AnalyticsPipeline;

/// The pipeline with the player's current analytics consent applied.
AnalyticsPipeline& ConsentedPipeline();

enum class GAProgressionStatus { Start, Complete, Fail };

class GameAnalytics {
public:
    static constexpr const char* kService = "game-analytics";

    static void Initialize();
    static bool IsInitialized();
    /// The impression-level revenue integration for the ad network (adImpressionEvents).
    static void SubscribeAdImpressions();
    static bool AdImpressionsSubscribed();
    static void NewProgressionEvent(GAProgressionStatus status, std::string_view progression);
    static void NewAdEvent(std::string_view action, std::string_view adType, std::string_view adNetwork,
                           std::string_view placement, std::optional<std::string_view> error = {});
    static void NewDesignEvent(std::string_view eventId);
    /// The A/B variant: recorded once and carried by every later event.
    static void SetCustomDimension01(std::string_view dimension);
    static const std::string& CustomDimension01();
};

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailableOther
};
std::string_view DependencyStatusName(DependencyStatus status);

class AppAnalytics {
public:
    static constexpr const char* kService = "app-analytics";
    static constexpr const char* kEventLevelStart = "level_start";
    static constexpr const char* kEventLevelEnd = "level_end";
    static constexpr const char* kParameterLevelName = "level_name";
    static constexpr const char* kParameterSuccess = "success";

    /// What the dependency check finds: the desktop client needs nothing beyond the game itself.
    static DependencyStatus CheckDependencies();
    static void SetAnalyticsCollectionEnabled(bool enabled);
    static bool CollectionEnabled();
    static void SetSessionTimeoutMinutes(int minutes);
    static int SessionTimeoutMinutes();
    /// Recorded only while collection is enabled.
    static void LogEvent(std::string_view name, EventParams params);
    static void LogEvent(std::string_view name, std::initializer_list<EventParam> params = {}) {
        LogEvent(name, EventParams(params.begin(), params.size()));
    }

    /// The push messaging's token-received event (no push service runs on the desktop; a token
    /// arrives only through ReceiveToken).
    static inline OnDoAnything<std::string> TokenReceived;
    static void ReceiveToken(const std::string& token);
};

struct AttributionConfig {
    std::string appToken;
    bool sandbox = false;
    bool sendInBackground = true;
    bool preinstallTracking = false;
    std::string logLevel = "Info";
};

class Attribution {
public:
    static constexpr const char* kService = "attribution";

    /// Starts the service: one "session_start" event with its environment (never the app token).
    static void Start(const AttributionConfig& config);
    static bool Started();
    static bool Sandbox();
    /// The push token for uninstall tracking (recorded, never logged).
    static void SetDeviceToken(const std::string& token);
    static const std::string& DeviceToken();
};

class SocialSdk {
public:
    static void Initialize();
    static bool Initialized();
};

}  // namespace kl
