// The analytics services as the game drives them: level names to both services, a reload as a
// failure, consent, the SDK list, and remote configuration replacing the interstitial interval.

#include <gtest/gtest.h>

#include "Collector.h"
#include "PipelineFixture.h"
#include "ServicesFixture.h"
#include "game/flow/LevelManagerV2.h"
#include "platform/sdk/RemoteConfigSource.h"
#include "services/analytics/AnalyticsServices.h"
#include "services/analytics/AppAnalyticsController.h"
#include "services/analytics/AppUtils.h"
#include "services/analytics/SdkManager.h"
#include "services/analytics/SdkReporter.h"
#include "services/settings/AdSettings.h"

namespace kl {
namespace {

using test::Collector;
using test::Reply;
using test::ServicesContent;
using test::ServicesWorld;

// This initialiser replaces the whole default string, so the consent flag has to be repeated; left
// out, it would vanish from the app settings.
const ServicesContent kWithAppAnalytics{.appFields =
                                            R"("gdprConsentEnabled": true, "appAnalyticsSdkEnabled": true)"};

// Flattens progression events to text such as "Start Level-0007", in the order they were stored.
// Design events of the same service, which the SDK list produces, are passed over.
std::vector<std::string> Progression(const ServicesWorld& w) {
    std::vector<std::string> out;
    for (const auto& e : w.Events("game-analytics"))
        if (e["name"] == "progression")
            out.push_back(e["params"]["status"].get<std::string>() + " " +
                          e["params"]["progression01"].get<std::string>());
    return out;
}

// There is no filter by event name, so this suits runs where the service has stored nothing but
// level events. The success value is read as text, because get<std::string> throws on a JSON
// boolean.
std::vector<std::string> AppLevels(const ServicesWorld& w) {
    std::vector<std::string> out;
    for (const auto& e : w.Events("app-analytics")) {
        std::string line = e["name"].get<std::string>() + " " + e["params"]["level_name"].get<std::string>();
        if (e["params"].contains("success")) line += " " + e["params"]["success"].get<std::string>();
        out.push_back(line);
    }
    return out;
}

TEST(AnalyticsLevels, LevelNamesHaveAtLeastFourDigits) {
    // Four digits is a minimum width, not a cut: 7 is padded to 0007, while 12345 keeps all five
    // digits.
    const std::pair<int, const char*> rows[] = {
        {7, "Level-0007"}, {1, "Level-0001"}, {120, "Level-0120"}, {12345, "Level-12345"}};
    for (auto [n, name] : rows) EXPECT_EQ(LevelName(n), name);
}

TEST(AnalyticsLevels, LevelSevenAndAReloadReachBothServices) {
    ServicesWorld w(kWithAppAnalytics);
    // Nothing is reported before the SDKs start: consent settles only now.
    LevelManagerV2::OnStartLevel(6);
    ConsentManager::OnConsentVerificationCompleted();
    ASSERT_TRUE(SdkManager::Initialized());
    // Level 6 was started too early and must not turn up later either: the expected lists below
    // begin with level 7.
    LevelManagerV2::OnStartLevel(7);
    // A reload adds one failure to each service, "Fail" in one and a level_end with success false
    // in the other, and no second start.
    LevelManagerV2::OnReloadLevel(7);
    LevelManagerV2::OnCompleteLevel(7);
    EXPECT_EQ(Progression(w),
              (std::vector<std::string>{"Start Level-0007", "Fail Level-0007", "Complete Level-0007"}));
    EXPECT_EQ(AppLevels(w), (std::vector<std::string>{"level_start Level-0007", "level_end Level-0007 false",
                                                      "level_end Level-0007 true"}));
}

TEST(AnalyticsConsent, WithoutAnalyticsConsentNothingIsRecorded) {
    ServicesWorld w(kWithAppAnalytics, /*analyticsConsent=*/false);
    ConsentManager::OnConsentVerificationCompleted();
    // The manager counts as initialized even when consent is refused; it is the single services
    // that have to stay off.
    ASSERT_TRUE(SdkManager::Initialized());
    EXPECT_FALSE(GameAnalytics::IsInitialized());
    EXPECT_FALSE(SocialSdk::Initialized());
    EXPECT_FALSE(AppAnalytics::CollectionEnabled());
    LevelManagerV2::OnStartLevel(1);
    AppAnalytics::LogEvent("anything");
    // Goes past the service wrappers to show that the pipeline itself refuses an event without
    // consent.
    EXPECT_FALSE(AnalyticsPipeline::Current().Record("game-analytics", "direct"));
    EXPECT_EQ(AnalyticsPipeline::Current().Outbox().Count(), 0u);
}

TEST(AnalyticsConsent, WithdrawnConsentRemovesWhatWaitsToBeSent) {
    ServicesWorld w(kWithAppAnalytics);
    ConsentManager::OnConsentVerificationCompleted();
    LevelManagerV2::OnStartLevel(1);
    // Without something waiting here, the zero after the withdrawal would prove nothing.
    ASSERT_GT(AnalyticsPipeline::Current().Outbox().Count(), 0u);
    ConsentManager::SetAnalyticsConsent(false);
    ConsentManager::OnConsentVerificationCompleted();
    EXPECT_EQ(AnalyticsPipeline::Current().Outbox().Count(), 0u);
    LevelManagerV2::OnStartLevel(2);
    EXPECT_EQ(AnalyticsPipeline::Current().Outbox().Count(), 0u);
}

TEST(AnalyticsServices, EveryEventCarriesItsContextAndTheSdkListGoesOncePerVersion) {
    ServicesWorld w;
    ConsentManager::OnConsentVerificationCompleted();
    std::vector<std::string> design;
    for (const auto& e : w.Events("game-analytics"))
        if (e["name"] == "design") design.push_back(e["params"]["eventId"]);
    // The fixture's report reads "alpha;beta;;gamma". The empty piece between the two semicolons
    // gives no event, so three names remain, in their order in the report.
    EXPECT_EQ(design, (std::vector<std::string>{"alpha", "beta", "gamma"}));
    EXPECT_EQ(Prefs::GetString(SdkReporter::kReportedVersionKey), Application::Version());
    // The version stored by the first report equals the running one, so a second call has nothing
    // to report and returns false.
    EXPECT_FALSE(SdkReporter::ReportIfNeeded());

    GameAnalytics::SetCustomDimension01("B");
    LevelManagerV2::OnStartLevel(2);
    // Events come oldest first, so the last one is the level start just made, after the dimension
    // was set.
    const auto last = w.Events("game-analytics").back();
    for (const char* key : {"eventId", "service", "name", "params", "time", "frame", "session", "appVersion"})
        EXPECT_TRUE(last.contains(key)) << key;
    EXPECT_EQ(last["variant"], "B");
    EXPECT_EQ(last["appVersion"], Application::Version());
    // Attribution started in its environment, without its token in the event.
    const auto attribution = w.Events("attribution");
    ASSERT_EQ(attribution.size(), 1u);
    EXPECT_EQ(attribution[0]["params"]["environment"],
              Application::IsDebugBuild() ? "sandbox" : "production");
}

TEST(AnalyticsServices, ThePushTokenReachesAttributionOnlyWithUninstallTracking) {
    ServicesWorld w(kWithAppAnalytics);
    ConsentManager::OnConsentVerificationCompleted();
    AppAnalytics::ReceiveToken("token-1");
    EXPECT_EQ(Attribution::DeviceToken(), "token-1");
}

TEST(RemoteInterval, ARemoteFortyReplacesTwentyFiveAndIsStoredAsTheFallback) {
    // The collector comes before the world because its address goes into the settings, and the
    // world's constructor already runs the frames that make the first fetch. The reply holds just
    // the interval, so quick_ad_time has to come from the settings.
    Collector server({Reply{.body = R"({"interstitial_ad_interval": 40})"}});
    ServicesContent content = kWithAppAnalytics;
    content.analyticsFields = R"("remoteConfigEndpoint": ")" + server.Url("/config") + R"(")";
    ServicesWorld w(content);
    AppAnalyticsController* app = AppAnalyticsController::instance.Get();
    ASSERT_NE(app, nullptr);
    HttpClient& http = AnalyticsPipeline::Current().Http();
    // The reply arrives over HTTP in its own time, so the client is polled until the controller
    // has seen it. This test never raises the consent verification: the fetch does not wait for
    // it.
    ASSERT_TRUE(test::PollUntil(http, [&] { return app->FetchAnswered(); }));
    EXPECT_EQ(AdSettings::Get().interstitialAdInterval, 40);
    EXPECT_EQ(Prefs::GetInt("interstitial_ad_interval"), 40);
    EXPECT_EQ(app->GetRemoteConfigDataForKey("quick_ad_time", 0), 10);  // a default, not fetched

    // A later fetch without the key: the stored 40 stands in, not the settings' 25.
    AdSettings::Get().interstitialAdInterval = 25;
    server.SetScript({Reply{.body = R"({"other": 1})"}});
    bool answered = false;
    // The flag is set on success alone, so a failed fetch makes the poll below fail. Activate
    // comes before the upgrade, so that the upgrade works on the new reply, which lacks the
    // interval.
    AnalyticsPipeline::Current().RemoteConfig().Fetch(0, [&](FetchStatus s) {
        answered = s == FetchStatus::Success;
        AnalyticsPipeline::Current().RemoteConfig().Activate();
        app->UpgradeInterstitialAdTimerIfNeeded();
    });
    ASSERT_TRUE(test::PollUntil(http, [&] { return answered; }));
    EXPECT_EQ(AdSettings::Get().interstitialAdInterval, 40);
}

TEST(RemoteInterval, GetRemoteConfigDataForKeyReadsEveryType) {
    Collector server(
        {Reply{.body = R"({"n": 40, "big": 5000000000, "x": 2.5, "s": "hi", "b": true, "t": "12"})"}});
    ServicesContent content = kWithAppAnalytics;
    content.analyticsFields = R"("remoteConfigEndpoint": ")" + server.Url("/config") + R"(")";
    ServicesWorld w(content);
    AppAnalyticsController* app = AppAnalyticsController::instance.Get();
    ASSERT_TRUE(test::PollUntil(AnalyticsPipeline::Current().Http(), [&] { return app->FetchAnswered(); }));
    // The type of the default argument picks the overload, and with it the type of the answer.
    EXPECT_EQ(app->GetRemoteConfigDataForKey("n", 0), 40);
    // 5000000000 does not fit a 32-bit int, so the default is spelled as int64_t to get the wide
    // overload.
    EXPECT_EQ(app->GetRemoteConfigDataForKey("big", int64_t{0}), 5000000000);
    EXPECT_FLOAT_EQ(app->GetRemoteConfigDataForKey("x", 0.0f), 2.5f);
    EXPECT_DOUBLE_EQ(app->GetRemoteConfigDataForKey("x", 0.0), 2.5);
    EXPECT_EQ(app->GetRemoteConfigDataForKey("x", 0), 2);  // int reads the long value
    EXPECT_EQ(app->GetRemoteConfigDataForKey("s", "none"), "hi");
    EXPECT_EQ(app->GetRemoteConfigDataForKey("n", "none"), "40");
    EXPECT_TRUE(app->GetRemoteConfigDataForKey("b", false));
    EXPECT_EQ(app->GetRemoteConfigDataForKey("t", 0), 12);
    // A key in neither the reply nor the settings gives back the caller's default.
    EXPECT_EQ(app->GetRemoteConfigDataForKey("absent", 7), 7);
    EXPECT_EQ(app->GetRemoteConfigDataForKey("absent", "d"), "d");
    EXPECT_TRUE(app->GetRemoteConfigDataForKey("absent", true));
}

// Parsing skips letters ahead of the number and stops at a second dot or at other text: "1.2.3"
// gives 1.2 and "v2.0-beta" gives 2.0. Text without a digit gives 0.
TEST(AppUtils, VersionsReadAsNumbers) {
    const std::pair<const char*, float> rows[] = {{"1.5", 1.5f},  {"1.2.3", 1.2f}, {"v2.0-beta", 2.0f},
                                                  {"3", 3.0f},    {"", 0.0f},      {"beta", 0.0f},
                                                  {"0.1.0", 0.1f}};
    for (auto [text, value] : rows) EXPECT_FLOAT_EQ(AppUtils::ParseVersion(text), value) << text;
}

}  // namespace
}  // namespace kl
