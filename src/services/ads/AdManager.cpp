/*
 * Runs ads from start-up to the answer a caller gets. Start registers the consent and network
 * listeners, and verified consent leads through StartLoadingSdks to the first loads. Network
 * events come back through OnAdEvent, which shows a loaded banner, schedules retries, loads the
 * next ad after a show and runs the callback slots. The request states interstitial_ and rewarded_
 * record whether a show is open, so that its end is passed on once. The play-time clock is shared
 * by the whole process and decides when an interstitial is due.
 */
#include "services/ads/AdManager.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Time.h"
#include "services/ads/AdImpressionReporting.h"
#include "services/consent/ConsentManager.h"
#include "services/settings/AdSettings.h"
#include "services/settings/AppSettings.h"

namespace kl {

KL_REGISTER_TYPE(AdManager, "AdManager") {}

namespace {

constexpr float kExplicitFailureDelay = 0.1f;

// The play-time clock and the session count: process-wide, never stored.
struct PlayClock {
    // From the second session on, the quick interstitial is due without waiting for its play time.
    int playSession = 0;
    // The settled total: a run is added when StopGameTimer ends it, so this stands still while the
    // clock runs.
    float playTime = 0;
    // The live total, which Update rewrites on its calls while the clock runs.
    float playTimeUpdate = 0;
    // previousTime carries the live total over a stop. If it is 10 and the clock starts at 100 s,
    // an Update at 103 s gives 10 + (103 - 100) = 13.
    float startTime = 0, endTime = 0, previousTime = 0;
    bool running = false;
};
PlayClock clock_;

float Now() {
    return static_cast<float>(Time::RealtimeSinceStartup());
}

// A caller's callback that throws (a destroyed reference) must not stop the facade's own steps.
template <typename F, typename... A>
void Call(const F& slot, const char* what, A&&... args) {
    if (!slot) return;
    const F fn = slot;  // the callback may set its own slot again
    try {
        fn(std::forward<A>(args)...);
    } catch (const std::exception& e) {
        Log::Error("AdManager: the {} callback failed: {}", what, e.what());
    }
}

// Null when no reporting component is live, for instance with adImpressionEvents off, so callers
// test the result.
AdImpressionReporting* Reporting() {
    return AdImpressionReporting::instance.Get();
}

}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------------

void AdManager::Awake() {
    // A duplicate skips Start, so it does not initialise the network again. Its listener ids stay
    // 0 and OnDestroy has nothing to remove for it.
    duplicate_ = !AwakeSingleton();
}

void AdManager::Start() {
    if (duplicate_) return;
    SdkStartUp();
    SubscribeAdEvents();
}

void AdManager::OnDestroy() {
    if (consentListener_) ConsentManager::OnConsentVerifiedEvent.Remove(consentListener_);
    // The lookup may find no service, and then there is nothing left to unsubscribe from.
    if (AdNetworkService* service = Engine::Current().FindSystem<AdNetworkService>()) {
        if (eventsListener_) service->events.Remove(eventsListener_);
        if (initializedListener_) service->initialized.Remove(initializedListener_);
    }
    consentListener_ = eventsListener_ = initializedListener_ = 0;
}

void AdManager::Update() {
    if (clock_.running) clock_.playTimeUpdate = clock_.previousTime + (Now() - clock_.startTime);
}

AdSettings& AdManager::Settings() {
    return AdSettings::Get();
}

AdNetwork& AdManager::Network() const {
    return AdNetworkService::Current().Network();
}

void AdManager::SdkStartUp() {
    AdNetworkService& service = AdNetworkService::Current();
    // The consent decision waits for the network's answer about the player's region.
    initializedListener_ = service.initialized.Add([](const AdSdkConfiguration& configuration) {
        ConsentManager::VerifyConsentIfNeeded(configuration);
    });
    // The consent event is static and not tied to this object's lifetime, so the callback holds a
    // Ref and checks it before use.
    const Ref<AdManager> self(this);
    consentListener_ = ConsentManager::OnConsentVerifiedEvent.Add([self] {
        if (AdManager* m = self.Get()) m->StartLoadingSdks();
    });
    // An object that already carries the reporting component keeps that one.
    if (GaSettings::Get().adImpressionEvents && !GetComponent<AdImpressionReporting>())
        GetGameObject()->AddComponent<AdImpressionReporting>();
    // Comes after the listeners above, so that an answer given during the call is not missed.
    service.Network().Initialize(Settings().mediationSdkKey);
}

void AdManager::SubscribeAdEvents() {
    eventsListener_ = AdNetworkService::Current().events.Add([this](const AdEvent& e) { OnAdEvent(e); });
}

void AdManager::StartLoadingSdks() {
    // Set before the checks below, so ConsentSettled is true even when ads are disabled and
    // nothing loads.
    consentSettled_ = true;
    PassConsent();
    // A later verification (the player reopened the settings) only passes the new consent on:
    // every format already has a load pending or an ad loaded.
    if (loadingStarted_) return;
    const AdSettings& s = Settings();
    // Leaving here keeps loadingStarted_ false and the ad unit ids empty: the ready checks answer
    // false and the banner calls do nothing. A later verification tests the settings again.
    if (AppSettings::Get().currentReleasePhase == ReleasePhase::Marketability || !s.enableAds) return;
    bannerAdUnitId_ = s.bannerAdUnitIdAndroid;
    interstitialAdUnitId_ = s.interstitialAdUnitIdAndroid;
    rewardedAdUnitId_ = s.rewardedAdUnitIdAndroid;
    // Must be set before LoadAds, because LoadInterstitial and LoadRewardedAd return at once
    // without it.
    loadingStarted_ = true;
    LoadAds();
}

void AdManager::LoadAds() {
    InitializeBannerAds();
    LoadInterstitial();
    LoadRewardedAd();
}

void AdManager::PassConsent() {
    Network().SetHasUserConsent(ConsentManager::HasAdvertisementConsent());
}

void AdManager::InitializeBannerAds() {
    // An empty ad unit id switches the format off; the two loads below follow the same rule.
    if (bannerAdUnitId_.empty()) return;
    const AdSettings& s = Settings();
    BannerOptions options;
    options.position = s.bannerPosition;
    options.backgroundColor = s.bannerAdBackgroundColor;
    if (s.enableAdaptiveBanner) options.extraParameters.emplace_back("adaptive_banner", "true");
    // The banner is not shown yet: OnBannerEvent does that when its Loaded event arrives.
    Network().CreateBanner(bannerAdUnitId_, options);
    if (AdImpressionReporting* r = Reporting()) r->ReportRequest(AdFormat::Banner);
}

void AdManager::LoadInterstitial() {
    if (!loadingStarted_ || interstitialAdUnitId_.empty()) return;
    // Consent is read and passed again for each load, so a choice changed since the last one takes
    // effect.
    PassConsent();
    Network().LoadInterstitial(interstitialAdUnitId_);
    if (AdImpressionReporting* r = Reporting()) r->ReportRequest(AdFormat::Interstitial);
}

void AdManager::LoadRewardedAd() {
    if (!loadingStarted_ || rewardedAdUnitId_.empty()) return;
    PassConsent();
    Network().LoadRewardedAd(rewardedAdUnitId_);
    if (AdImpressionReporting* r = Reporting()) r->ReportRequest(AdFormat::Rewarded);
}

// The failure count is clamped to 0..6 before it becomes the exponent. LoadFailed raises the count
// first, so the first failure waits 2 s, the second 4 s, and the sixth and later ones 64 s.
float AdManager::RetryDelay(int failures) {
    return std::pow(2.0f, float(std::min(6, std::max(0, failures))));
}

void AdManager::ScheduleRetry(AdFormat format) {
    const bool interstitial = format == AdFormat::Interstitial;
    RoutineHandle& pending = interstitial ? interstitialRetry_ : rewardedRetry_;
    // Drops a retry still waiting for this format, so that two failures close together do not end
    // in two loads.
    StopRoutine(pending);
    const int failures = interstitial ? interstitialRetryAttempt_ : rewardedRetryAttempt_;
    pending = StartRoutine(RetryLoad(format, RetryDelay(failures)));
}

Routine AdManager::RetryLoad(AdFormat format, float seconds) {
    // Real time: a paused game does not hold the next ad back.
    co_await WaitSecondsRealtime(seconds);
    if (format == AdFormat::Interstitial)
        LoadInterstitial();
    else
        LoadRewardedAd();
}

// ---- banner -------------------------------------------------------------------------------------

void AdManager::ShowBanner() {
    if (bannerAdUnitId_.empty()) return;  // none was set up
    Network().ShowBanner(bannerAdUnitId_);
    if (AdImpressionReporting* r = Reporting()) r->ReportBannerShown();
}

void AdManager::HideBanner() {
    if (!bannerAdUnitId_.empty()) Network().HideBanner(bannerAdUnitId_);
}

// ---- interstitials --------------------------------------------------------------------------------

bool AdManager::IsInterstitialReady() const {
    // Until loading has started the network is not asked at all.
    return loadingStarted_ && Network().IsInterstitialReady(interstitialAdUnitId_);
}

bool AdManager::IsTimeToShowInterstitial() const {
    const AdSettings& s = AdSettings::Get();
    const int played = PlayTime();
    // The quick ad is a one-time earlier chance; quickAdShown_ is set by the first interstitial
    // displayed. With a quick-ad time of 30 and an interval of 90, 35 s played is enough for the
    // first ad, and later ones need 90 s since the last reset. The value is the settled play time,
    // so a run counts once the clock has stopped.
    const bool quickAdDue = !quickAdShown_ && (played >= s.gameTimeBeforeQuickAd || clock_.playSession > 1);
    return quickAdDue || played >= s.interstitialAdInterval;
}

void AdManager::ClearInterstitialSlots() {
    onInterstitialAdDisplayed_ = nullptr;
    onInterstitialAdDisplayFailed_ = nullptr;
    onInterstitialAdClicked_ = nullptr;
    onInterstitialAdRevenuePaid_ = nullptr;
    onInterstitialAdHidden_ = nullptr;
}

void AdManager::ShowInterstitial() {
    // With no ad ready, the slots and the request state stay as they were.
    if (!IsInterstitialReady()) return;
    // Removes the last request's callbacks. Callers therefore set theirs after the show call, as
    // the chained form does; set earlier, they would be wiped here.
    ClearInterstitialSlots();
    // Set before the network call, so that an event raised during it already counts as belonging
    // to this request.
    interstitial_ = Request::Showing;
    Network().ShowInterstitial(interstitialAdUnitId_);
}

AdManager& AdManager::ShowInterstitialWithCallback() {
    ShowInterstitial();
    return *this;
}

// Like the other setters, this replaces what the slot held and returns the facade for chaining.
AdManager& AdManager::OnInterstitialAdDisplayed(AdCallback cb) {
    onInterstitialAdDisplayed_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnInterstitialAdDisplayFailed(AdFailedCallback cb) {
    onInterstitialAdDisplayFailed_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnInterstitialAdClicked(AdCallback cb) {
    onInterstitialAdClicked_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnInterstitialAdRevenuePaid(AdCallback cb) {
    onInterstitialAdRevenuePaid_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnInterstitialAdHidden(AdCallback cb) {
    onInterstitialAdHidden_ = std::move(cb);
    return *this;
}

// ---- rewarded ---------------------------------------------------------------------------------------

bool AdManager::IsRewardedAdReady() const {
    return loadingStarted_ && Network().IsRewardedAdReady(rewardedAdUnitId_);
}

void AdManager::ClearRewardedSlots() {
    onRewardedAdDisplayed_ = nullptr;
    onRewardedAdDisplayFailed_ = nullptr;
    onRewardedAdClicked_ = nullptr;
    onRewardedAdRevenuePaid_ = nullptr;
    onRewardedAdReceivedReward_ = nullptr;
    onRewardedAdHidden_ = nullptr;
}

void AdManager::ShowRewarded() {
    if (!IsRewardedAdReady()) return;
    ClearRewardedSlots();
    // An earlier request may still be waiting to fail; this show replaces it.
    StopRoutine(explicitFailure_);
    rewarded_ = Request::Showing;
    Network().ShowRewardedAd(rewardedAdUnitId_);
}

AdManager& AdManager::ShowRewardedWithCallback() {
    if (IsRewardedAdReady()) {
        ShowRewarded();
        return *this;
    }
    // The caller's callbacks are set right after this returns; the failure comes later.
    rewarded_ = Request::FailingExplicitly;
    // A second call during the wait starts it afresh, so the two calls end in one failure
    // callback.
    StopRoutine(explicitFailure_);
    explicitFailure_ = StartRoutine(ExplicitFailure());
    return *this;
}

Routine AdManager::ExplicitFailure() {
    co_await WaitSeconds(kExplicitFailureDelay);
    // A show started during the wait has set Showing, and its outcome now comes from the network.
    if (rewarded_ != Request::FailingExplicitly) co_return;
    // Cleared before the callback, which may make a new request; clearing afterwards would
    // overwrite that request's state.
    rewarded_ = Request::None;
    Call(onRewardedAdDisplayFailed_, "rewarded display-failed", rewardedAdUnitId_, std::nullopt,
         std::nullopt);
}

AdManager& AdManager::OnRewardedAdDisplayed(AdCallback cb) {
    onRewardedAdDisplayed_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnRewardedAdDisplayFailed(AdFailedCallback cb) {
    onRewardedAdDisplayFailed_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnRewardedAdClicked(AdCallback cb) {
    onRewardedAdClicked_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnRewardedAdRevenuePaid(AdCallback cb) {
    onRewardedAdRevenuePaid_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnRewardedAdReceivedReward(AdRewardCallback cb) {
    onRewardedAdReceivedReward_ = std::move(cb);
    return *this;
}
AdManager& AdManager::OnRewardedAdHidden(AdCallback cb) {
    onRewardedAdHidden_ = std::move(cb);
    return *this;
}

// ---- network events ---------------------------------------------------------------------------------

void AdManager::OnAdEvent(const AdEvent& e) {
    switch (e.format) {
        case AdFormat::Banner:
            OnBannerEvent(e);
            break;
        case AdFormat::Interstitial:
            OnInterstitialEvent(e);
            break;
        case AdFormat::Rewarded:
            OnRewardedEvent(e);
            break;
    }
}

void AdManager::OnBannerEvent(const AdEvent& e) {
    // Loads reported for another banner ad unit are ignored.
    if (e.kind == AdEventKind::Loaded && e.adUnitId == bannerAdUnitId_) ShowBanner();
}

void AdManager::OnInterstitialEvent(const AdEvent& e) {
    // The first Hidden or DisplayFailed ends the request. A repeated one finds the state at None,
    // so it still loads the next ad but runs no callback.
    const bool ours = interstitial_ == Request::Showing;
    switch (e.kind) {
        case AdEventKind::Loaded:
            // Ends the row of failures, so the next failure waits 2 s again.
            interstitialRetryAttempt_ = 0;
            break;
        case AdEventKind::LoadFailed:
            // Raised first because ScheduleRetry works out the delay from it.
            ++interstitialRetryAttempt_;
            ScheduleRetry(AdFormat::Interstitial);
            break;
        case AdEventKind::Displayed:
            quickAdShown_ = true;
            Call(onInterstitialAdDisplayed_, "interstitial displayed", e.adUnitId, e.info);
            break;
        case AdEventKind::DisplayFailed:
            // Loads a replacement even when the show was not this facade's, and before the
            // callback runs.
            LoadInterstitial();
            if (!ours) break;
            // As in ExplicitFailure, the state is cleared first so that the callback can start
            // another show.
            interstitial_ = Request::None;
            Call(onInterstitialAdDisplayFailed_, "interstitial display-failed", e.adUnitId, e.error, e.info);
            break;
        case AdEventKind::Clicked:
            Call(onInterstitialAdClicked_, "interstitial clicked", e.adUnitId, e.info);
            break;
        case AdEventKind::RevenuePaid:
            Call(onInterstitialAdRevenuePaid_, "interstitial revenue", e.adUnitId, e.info);
            break;
        case AdEventKind::Hidden:
            // The interval to the next interstitial counts from the closing of this one, and the
            // callback below already sees a play time of 0.
            ResetPlayTime();
            LoadInterstitial();
            if (!ours) break;
            interstitial_ = Request::None;
            Call(onInterstitialAdHidden_, "interstitial hidden", e.adUnitId, e.info);
            break;
        default:
            break;
    }
}

void AdManager::OnRewardedEvent(const AdEvent& e) {
    // Only the show this facade asked for ends a request; reports about any other are not the
    // caller's (a request answered already, or one failing explicitly with nothing shown).
    const bool ours = rewarded_ == Request::Showing;
    switch (e.kind) {
        case AdEventKind::Loaded:
            rewardedRetryAttempt_ = 0;
            break;
        case AdEventKind::LoadFailed:
            ++rewardedRetryAttempt_;
            ScheduleRetry(AdFormat::Rewarded);
            break;
        case AdEventKind::Displayed:
            Call(onRewardedAdDisplayed_, "rewarded displayed", e.adUnitId, e.info);
            break;
        case AdEventKind::DisplayFailed:
            LoadRewardedAd();
            if (!ours) break;
            rewarded_ = Request::None;
            Call(onRewardedAdDisplayFailed_, "rewarded display-failed", e.adUnitId, e.error, e.info);
            break;
        case AdEventKind::Clicked:
            Call(onRewardedAdClicked_, "rewarded clicked", e.adUnitId, e.info);
            break;
        case AdEventKind::RevenuePaid:
            Call(onRewardedAdRevenuePaid_, "rewarded revenue", e.adUnitId, e.info);
            break;
        case AdEventKind::ReceivedReward:
            // A reward does not end the request. Hidden leaves the slots filled, so a reward
            // reported after it still reaches the caller, unless a new show has cleared them.
            Call(onRewardedAdReceivedReward_, "rewarded reward", e.adUnitId, e.reward, e.info);
            break;
        case AdEventKind::Hidden:
            LoadRewardedAd();
            if (ours) {
                rewarded_ = Request::None;
                Call(onRewardedAdHidden_, "rewarded hidden", e.adUnitId, e.info);
            }
            // With this setting on, a closed rewarded ad also puts off the next interstitial.
            if (Settings().resetTimeIntervalOnRewardedAd) ResetPlayTime();
            break;
        default:
            break;
    }
}

// ---- the play-time clock ------------------------------------------------------------------------------

void AdManager::StartGameTimer() {
    // Starting again would move startTime forward and lose the seconds already run.
    if (clock_.running) return;
    clock_.running = true;
    clock_.startTime = Now();
}

void AdManager::StopGameTimer() {
    if (!clock_.running) return;
    clock_.running = false;
    clock_.endTime = Now();
    // Adds this run alone: started at 100 s and stopped at 130 s, it raises the total by 30.
    clock_.playTime += clock_.endTime - clock_.startTime;
    // The next run's live value builds on the one the last Update left.
    clock_.previousTime = clock_.playTimeUpdate;
    clock_.startTime = Now();
}

void AdManager::ResetPlayTime() {
    // The running flag is left alone, so a clock that is running goes on from 0.
    clock_.playTime = clock_.previousTime = clock_.playTimeUpdate = 0;
    clock_.startTime = clock_.endTime = Now();
}

void AdManager::LogPlaySession() {
    ++clock_.playSession;
}

int AdManager::PlayTime() {
    // The fraction is cut off: 89.9 s gives 89, which does not yet reach an interval of 90.
    return static_cast<int>(clock_.playTime);
}

int AdManager::PlayTimeUpdate() {
    return static_cast<int>(clock_.playTimeUpdate);
}

void AdManager::ResetProcessState() {
    // Also leaves the clock stopped, since running goes back to false.
    clock_ = {};
}

}  // namespace kl
