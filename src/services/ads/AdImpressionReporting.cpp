/*
 * Turns ad network events into analytics ad events. OnEnable subscribes to the network service,
 * OnAdEvent maps an event to an action, and Send adds the names and passes the report on. Load
 * requests and banner shows do not come from network events: AdManager reports them through
 * ReportRequest and ReportBannerShown. A duplicate component neither listens nor sends.
 */
#include "services/ads/AdImpressionReporting.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "services/ads/AdManager.h"
#include "services/analytics/AnalyticsServices.h"

namespace kl {

KL_REGISTER_TYPE(AdImpressionReporting, "AdImpressionReporting") {}

std::string_view AdActionName(AdAction action) {
    return EnumName(action, "Undefined");
}

std::string_view AdErrorKindName(AdErrorKind kind) {
    return EnumName(kind);
}

// Undefined means the network gave no specific code, while Unknown means it gave one that is not
// listed here.
AdErrorKind AdErrorKindOf(int code) {
    switch (code) {
        case AdErrorCode::kUnspecified:
            return AdErrorKind::Undefined;
        case AdErrorCode::kNoFill:
            return AdErrorKind::NoFill;
        case AdErrorCode::kNoNetwork:
            return AdErrorKind::Offline;
        case AdErrorCode::kUnableToPrecache:
            return AdErrorKind::UnableToPrecache;
        default:
            return AdErrorKind::Unknown;
    }
}

std::string_view AdTypeName(AdFormat format) {
    switch (format) {
        case AdFormat::Banner:
            return "Banner";
        case AdFormat::Interstitial:
            return "Interstitial";
        case AdFormat::Rewarded:
            return "RewardedVideo";
    }
    return "Undefined";
}

void AdImpressionReporting::Awake() {
    // A second one takes only itself away: its object may be the facade's own.
    AdImpressionReporting* live = instance.Get();
    if (live && live != this) {
        // OnEnable and Send check this flag, so the extra component cannot report an event twice.
        duplicate_ = true;
        Destroy(this);
    }
}

void AdImpressionReporting::OnEnable() {
    if (duplicate_) return;
    listener_ = AdNetworkService::Current().events.Add([this](const AdEvent& e) { OnAdEvent(e); });
}

void AdImpressionReporting::OnDisable() {
    if (!listener_) return;
    if (AdNetworkService* service = Engine::Current().FindSystem<AdNetworkService>())
        service->events.Remove(listener_);
    listener_ = 0;
}

void AdImpressionReporting::ReportRequest(AdFormat format) {
    Send(AdAction::Request, format);
}

void AdImpressionReporting::ReportBannerShown() {
    Send(AdAction::Show, AdFormat::Banner);
}

void AdImpressionReporting::OnAdEvent(const AdEvent& e) {
    // A failure event without error details counts as unspecified and is reported as Undefined.
    const auto failure = [&] { return AdErrorKindOf(e.error ? e.error->code : AdErrorCode::kUnspecified); };
    switch (e.kind) {
        case AdEventKind::Loaded:
            Send(AdAction::Loaded, e.format);
            break;
        case AdEventKind::LoadFailed:
        // Failed loads and failed displays share one action; the error kind tells more.
        case AdEventKind::DisplayFailed:
            Send(AdAction::FailedShow, e.format, failure());
            break;
        case AdEventKind::Displayed:
            // Banner shows are left out because AdManager reports them through ReportBannerShown,
            // and they would be counted twice.
            if (e.format != AdFormat::Banner) Send(AdAction::Show, e.format);
            break;
        case AdEventKind::Clicked:
            Send(AdAction::Clicked, e.format);
            break;
        case AdEventKind::ReceivedReward:
            Send(AdAction::RewardReceived, e.format);
            break;
        default:
            break;
    }
}

void AdImpressionReporting::Send(AdAction action, AdFormat format, std::optional<AdErrorKind> error) {
    // Reports made before analytics has started are dropped, not queued.
    if (duplicate_ || !GameAnalytics::IsInitialized()) return;
    const std::string_view network = AdNetworkService::Current().Network().MediationName();
    std::optional<std::string_view> kind;
    // Stays empty for actions other than failures.
    if (error) kind = AdErrorKindName(*error);
    GameAnalytics::NewAdEvent(AdActionName(action), AdTypeName(format), network, AdFormatName(format), kind);
}

}  // namespace kl
