/*
 * Applies the pipeline settings, then creates the services in a fixed order, and last the splash
 * screen if the settings ask for one. A live SdkManager is the mark that start-up has run, so a
 * repeated call returns before it touches anything.
 */
#include "services/analytics/AutoInitializer.h"

#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Log.h"
#include "platform/sdk/AnalyticsPipeline.h"
#include "services/ads/AdManager.h"
#include "services/analytics/AnalyticsSettings.h"
#include "services/analytics/AppAnalyticsController.h"
#include "services/analytics/SdkManager.h"
#include "services/settings/AppSettings.h"

namespace kl {

void AutoInitializer::InitializeWrenfoldSdks() {
    if (SdkManager::instance) return;  // this engine's services are up
    const AnalyticsSettings& analytics = AnalyticsSettings::Get();
    AnalyticsPipeline& pipeline = AnalyticsPipeline::Current();
    pipeline.SetCapacity(static_cast<size_t>(analytics.outboxCapacity));
    pipeline.ConfigureUploads(analytics.Uploads());

    // The SDK manager first: it hears the consent verification before the ads facade, so the
    // facade's first load requests are reported.
    SdkManager* sdk = SdkManager::Instance();
    AdManager::Instance();
    // The check keeps a second control off the manager's object; two would both subscribe and
    // report each level event twice.
    if (!sdk->GetComponent<SDKAnalyticsControl>()) sdk->GetGameObject()->AddComponent<SDKAnalyticsControl>();
    const AppSettings& app = AppSettings::Get();
    if (app.appAnalyticsSdkEnabled) AppAnalyticsController::Instance();

    // A timer of 0 skips the splash even when it is enabled. A missing prefab only logs a warning,
    // as the services are already up.
    if (!app.splashEnabled || app.splashTimer == 0) return;
    auto* prefab = Resources::Load<GameObject>(kSplashResource);
    if (GameObject* splash = prefab ? Instantiate(prefab) : nullptr)
        splash->name = "SplashScreen";
    else
        Log::Warning("AutoInitializer: the splash screen '{}' is missing; starting without it",
                     kSplashResource);
}

}  // namespace kl
