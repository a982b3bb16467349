// The ads facade: interstitial pacing by play time, the rewarded reset, the load back-off, the
// explicit failure of a rewarded request with nothing loaded, ads switched off, and consent first.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AdsFixture.h"

namespace kl {
namespace {

using test::AdsContent;
using test::AdsWorld;

// Shows the loaded interstitial and lets the network report it displayed and closed.
void WatchInterstitial(AdsWorld& w) {
    // A fatal failure returns from this helper alone, so the calling test still runs its remaining
    // checks.
    ASSERT_TRUE(w.ads->IsInterstitialReady());
    w.ads->ShowInterstitial();
    // Raise runs a frame after its report, so the facade handles the display before the closing
    // arrives.
    w.Raise(AdEventKind::Displayed, AdFormat::Interstitial);
    w.Raise(AdEventKind::Hidden, AdFormat::Interstitial);
}

// Two separate rules make the first ad due: play time past ten seconds, or a second finished run.
// The last row plays 8 + 0.5 = 8.5 s, too little for the first rule, so only the count of runs can
// make it due.
TEST(AdsPacing, QuickAdComesAfterTenSecondsOrAtTheSecondLevelsEnd) {
    struct Row {
        const char* what;
        double firstRun;
        double secondRun;  // < 0: no second run
        bool due;
    };
    const Row rows[] = {
        {"a level won 8 s after the launch", 8, -1, false},
        {"a first level of 10.5 s", 10.5, -1, true},
        {"the second level's end, however short", 8, 0.5, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A fresh world per row resets the facade's process-wide state, so runs and play time do
        // not carry over to the next row.
        AdsWorld w;
        w.Verify();
        w.PlayRun(r.firstRun);
        if (r.secondRun >= 0) w.PlayRun(r.secondRun);
        EXPECT_EQ(w.ads->IsTimeToShowInterstitial(), r.due);
    }
}

TEST(AdsPacing, AfterAHiddenInterstitialOnlyTwentyFiveSecondsOfPlayCount) {
    AdsWorld w;
    w.Verify();
    w.Raise(AdEventKind::Loaded, AdFormat::Interstitial);
    w.PlayRun(11);
    ASSERT_TRUE(w.ads->IsTimeToShowInterstitial());
    WatchInterstitial(w);
    EXPECT_TRUE(w.ads->QuickAdShown());
    // The closed ad sets play time back to zero, and the 25 s interval is counted from there.
    EXPECT_EQ(AdManager::PlayTime(), 0);
    EXPECT_FALSE(w.ads->IsTimeToShowInterstitial());  // later levels get no quick ad

    // Twenty seconds would be enough for the quick ad, but that one has been used, so the longer
    // interval applies.
    w.PlayRun(20);
    w.Seconds(40);  // menus, the chest room: the clock is stopped
    EXPECT_FALSE(w.ads->IsTimeToShowInterstitial());
    // The clock is started by hand here because PlayRun stops it before returning, and the live
    // value has to be read while it runs: 20 + 3 = 23.
    AdManager::StartGameTimer();
    w.Seconds(3);
    EXPECT_EQ(AdManager::PlayTimeUpdate(), 23);  // the live value runs on while the clock runs
    AdManager::StopGameTimer();
    w.PlayRun(1);
    EXPECT_EQ(AdManager::PlayTime(), 24);
    EXPECT_FALSE(w.ads->IsTimeToShowInterstitial());
    // 24 + 1.5 = 25.5 s, the first total past the 25 s interval.
    w.PlayRun(1.5);
    EXPECT_TRUE(w.ads->IsTimeToShowInterstitial());
}

TEST(AdsPacing, AClosedRewardedAdRestartsTheIntervalWhenSetTo) {
    for (bool reset : {true, false}) {
        SCOPED_TRACE(reset);
        AdsContent content;
        content.resetTimeIntervalOnRewardedAd = reset;
        AdsWorld w(content);
        w.Verify();
        w.Raise(AdEventKind::Loaded, AdFormat::Rewarded);
        w.PlayRun(20);
        // No callbacks are attached: the restart of the interval does not depend on the caller
        // listening.
        w.ads->ShowRewardedWithCallback();
        w.Raise(AdEventKind::Displayed, AdFormat::Rewarded);
        w.Raise(AdEventKind::ReceivedReward, AdFormat::Rewarded);
        w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
        EXPECT_EQ(AdManager::PlayTime(), reset ? 0 : 20);
        EXPECT_EQ(w.ads->IsTimeToShowInterstitial(), !reset);  // 20 s: the quick ad is still due
    }
}

TEST(AdsLoading, FailedLoadsRetryAfterTwoFourAndEightSecondsAndASuccessResets) {
    AdsWorld w;
    w.Verify();
    // Counts the load requests that reached the network, whatever their outcome.
    const auto loads = [&] { return w.network->CallCount("LoadInterstitial"); };
    ASSERT_EQ(loads(), 1u);
    // Each failure: nothing just before its delay, one load just after.
    for (double delay : {2.0, 4.0, 8.0, 2.0}) {
        SCOPED_TRACE(delay);
        // The first round has made one load and skips this. By the last round there have been
        // four, so a success is reported first, and the delay falls from 8 s back to 2 s.
        if (delay == 2.0 && loads() > 1) w.Raise(AdEventKind::Loaded, AdFormat::Interstitial);
        // Read after the possible success report, so the comparison covers just the retry that
        // follows the failure.
        const size_t before = loads();
        w.Raise(AdEventKind::LoadFailed, AdFormat::Interstitial, AdErrorCode::kNoFill);
        w.Seconds(delay - 0.1);
        EXPECT_EQ(loads(), before);
        w.Seconds(0.2);
        EXPECT_EQ(loads(), before + 1);
    }
    // The success cleared the earlier three failures, which leaves the one from the last round.
    EXPECT_EQ(w.ads->InterstitialRetryAttempt(), 1);
    EXPECT_EQ(w.ads->RewardedRetryAttempt(), 0);  // the formats count apart

    // The delay is two to the power of the failure count, with the exponent held at 6: 3 failures
    // give 8 s, while 7 and 40 both stay at 64 s.
    const std::pair<int, float> delays[] = {{1, 2}, {3, 8}, {6, 64}, {7, 64}, {40, 64}};
    for (auto [failures, seconds] : delays) EXPECT_EQ(AdManager::RetryDelay(failures), seconds) << failures;
}

TEST(AdsRewarded, NothingLoadedFailsExplicitlyATenthOfASecondLater) {
    AdsWorld w;
    w.Verify();
    int failed = 0, hidden = 0;
    // Both optionals start filled, so finding them empty later proves that the callback passed
    // empty values rather than never writing them.
    std::optional<AdErrorInfo> error{AdErrorInfo{}};
    std::optional<AdInfo> info{AdInfo{}};
    std::string unit;
    w.ads->ShowRewardedWithCallback()
        .OnRewardedAdHidden([&](const std::string&, const std::optional<AdInfo>&) { ++hidden; })
        .OnRewardedAdDisplayFailed(
            [&](const std::string& id, const std::optional<AdErrorInfo>& e, const std::optional<AdInfo>& i) {
                ++failed;
                unit = id;
                error = e;
                info = i;
            });
    // Five frames fall short of 0.1 s and seven, about 0.117 s, pass it, so the failure must come
    // between the two checks. A caller thus has time to attach its callbacks before the answer.
    w.engine->RunFrames(5);  // 0.083 s
    EXPECT_EQ(failed, 0);
    w.engine->RunFrames(2);
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(hidden, 0);
    EXPECT_EQ(unit, test::kRewardedId);
    EXPECT_FALSE(error.has_value());
    EXPECT_FALSE(info.has_value());
    // The request is answered by the facade alone; the network is never asked to show an ad it
    // does not have.
    EXPECT_EQ(w.network->CallCount("ShowRewardedAd"), 0u);
    // Another second shows that the failure is not delivered twice.
    w.Seconds(1);
    EXPECT_EQ(failed, 1);
}

TEST(AdsOff, NothingLoadsAndRequestsFailWhenAdsAreOff) {
    struct Row {
        const char* what;
        bool enableAds;
        const char* phase;
    };
    // Either setting is enough to switch ads off: the first row has a launch phase that would
    // allow them, the second has enableAds on.
    for (const Row& r :
         {Row{"enableAds false", false, "FullLaunch"}, Row{"Marketability", true, "Marketability"}}) {
        SCOPED_TRACE(r.what);
        AdsContent content;
        content.enableAds = r.enableAds;
        content.releasePhase = r.phase;
        AdsWorld w(content);
        w.Verify();
        w.Seconds(5);
        // "Load" counts interstitial and rewarded requests together, since it matches the start of
        // both call names.
        EXPECT_EQ(w.network->CallCount("Load"), 0u);
        EXPECT_EQ(w.network->CallCount("CreateBanner"), 0u);
        // Whatever the network holds, the facade neither reports it ready nor shows it.
        w.network->interstitialReady = w.network->rewardedReady = true;
        EXPECT_FALSE(w.ads->IsInterstitialReady());
        EXPECT_FALSE(w.ads->IsRewardedAdReady());
        w.ads->ShowInterstitial();
        w.ads->ShowBanner();
        int failed = 0;
        w.ads->ShowRewardedWithCallback().OnRewardedAdDisplayFailed(
            [&](const std::string&, const std::optional<AdErrorInfo>&, const std::optional<AdInfo>&) {
                ++failed;
            });
        // 0.2 s covers the 0.1 s delay of the explicit failure, so offers still get their answer
        // with ads off.
        w.Seconds(0.2);
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(w.network->CallCount("Show"), 0u);
        // The clock still answers.
        w.PlayRun(11);
        // This answer is about pacing alone. It can be true while no ad can be shown, so readiness
        // has to be asked separately.
        EXPECT_TRUE(w.ads->IsTimeToShowInterstitial());
    }
}

TEST(AdsConsent, NoAdLoadsBeforeTheConsentIsSettled) {
    AdsContent content;
    content.gdprConsentEnabled = true;
    AdsWorld w(content);
    // The whole call list is compared, so any request made before the network reports itself
    // initialised would fail here.
    EXPECT_EQ(w.network->calls, std::vector<std::string>{"Initialize"});
    LogCapture log;  // the scratch content has no consent window: its absence is logged
    w.Verify(ConsentDialogState::Applies);
    w.Seconds(10);
    EXPECT_EQ(w.network->CallCount("Load"), 0u);
    EXPECT_EQ(w.network->CallCount("CreateBanner"), 0u);
    EXPECT_FALSE(w.ads->LoadingStarted());

    // The player accepts with personalised ads off: loading starts, and the network is told.
    ConsentManager::SetConsentStatus(true, true, false);
    // This call is what starts loading, and it does so at once: the counts below are checked
    // without running a frame.
    ConsentManager::OnConsentVerificationCompleted();
    EXPECT_EQ(w.network->CallCount("CreateBanner " + std::string(test::kBannerId)), 1u);
    EXPECT_EQ(w.network->CallCount("LoadInterstitial " + std::string(test::kInterstitialId)), 1u);
    EXPECT_EQ(w.network->CallCount("LoadRewardedAd " + std::string(test::kRewardedId)), 1u);
    // Refusing personalised ads does not stop loading; the network just receives a negative
    // consent flag.
    EXPECT_FALSE(w.network->hasUserConsent);
    // A second verification (the settings reopened) does not load everything again.
    ConsentManager::OnConsentVerificationCompleted();
    // Two is one interstitial and one rewarded load, the same as after the first verification.
    EXPECT_EQ(w.network->CallCount("Load"), 2u);
}

TEST(AdsBanner, TheLoadedBannerShowsWithTheSettingsOptions) {
    AdsWorld w;
    w.Verify();
    EXPECT_EQ(w.network->banner.position, BannerPosition::BottomCenter);
    ASSERT_EQ(w.network->banner.extraParameters.size(), 1u);
    EXPECT_EQ(w.network->banner.extraParameters[0],
              (std::pair<std::string, std::string>{"adaptive_banner", "true"}));
    // Creating the banner does not show it; the facade waits for the network's Loaded report and
    // then shows it without being asked.
    EXPECT_EQ(w.network->CallCount("ShowBanner"), 0u);
    w.Raise(AdEventKind::Loaded, AdFormat::Banner);
    EXPECT_EQ(w.network->CallCount("ShowBanner " + std::string(test::kBannerId)), 1u);
    w.ads->HideBanner();
    EXPECT_EQ(w.network->CallCount("HideBanner"), 1u);
}

}  // namespace
}  // namespace kl
