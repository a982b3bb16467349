// The desktop's test ad network: load outcomes by setting, each format on screen with its marks,
// the close buttons pressed through the UI event system, the reward only at the countdown's end.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/Engine.h"
#include "platform/input/InputState.h"
#include "platform/sdk/DesktopAdNetwork.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Graphic.h"

namespace kl {
namespace {

// Drives a test ad network through a headless engine and checks the reports it sends and the views
// it puts up. A test builds a world with its settings, asks the network for loads or shows,
// advances frames, then compares the collected event kinds in order. Requests go straight to the
// network, while reports come back through the ad service's listener into one list. That listener
// keeps a pointer to the world, so a world must stay where it was built. Loads are answered in
// later frames, so a show needs enough time after its load.
struct NetworkWorld {
    explicit NetworkWorld(DesktopAdNetworkConfig config = {}) {
        Application::SetHeadless(true);
        Screen::SetSize(540, 960);
        network = std::make_shared<DesktopAdNetwork>(config);
        engine.GetSystem<AdNetworkService>().SetNetwork(network);
        engine.GetSystem<AdNetworkService>().events.Add([this](const AdEvent& e) { events.push_back(e); });
    }
    // Adding 0.5 before the cast rounds to the nearest frame, so 1.1 s is 66 frames even if the
    // product falls just under 66.
    void Seconds(double s) { engine.RunFrames(static_cast<int64_t>(s * 60 + 0.5)); }
    std::vector<std::string> Kinds() const {
        std::vector<std::string> out;
        for (const AdEvent& e : events) out.emplace_back(AdEventKindName(e.kind));
        return out;
    }
    // A press and release on the middle of an element, through the event system.
    void Press(GameObject* go) {
        // A failed assertion here leaves only this helper; the calling test goes on and fails
        // again at its own checks.
        Quad2 corners;
        ASSERT_TRUE(ScreenCornersOf(*go->GetComponent<RectTransform>(), corners));
        // Corners 0 and 2 are diagonal opposites, so their average is the middle of the element.
        const Vector2 at = (corners[0] + corners[2]) * 0.5f;
        engine.InputData().PointerPressed(at);
        // The frame between press and release lets the event system see the two as separate
        // states; both in one frame could be missed as a click.
        engine.Frame();
        engine.InputData().PointerReleased(at);
        engine.Frame();
    }
    static bool HasText(GameObject* root, const std::string& text) {
        // The whole string has to match, so "Personalised ad" is not found inside a longer label.
        for (Text* t : root->GetComponentsInChildren<Text>())
            if (t->text == text) return true;
        return false;
    }

    Engine engine;
    std::shared_ptr<DesktopAdNetwork> network;
    std::vector<AdEvent> events;
};

TEST(AdsDesktopNetwork, LoadsAnswerAsTheFillSettingSays) {
    struct Row {
        AdFill fill;
        std::vector<std::string> kinds;
        // Zero means that no error is expected, either because the load succeeds or because
        // nothing is reported.
        int code;
    };
    const Row rows[] = {{AdFill::Fill, {"Loaded"}, 0},
                        {AdFill::NoFill, {"LoadFailed"}, AdErrorCode::kNoFill},
                        {AdFill::Offline, {"LoadFailed"}, AdErrorCode::kNoNetwork},
                        {AdFill::Off, {}, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.fill));
        NetworkWorld w({.fill = r.fill});
        w.network->LoadInterstitial("unit");
        w.Seconds(0.9);
        EXPECT_TRUE(w.events.empty());  // a load takes a moment
        w.Seconds(5);
        EXPECT_EQ(w.Kinds(), r.kinds);
        // The Off row has an empty event list, so at(0) would throw without this guard.
        if (r.code) {
            EXPECT_EQ(w.events.at(0).error->code, r.code);
        }
        EXPECT_EQ(w.network->IsInterstitialReady("unit"), r.fill == AdFill::Fill);
    }
}

TEST(AdsDesktopNetwork, RandomFailuresFollowTheSeed) {
    const auto outcomes = [](uint32_t seed) {
        NetworkWorld w({.fill = AdFill::Random, .seed = seed, .loadSeconds = 0.05f});
        std::string out;
        for (int i = 0; i < 40; ++i) {
            // A load takes 0.05 s, or 3 frames, and the wait is 6 frames, so an answer arrives
            // before the next request. The two unit names take turns, and the answers of both go
            // into one string of L and F.
            w.network->LoadRewardedAd("unit-" + std::to_string(i % 2));
            w.Seconds(0.1);
        }
        for (const AdEvent& e : w.events) out += e.kind == AdEventKind::Loaded ? 'L' : 'F';
        return out;
    };
    const std::string a = outcomes(3);
    EXPECT_EQ(a, outcomes(3));
    EXPECT_NE(a, outcomes(4));
    EXPECT_NE(a.find('L'), std::string::npos);
    EXPECT_NE(a.find('F'), std::string::npos);
}

TEST(AdsDesktopNetwork, RewardedAdEarnsOnlyWhenTheCountdownEnds) {
    for (bool watchToTheEnd : {true, false}) {
        SCOPED_TRACE(watchToTheEnd);
        NetworkWorld w({.rewardedSeconds = 4});
        w.network->LoadRewardedAd("unit");
        w.Seconds(1.1);
        w.network->ShowRewardedAd("unit");
        w.engine.Frame();
        GameObject* view = w.network->FullscreenView();
        ASSERT_NE(view, nullptr);
        EXPECT_TRUE(NetworkWorld::HasText(view, "TEST AD"));
        EXPECT_TRUE(NetworkWorld::HasText(view, "Reward in 4 s"));
        ASSERT_NE(w.network->CloseButton(), nullptr);  // closing early is always possible
        // The countdown is 4 s: 4.1 s passes its end, while 2 s closes the ad halfway.
        w.Seconds(watchToTheEnd ? 4.1 : 2);
        w.Press(w.network->CloseButton());
        EXPECT_EQ(w.network->FullscreenView(), nullptr);
        const std::vector<std::string> watched{"Loaded", "Displayed", "RevenuePaid", "ReceivedReward",
                                               "Hidden"};
        // Revenue is reported for the display itself, so leaving early loses the reward but not
        // the RevenuePaid event.
        const std::vector<std::string> closed{"Loaded", "Displayed", "RevenuePaid", "Hidden"};
        EXPECT_EQ(w.Kinds(), watchToTheEnd ? watched : closed);
        EXPECT_FALSE(w.network->IsRewardedAdReady("unit"));  // spent
    }
}

TEST(AdsDesktopNetwork, InterstitialCloseButtonAppearsAfterItsWait) {
    NetworkWorld w({.interstitialCloseAfter = 3});
    w.network->LoadInterstitial("unit");
    w.Seconds(1.1);
    w.network->ShowInterstitial("unit");
    // "other" was never loaded, yet the error expected below is the one for an ad already showing:
    // that check wins over the missing load. No frame has run since the interstitial was
    // requested.
    w.network->ShowRewardedAd("other");  // one full-screen ad at a time
    w.Seconds(2.5);
    EXPECT_EQ(w.network->CloseButton(), nullptr);
    // 2.5 s plus 0.6 s makes 3.1 s, just past the 3 s wait.
    w.Seconds(0.6);
    ASSERT_NE(w.network->CloseButton(), nullptr);
    w.Press(w.network->CloseButton());
    EXPECT_EQ(w.Kinds(),
              (std::vector<std::string>{"Loaded", "Displayed", "RevenuePaid", "DisplayFailed", "Hidden"}));
    EXPECT_EQ(w.events[3].error->code, AdErrorCode::kFullscreenAdAlreadyShowing);
}

TEST(AdsDesktopNetwork, HeadlessAdsCloseByThemselves) {
    // The two waits add up: the button is due at 3 s and the ad closes 2 s later, at 5 s. The
    // checks at 4.9 s and 5.1 s stand on either side, and nothing is pressed.
    NetworkWorld w({.interstitialCloseAfter = 3, .closeByItselfAfter = 2});
    w.network->LoadInterstitial("unit");
    w.Seconds(1.1);
    w.network->ShowInterstitial("unit");
    w.Seconds(4.9);
    EXPECT_NE(w.network->FullscreenView(), nullptr);
    w.Seconds(0.2);
    EXPECT_EQ(w.network->FullscreenView(), nullptr);
    EXPECT_EQ(w.Kinds().back(), "Hidden");
}

TEST(AdsDesktopNetwork, WithoutConsentAdsAreMarkedNonPersonalised) {
    for (bool consent : {true, false}) {
        SCOPED_TRACE(consent);
        NetworkWorld w;
        // Consent is set before the banner is created and the interstitial loaded, so both are
        // made under the value being tested.
        w.network->SetHasUserConsent(consent);
        w.network->CreateBanner("banner", {});
        w.network->ShowBanner("banner");
        w.network->LoadInterstitial("unit");
        w.Seconds(1.1);
        ASSERT_TRUE(w.network->BannerVisible());
        EXPECT_EQ(NetworkWorld::HasText(w.network->BannerView(), "Non-personalised test ad"), !consent);
        w.network->ShowInterstitial("unit");
        w.engine.Frame();
        EXPECT_TRUE(NetworkWorld::HasText(w.network->FullscreenView(),
                                          consent ? "Personalised ad" : "Non-personalised ad"));
        for (const AdEvent& e : w.events) {
            // Events without ad info have no personalised mark to compare.
            if (e.info) {
                EXPECT_EQ(e.info->personalised, consent);
            }
        }
        w.network->HideBanner("banner");
        // Hiding takes effect within the call; no frame runs in between.
        EXPECT_FALSE(w.network->BannerVisible());
    }
}

}  // namespace
}  // namespace kl
