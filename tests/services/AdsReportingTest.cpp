// Ad events reach the analytics outbox: the game-analytics ad events in order with their error
// kinds, only with analytics consent; paid impressions as "ad_impression" with seven parameters.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "AdsFixture.h"
#include "platform/sdk/AnalyticsOutbox.h"
#include "platform/sdk/AnalyticsPipeline.h"
#include "services/ads/AdImpressionReporting.h"
#include "services/ads/AdRevenueTracker.h"
#include "services/analytics/AnalyticsServices.h"

namespace kl {
namespace {

using test::AdsContent;
using test::AdsWorld;

// The stored reports of the analytics services (attribution's start aside), each with its service,
// its name as "event", its parameters, and those parameters also at the top.
std::vector<nlohmann::ordered_json> Outbox(const AdsWorld&) {
    // The reports are read from the current pipeline, not from the world passed in, so the helper
    // shows whatever that pipeline holds at the moment of the call.
    std::vector<nlohmann::ordered_json> out;
    for (const auto& stored : AnalyticsPipeline::Current().Outbox().All()) {
        if (stored.event["service"] == Attribution::kService) continue;
        // The ordered JSON type keeps keys in insertion order.
        // PaidImpressionsCarrySevenParametersInOrder compares the key order inside "params", which
        // a sorting type would lose.
        nlohmann::ordered_json r{{"service", stored.event["service"]},
                                 {"event", stored.event["name"]},
                                 {"params", stored.event["params"]}};
        // The loop walks the stored event while writing to the copy, so the added keys don't
        // disturb the iteration. A parameter called "service", "event" or "params" would replace
        // the field set just above.
        for (const auto& [key, value] : stored.event["params"].items()) r[key] = value;
        out.push_back(std::move(r));
    }
    return out;
}

// Turns each ad event into one line such as "Loaded Banner", or "FailedShow Interstitial Offline"
// when an error is present, so a test can compare a whole sequence at once. Paid impressions have
// another event name and are left out.
std::vector<std::string> AdActions(const AdsWorld& w) {
    std::vector<std::string> out;
    for (const auto& r : Outbox(w))
        if (r["event"] == "ad")
            out.push_back(r["action"].get<std::string>() + " " + r["adType"].get<std::string>() +
                          (r.contains("error") ? " " + r["error"].get<std::string>() : ""));
    return out;
}

TEST(AdsReporting, ErrorCodesNameTheirKinds) {
    // Undefined and Unknown are different answers: -1 has a kind of its own, while 500 and 0 match
    // none of the named codes and fall back to Unknown.
    const std::pair<int, AdErrorKind> rows[] = {
        {-1, AdErrorKind::Undefined},           {204, AdErrorKind::NoFill},  {-1009, AdErrorKind::Offline},
        {-5001, AdErrorKind::UnableToPrecache}, {500, AdErrorKind::Unknown}, {0, AdErrorKind::Unknown}};
    for (auto [code, kind] : rows) EXPECT_EQ(AdErrorKindOf(code), kind) << code;
}

// Walks one rewarded ad through its life and then fails an interstitial twice. Some lines of the
// expected list come from the facade's own reactions: verification requests all three formats, a
// loaded banner is shown at once, and hiding the rewarded ad requests the next one.
TEST(AdsReporting, EveryAdEventIsReportedInOrder) {
    AdsWorld w;
    w.Verify();
    w.Raise(AdEventKind::Loaded, AdFormat::Banner);
    w.Raise(AdEventKind::Loaded, AdFormat::Rewarded);
    w.ads->ShowRewardedWithCallback();
    w.Raise(AdEventKind::Displayed, AdFormat::Rewarded);
    w.Raise(AdEventKind::Clicked, AdFormat::Rewarded);
    w.Raise(AdEventKind::ReceivedReward, AdFormat::Rewarded);
    w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
    w.Raise(AdEventKind::LoadFailed, AdFormat::Interstitial, AdErrorCode::kNoNetwork);  // retried 2 s later
    w.Raise(AdEventKind::DisplayFailed, AdFormat::Interstitial, AdErrorCode::kNoFill);
    // Both failures are reported as "FailedShow", whether loading or displaying went wrong, and
    // the error kind tells them apart. No request follows the Offline line because that retry
    // waits, while the failed display asks for a new interstitial at once.
    EXPECT_EQ(AdActions(w),
              (std::vector<std::string>{
                  "Request Banner", "Request Interstitial", "Request RewardedVideo", "Loaded Banner",
                  "Show Banner", "Loaded RewardedVideo", "Show RewardedVideo", "Clicked RewardedVideo",
                  "RewardReceived RewardedVideo", "Request RewardedVideo", "FailedShow Interstitial Offline",
                  "FailedShow Interstitial NoFill", "Request Interstitial"}));
    // The oldest report is the banner request made during verification, which is why its placement
    // is "Banner".
    const auto first = Outbox(w).front();
    EXPECT_EQ(first["service"], "game-analytics");
    EXPECT_EQ(first["adNetwork"], "Scripted Network");
    EXPECT_EQ(first["placement"], "Banner");
}

TEST(AdsReporting, NothingIsReportedWithoutAnalyticsConsent) {
    AdsContent content;
    content.gdprConsentEnabled = true;
    AdsWorld w(content);
    // The status has to be stored before Verify runs: an already verified player gets no window
    // even where consent applies, and the refusal of analytics is in force from the first request.
    ConsentManager::SetConsentStatus(true, false, true);
    w.Verify(ConsentDialogState::Applies);  // verified already: no window
    // Proves that the ads themselves are running, so the empty outbox below comes from the missing
    // consent and not from an idle facade.
    ASSERT_TRUE(w.ads->LoadingStarted());
    w.Raise(AdEventKind::Loaded, AdFormat::Interstitial);
    EXPECT_TRUE(Outbox(w).empty());
}

// Takes one of two paths. A debug build checks the log and returns early, while other builds look
// for the event in the outbox.
TEST(AdsReporting, PaidImpressionsCarrySevenParametersInOrder) {
    AdsWorld w;
    w.Verify();
    AppAnalytics::SetAnalyticsCollectionEnabled(true);  // as the app-analytics controller does at start
    AdRevenueTracker* tracker = AdRevenueTracker::Initialize();
    // The repeated call also guards the count below: a tracker listening twice would store two
    // impressions for one paid event.
    EXPECT_EQ(AdRevenueTracker::Initialize(), tracker);  // once
    LogCapture log;
    w.Raise(AdEventKind::RevenuePaid, AdFormat::Interstitial);
    if (Application::IsDebugBuild()) {
        // A debug build logs the impression instead, without the ad unit id.
        EXPECT_TRUE(log.Contains("format Interstitial"));
        EXPECT_FALSE(log.Contains(test::kInterstitialId));
        return;
    }
    std::vector<nlohmann::ordered_json> impressions;
    for (const auto& r : Outbox(w))
        if (r["event"] == "ad_impression") impressions.push_back(r);
    // Has to stop the test on failure, because the next line reads the first element.
    ASSERT_EQ(impressions.size(), 1u);
    const auto& params = impressions[0]["params"];
    std::vector<std::string> keys;
    for (auto it = params.begin(); it != params.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"ad_platform", "ad_source", "ad_unit_name", "ad_format",
                                              "value", "currency", "ad_creative_id"}));
    EXPECT_EQ(params["ad_unit_name"], test::kInterstitialId);
    EXPECT_EQ(params["currency"], "USD");
    EXPECT_DOUBLE_EQ(params["value"].get<double>(), 0.01);
}

TEST(AdsSingleton, TheFacadeLivesUnderControllersAndStaysAlone) {
    AdsWorld w;
    GameObject* go = w.ads->GetGameObject();
    EXPECT_EQ(go->name, "AdManager");
    ASSERT_NE(go->Parent(), nullptr);
    EXPECT_EQ(go->Parent()->name, "Controllers");
    EXPECT_TRUE(go->GetScene()->IsPersistent());
    EXPECT_EQ(AdManager::Instance(), w.ads);

    GameObject* second = GameObject::Create("Another");
    second->AddComponent<AdManager>();
    // The count waits for a frame, so the extra component may remove itself either as soon as it
    // is added or during that frame.
    w.engine->Frame();
    EXPECT_EQ(FindObjectsOfType<AdManager>().size(), 1u);
    EXPECT_EQ(AdManager::Instance(), w.ads);
    EXPECT_EQ(FindObjectsOfType<AdImpressionReporting>().size(), 1u);
}

}  // namespace
}  // namespace kl
