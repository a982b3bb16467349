/*
 * Turns paid-impression events from the ad network into analytics events. Initialize returns the
 * published tracker or adds one to the ad manager's object. OnEnable subscribes and OnDisable
 * unsubscribes, and listener_ ties the two together. OnAdEvent drops other kinds of event, then
 * either logs or sends.
 */
#include "services/ads/AdRevenueTracker.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "services/ads/AdManager.h"
#include "services/analytics/AnalyticsServices.h"

namespace kl {

KL_REGISTER_TYPE(AdRevenueTracker, "AdRevenueTracker") {}

AdRevenueTracker* AdRevenueTracker::Initialize() {
    if (AdRevenueTracker* live = instance.Get()) return live;
    return AdManager::Instance()->GetGameObject()->AddComponent<AdRevenueTracker>();
}

void AdRevenueTracker::OnEnable() {
    listener_ = AdNetworkService::Current().events.Add([this](const AdEvent& e) { OnAdEvent(e); });
}

void AdRevenueTracker::OnDisable() {
    if (!listener_) return;
    // The service is looked up with a null check, so a disable that finds none just clears the id.
    if (AdNetworkService* service = Engine::Current().FindSystem<AdNetworkService>())
        service->events.Remove(listener_);
    listener_ = 0;
}

void AdRevenueTracker::OnAdEvent(const AdEvent& e) {
    if (e.kind != AdEventKind::RevenuePaid) return;
    // An event may carry no info; the fallback is then built from its unit id and format. It is a
    // named local so that the reference below stays valid until the method ends.
    const AdInfo fallback = e.info ? AdInfo{} : AdInfo{e.adUnitId, e.format};
    const AdInfo& info = e.info ? *e.info : fallback;
    const std::string_view format = AdFormatName(e.format);
    if (Application::IsDebugBuild()) {
        Log::Info("Ad revenue: network {}, format {}, revenue {} USD, creative {}", info.networkName, format,
                  info.revenue, info.creativeId);
        return;
    }
    const EventParam params[] = {{"ad_platform", AdNetworkService::Current().Network().MediationName()},
                                 {"ad_source", info.networkName},
                                 {"ad_unit_name", e.adUnitId},
                                 {"ad_format", format},
                                 {"value", info.revenue},
                                 {"currency", "USD"},
                                 {"ad_creative_id", info.creativeId}};
    AppAnalytics::LogEvent("ad_impression", params);
}

}  // namespace kl
