/*
 * Gives the game static calls for four services that share one ServiceState per engine. Game
 * analytics, app analytics and attribution each check their own switch, then record under their
 * own service name through ConsentedPipeline. An event that arrives while its switch is off is
 * dropped, not queued, so a service has to be started before anything is reported to it. The
 * social SDK keeps just a flag.
 */
#include "services/analytics/AnalyticsServices.h"

#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/sdk/AnalyticsPipeline.h"
#include "services/consent/ConsentManager.h"

namespace kl {

namespace {

// What the services know in this engine's life.
struct ServiceState final : EngineSystem {
    explicit ServiceState(Engine&) {}
    bool gameAnalytics = false;
    bool adImpressions = false;
    std::string dimension01;
    bool collection = false;
    int sessionTimeoutMinutes = 30;
    bool attribution = false;
    bool attributionSandbox = false;
    std::string deviceToken;
    bool social = false;
};

ServiceState& State() {
    // This needs a current engine. A caller that may run without one has to test
    // Engine::HasCurrent() first, as GameAnalytics::IsInitialized does.
    return Engine::Current().GetSystem<ServiceState>();
}

const char* ProgressionName(GAProgressionStatus status) {
    switch (status) {
        case GAProgressionStatus::Start:
            return "Start";
        case GAProgressionStatus::Complete:
            return "Complete";
        case GAProgressionStatus::Fail:
            return "Fail";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return "Undefined";
}

}  // namespace

// Consent is read again on each call, so a change takes effect with the next event without anyone
// having to notify the pipeline. SetConsent is called only when the value differs from what the
// pipeline holds.
AnalyticsPipeline& ConsentedPipeline() {
    AnalyticsPipeline& pipeline = AnalyticsPipeline::Current();
    const bool consent = ConsentManager::HasAnalyticsConsent();
    if (consent != pipeline.Consent()) pipeline.SetConsent(consent);
    return pipeline;
}

// ---- game analytics ------------------------------------------------------------------------------

void GameAnalytics::Initialize() {
    State().gameAnalytics = true;
}

bool GameAnalytics::IsInitialized() {
    // The engine test comes first, so asking before an engine exists or after it is gone answers
    // false instead of reaching State().
    return Engine::HasCurrent() && State().gameAnalytics;
}

void GameAnalytics::SubscribeAdImpressions() {
    State().adImpressions = true;
}

bool GameAnalytics::AdImpressionsSubscribed() {
    return State().adImpressions;
}

void GameAnalytics::NewProgressionEvent(GAProgressionStatus status, std::string_view progression) {
    if (!IsInitialized()) return;
    ConsentedPipeline().Record(kService, "progression",
                               {{"status", ProgressionName(status)}, {"progression01", progression}});
}

void GameAnalytics::NewAdEvent(std::string_view action, std::string_view adType, std::string_view adNetwork,
                               std::string_view placement, std::optional<std::string_view> error) {
    if (!IsInitialized()) return;
    // The error has to stay last, because the call below cuts the list by length. Without an
    // error, four parameters are sent and the empty substitute is left out; with one, even an
    // empty text, all five go.
    const EventParam params[] = {{"action", action},
                                 {"adType", adType},
                                 {"adNetwork", adNetwork},
                                 {"placement", placement},
                                 {"error", error.value_or("")}};
    ConsentedPipeline().Record(kService, "ad", EventParams(params).first(error ? 5 : 4));
}

void GameAnalytics::NewDesignEvent(std::string_view eventId) {
    if (!IsInitialized()) return;
    ConsentedPipeline().Record(kService, "design", {{"eventId", eventId}});
}

void GameAnalytics::SetCustomDimension01(std::string_view dimension) {
    if (!IsInitialized()) return;
    State().dimension01 = dimension;
    // The name is kept in the state for CustomDimension01 and handed to the pipeline as the
    // variant. No event is recorded here, so the pipeline is used directly, without refreshing its
    // consent first. A call before Initialize has no effect and must be repeated afterwards.
    AnalyticsPipeline::Current().SetVariant(std::string(dimension));
}

const std::string& GameAnalytics::CustomDimension01() {
    return State().dimension01;
}

// ---- app analytics -------------------------------------------------------------------------------

std::string_view DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available:
            return "Available";
        case DependencyStatus::UnavailableDisabled:
            return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid:
            return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing:
            return "UnavailableMissing";
        case DependencyStatus::UnavailableOther:
            // Shares the return below, which also serves values outside the enumerators.
            break;
    }
    return "UnavailableOther";
}

DependencyStatus AppAnalytics::CheckDependencies() {
    return DependencyStatus::Available;
}

void AppAnalytics::SetAnalyticsCollectionEnabled(bool enabled) {
    State().collection = enabled;
}

bool AppAnalytics::CollectionEnabled() {
    return State().collection;
}

void AppAnalytics::SetSessionTimeoutMinutes(int minutes) {
    State().sessionTimeoutMinutes = minutes;
}

int AppAnalytics::SessionTimeoutMinutes() {
    return State().sessionTimeoutMinutes;
}

void AppAnalytics::LogEvent(std::string_view name, EventParams params) {
    // Collection is a switch of its own, apart from consent: with it off, the pipeline is not even
    // asked, and with it on, ConsentedPipeline still applies the player's choice.
    if (!CollectionEnabled()) return;
    ConsentedPipeline().Record(kService, name, params);
}

void AppAnalytics::ReceiveToken(const std::string& token) {
    // The token is only passed on to the listeners; nothing is kept here.
    TokenReceived(token);
}

// ---- attribution ---------------------------------------------------------------------------------

void Attribution::Start(const AttributionConfig& config) {
    ServiceState& s = State();
    // A second start returns before touching the state, so the first configuration's sandbox
    // choice stands and session_start is not repeated.
    if (s.attribution) return;
    s.attribution = true;
    s.attributionSandbox = config.sandbox;
    ConsentedPipeline().Record(kService, "session_start",
                               {{"environment", config.sandbox ? "sandbox" : "production"},
                                {"preinstallTracking", config.preinstallTracking},
                                {"sendInBackground", config.sendInBackground}});
}

bool Attribution::Started() {
    return State().attribution;
}

bool Attribution::Sandbox() {
    return State().attributionSandbox;
}

void Attribution::SetDeviceToken(const std::string& token) {
    ServiceState& s = State();
    // A token that comes before Start is not remembered, so it has to be given again afterwards.
    // Only the last token is compared: A, A, B records two events, while A, B, A records three.
    if (!s.attribution || token.empty() || token == s.deviceToken) return;
    s.deviceToken = token;
    ConsentedPipeline().Record(kService, "push_token", {{"token", token}});
}

const std::string& Attribution::DeviceToken() {
    return State().deviceToken;
}

// ---- social SDK ----------------------------------------------------------------------------------

void SocialSdk::Initialize() {
    // Repeated calls are harmless, and the log line appears once per engine.
    if (State().social) return;
    State().social = true;
    Log::Info("Social SDK: initialised (nothing is shared from the desktop)");
}

bool SocialSdk::Initialized() {
    return State().social;
}

}  // namespace kl
