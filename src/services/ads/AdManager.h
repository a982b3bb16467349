#pragma once
// The game's one entry for ads: banner, interstitials paced by play time, rewarded ads. It drives
// the engine's ad network, keeps one ad of each format loaded (with a retry back-off), and hands
// the network's events to callers through replaceable callback slots.
//
//   AdManager::Instance()->ShowRewardedWithCallback()
//       .OnRewardedAdHidden([](auto&, auto&) { GrantReward(); })
//       .OnRewardedAdDisplayFailed([](auto&, auto&, auto&) { ShowSorry(); });
//
// A request ends in exactly one of its hidden or display-failed callbacks (unless a later request
// replaced them first): a network that reports more than that for one show is not passed on.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/Events.h"
#include "platform/routine/Routine.h"
#include "platform/sdk/AdNetwork.h"
#include "services/ads/Singleton.h"
#include "services/consent/ConsentLinks.h"

namespace kl {

class AdSettings;

class AdManager final : public Singleton<AdManager>, public IConsentBanner {
public:
    using AdCallback = std::function<void(const std::string& adUnitId, const std::optional<AdInfo>& info)>;
    using AdFailedCallback =
        std::function<void(const std::string& adUnitId, const std::optional<AdErrorInfo>& error,
                           const std::optional<AdInfo>& info)>;
    using AdRewardCallback = std::function<void(const std::string& adUnitId, const AdReward& reward,
                                                const std::optional<AdInfo>& info)>;

    // ---- banner (also the consent window's banner switch) ----
    void ShowBanner() override;
    void HideBanner() override;

    // ---- interstitials ----
    bool IsInterstitialReady() const;
    bool IsTimeToShowInterstitial() const;
    void ShowInterstitial();
    AdManager& ShowInterstitialWithCallback();
    AdManager& OnInterstitialAdDisplayed(AdCallback cb);
    AdManager& OnInterstitialAdDisplayFailed(AdFailedCallback cb);
    AdManager& OnInterstitialAdClicked(AdCallback cb);
    AdManager& OnInterstitialAdRevenuePaid(AdCallback cb);
    AdManager& OnInterstitialAdHidden(AdCallback cb);

    // ---- rewarded ----
    bool IsRewardedAdReady() const;
    void ShowRewarded();
    /// Not ready: the display-failed slot is called 0.1 s of game time later, with no error.
    AdManager& ShowRewardedWithCallback();
    AdManager& OnRewardedAdDisplayed(AdCallback cb);
    AdManager& OnRewardedAdDisplayFailed(AdFailedCallback cb);
    AdManager& OnRewardedAdClicked(AdCallback cb);
    AdManager& OnRewardedAdRevenuePaid(AdCallback cb);
    AdManager& OnRewardedAdReceivedReward(AdRewardCallback cb);
    AdManager& OnRewardedAdHidden(AdCallback cb);

    // ---- the play-time clock (real time; process-wide) ----
    static void StartGameTimer();
    static void StopGameTimer();
    static void ResetPlayTime();
    static void LogPlaySession();
    /// Whole seconds of play accumulated since the last reset (updated when the clock stops).
    static int PlayTime();
    /// Whole seconds of the clock's live value while it runs.
    static int PlayTimeUpdate();
    /// A fresh process's clock and session count (each test's engine starts a new "process").
    static void ResetProcessState();

    // ---- state, for the reporting and tests ----
    int InterstitialRetryAttempt() const { return interstitialRetryAttempt_; }
    int RewardedRetryAttempt() const { return rewardedRetryAttempt_; }
    bool QuickAdShown() const { return quickAdShown_; }
    /// Loading has started (consent settled, ads enabled).
    bool LoadingStarted() const { return loadingStarted_; }
    /// The consent flow has reported verification in this run.
    bool ConsentSettled() const { return consentSettled_; }
    /// The delay before the next load after `failures` failures in a row: 2^min(6, failures) s.
    static float RetryDelay(int failures);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void DeclareImplementations(Implementations& out) override { out.Add<AdManager, IConsentBanner>(this); }

private:
    enum class Request : uint8_t { None, Showing, FailingExplicitly };

    static AdSettings& Settings();
    AdNetwork& Network() const;
    void SdkStartUp();
    void SubscribeAdEvents();
    void StartLoadingSdks();
    void LoadAds();
    void InitializeBannerAds();
    void LoadInterstitial();
    void LoadRewardedAd();
    void PassConsent();
    void ScheduleRetry(AdFormat format);
    Routine RetryLoad(AdFormat format, float seconds);
    Routine ExplicitFailure();

    void OnAdEvent(const AdEvent& e);
    void OnBannerEvent(const AdEvent& e);
    void OnInterstitialEvent(const AdEvent& e);
    void OnRewardedEvent(const AdEvent& e);
    void ClearInterstitialSlots();
    void ClearRewardedSlots();

    std::string bannerAdUnitId_, interstitialAdUnitId_, rewardedAdUnitId_;
    int interstitialRetryAttempt_ = 0;
    int rewardedRetryAttempt_ = 0;
    bool quickAdShown_ = false;
    bool loadingStarted_ = false;
    bool consentSettled_ = false;
    bool duplicate_ = false;
    Request interstitial_ = Request::None;
    Request rewarded_ = Request::None;
    RoutineHandle interstitialRetry_, rewardedRetry_, explicitFailure_;
    ListenerId eventsListener_ = 0, initializedListener_ = 0, consentListener_ = 0;

    AdCallback onInterstitialAdDisplayed_, onInterstitialAdClicked_, onInterstitialAdRevenuePaid_,
        onInterstitialAdHidden_;
    AdFailedCallback onInterstitialAdDisplayFailed_;
    AdCallback onRewardedAdDisplayed_, onRewardedAdClicked_, onRewardedAdRevenuePaid_, onRewardedAdHidden_;
    AdFailedCallback onRewardedAdDisplayFailed_;
    AdRewardCallback onRewardedAdReceivedReward_;
};

}  // namespace kl
