/*
 * Waits for the consent to be settled, starts the analytics SDKs once, and passes level events on
 * to them. SDKAnalyticsControl hears the level manager's static events and calls the live
 * SdkManager, whose three level methods all end in Report. sdkInitialized is the shared gate: it
 * stops a second start-up and holds back level reports until the first one is done.
 */
#include "services/analytics/SdkManager.h"

#include <fmt/format.h>

#include "game/flow/LevelManagerV2.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Application.h"
#include "platform/sdk/AnalyticsPipeline.h"
#include "services/analytics/AnalyticsServices.h"
#include "services/analytics/AnalyticsSettings.h"
#include "services/analytics/AppAnalyticsController.h"
#include "services/analytics/SdkReporter.h"
#include "services/consent/ConsentManager.h"
#include "services/settings/AdSettings.h"
#include "services/settings/AppSettings.h"

namespace kl {

KL_REGISTER_TYPE(SdkManager, "SdkManager") {
    b.Field("sdkInitialized", &SdkManager::sdkInitialized)
        .Field("gameAnalyticsInitialized", &SdkManager::gameAnalyticsInitialized);
}

KL_REGISTER_TYPE(SDKAnalyticsControl, "SDKAnalyticsControl") {
    b.Field("man", &SDKAnalyticsControl::man);
}

std::string LevelName(int levelIndex) {
    return fmt::format("Level-{:04d}", levelIndex);
}

bool SdkManager::Initialized() {
    const SdkManager* m = instance.Get();
    return m && m->sdkInitialized;
}

void SdkManager::Awake() {
    // A second instance is only flagged here; Start then returns before it subscribes or starts
    // any SDK.
    duplicate_ = !AwakeSingleton();
    debugBuild_ = Application::IsDebugBuild();
}

void SdkManager::Start() {
    if (duplicate_) return;
    // Consent stored by an earlier run is enough to start at once. The subscription below is made
    // either way, since the event is raised again on later verifications, and InitializeSDKs can
    // be called repeatedly.
    if (ConsentManager::ConsentVerified()) InitializeSDKs();
    // The event is static and may outlive this component, so the handler holds a Ref and checks it
    // instead of capturing a bare pointer.
    const Ref<SdkManager> self(this);
    consentListener_ = ConsentManager::OnConsentVerifiedEvent.Add([self] {
        if (SdkManager* m = self.Get()) m->InitializeSDKs();
    });
}

void SdkManager::OnDestroy() {
    // The id is still 0 in a duplicate, which never subscribed.
    if (consentListener_) ConsentManager::OnConsentVerifiedEvent.Remove(consentListener_);
    consentListener_ = 0;
}

void SdkManager::InitializeSDKs() {
    // A later verification (the player changed the choice) only passes the new consent on.
    ConsentedPipeline();
    if (sdkInitialized) return;
    // Read once, for game analytics and the social SDK; attribution below starts whatever the
    // answer.
    const bool consent = ConsentManager::HasAnalyticsConsent();
    if (consent) {
        GameAnalytics::Initialize();
        if (GaSettings::Get().adImpressionEvents) GameAnalytics::SubscribeAdImpressions();
        gameAnalyticsInitialized = true;
    }
    if (AppSettings::Get().socialSdkEnabled && consent) SocialSdk::Initialize();
    const AttributionSettings& attribution = AttributionSettings::Get();
    Attribution::Start({.appToken = attribution.appTokenAndroid,
                        .sandbox = debugBuild_,
                        .sendInBackground = true,
                        .preinstallTracking = attribution.preinstallTracking,
                        .logLevel = "Info"});
    // Set with or without analytics consent; from here on Report lets level events through.
    sdkInitialized = true;
    // The SDK list is sent as game-analytics events, so that service must have been started first.
    if (gameAnalyticsInitialized) SdkReporter::ReportIfNeeded();
}

namespace {
void Report(bool initialized, GAProgressionStatus status, int levelIndex) {
    // Level events that arrive before start-up are dropped, not queued. Past this point
    // progressionEvents switches only the game-analytics event; the app-analytics controller, if
    // there is one, is told either way.
    if (!initialized) return;
    const std::string name = LevelName(levelIndex);
    if (GaSettings::Get().progressionEvents) GameAnalytics::NewProgressionEvent(status, name);
    AppAnalyticsController* app = AppAnalyticsController::instance.Get();
    if (!app) return;
    switch (status) {
        case GAProgressionStatus::Start:
            app->OnLevelStartedEvent(levelIndex);
            break;
        case GAProgressionStatus::Complete:
            app->OnLevelCompletedEvent(levelIndex);
            break;
        case GAProgressionStatus::Fail:
            app->OnLevelFailEvent(levelIndex);
            break;
    }
}
}  // namespace

void SdkManager::OnLevelStarted(int levelIndex) {
    Report(sdkInitialized, GAProgressionStatus::Start, levelIndex);
}

void SdkManager::OnLevelCompleted(int levelIndex) {
    Report(sdkInitialized, GAProgressionStatus::Complete, levelIndex);
}

void SdkManager::OnLevelFailed(int levelIndex) {
    Report(sdkInitialized, GAProgressionStatus::Fail, levelIndex);
}

void SdkManager::SetPushToken(const std::string& token) {
    if (AttributionSettings::Get().uninstallTracking) Attribution::SetDeviceToken(token);
}

void SDKAnalyticsControl::Awake() {
    if (!man) man = LevelManagerV2::instance.Get();
    // The level manager's events are static: they exist even before the manager does.
    start_ = LevelManagerV2::OnStartLevel.Add([](int n) {
        // The manager is looked up at each event, so none is held here, and an event without a
        // live manager does nothing.
        if (SdkManager* m = SdkManager::instance.Get()) m->OnLevelStarted(n);
    });
    complete_ = LevelManagerV2::OnCompleteLevel.Add([](int n) {
        if (SdkManager* m = SdkManager::instance.Get()) m->OnLevelCompleted(n);
    });
    reload_ = LevelManagerV2::OnReloadLevel.Add([](int n) {
        if (SdkManager* m = SdkManager::instance.Get()) m->OnLevelFailed(n);
    });
}

void SDKAnalyticsControl::OnDestroy() {
    // The events are static, so handlers left behind would go on reporting after this component is
    // gone.
    LevelManagerV2::OnStartLevel.Remove(start_);
    LevelManagerV2::OnCompleteLevel.Remove(complete_);
    LevelManagerV2::OnReloadLevel.Remove(reload_);
}

}  // namespace kl
