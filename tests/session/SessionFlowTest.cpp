/*
 * Plays a game session in a small test world and checks what the player sees, what is stored in
 * Prefs and which calls reach the fakes. A test builds its own SessionWorld, then takes the steps
 * in order: StartLevel, StartRun, Die with the fraction of the road covered, and the ad's outcome
 * through Raise. Seconds lets countdowns, fades and pulses run in between. `levelLoadCount` ties
 * delayed answers to the level they began in, so tests raise it by hand to act out a restart. The
 * last part puts a fake shop page in the scene and follows the coin balance into it and back.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/prefs/Prefs.h"
#include "platform/ui/Canvas.h"
#include "session/SessionWorld.h"
#include "shop/Products.h"

namespace kl::test {
namespace {

TEST(SessionStart, TheBootSceneLeavesTheHudUntouched) {
    SessionWorld w("boot");
    // An unusual scale makes a pulse visible: if one started in the boot scene, the value would no
    // longer be exactly 2.
    w.tapToStart->SetLocalScale(Vector3(2));
    w.StartLevel();
    EXPECT_EQ(w.levelText->text, "untouched");
    EXPECT_FALSE(w.Shown(w.session->gameBoardUI));
    EXPECT_EQ(w.tapToStart->LocalScale().x, 2.0f);
    EXPECT_FALSE(Prefs::HasKey(LevelBehaviour::kCoinKey));
}

// Takes the prompt's scale at three moments: growing after 0.4 s, smaller again at 1.4 s, and
// frozen once the run starts.
TEST(SessionStart, ALevelShowsTheBoardAndPulsesThePrompt) {
    SessionWorld w;
    w.StartLevel();
    EXPECT_TRUE(w.Shown(w.session->gameBoardUI));
    EXPECT_EQ(w.session->State(), SessionState::WaitingForTap);
    w.Seconds(0.4);
    const float grown = w.tapToStart->LocalScale().x;
    EXPECT_GT(grown, 1.01f);
    w.Seconds(1.0);  // on the way down to 0.96
    EXPECT_LT(w.tapToStart->LocalScale().x, grown);
    w.StartRun();
    EXPECT_EQ(w.session->State(), SessionState::Running);
    // The tap catches the pulse at some point of its swing, so the check is that the scale stays
    // put, not that it has a certain value.
    const float stopped = w.tapToStart->LocalScale().x;
    w.Seconds(1);
    EXPECT_EQ(w.tapToStart->LocalScale().x, stopped);
}

TEST(SessionCoins, AFreshInstallHasNoCoinsHapticsOnAndSoundsOff) {
    SessionWorld w;
    w.StartLevel();
    EXPECT_EQ(w.coinText->text, "0");
    EXPECT_TRUE(Prefs::HasKey(LevelBehaviour::kCoinKey));
    // The default of -1 tells a stored 0 from a missing key: starting a level writes the balance
    // even when it is zero.
    EXPECT_EQ(Prefs::GetInt(LevelBehaviour::kCoinKey, -1), 0);
    EXPECT_TRUE(w.session->IsHapticOn());
    EXPECT_FALSE(w.session->IsSoundOn());
    EXPECT_EQ(w.soundsToggle->color, w.session->settingsToggleOff);
    EXPECT_EQ(w.hapticToggle->color, w.session->settingsToggleOn);
}

// The setting is looked at before it changes. Switching off still vibrates, since haptics were on
// at the press; switching on again does not, so the count stays at 1 after both clicks.
TEST(SessionCoins, TheHapticsToggleVibratesOnlyWhileHapticsWereOn) {
    SessionWorld w;
    w.StartLevel();
    SessionWorld::Click(w.hapticButton);
    EXPECT_EQ(w.haptics->calls.size(), 1u);
    EXPECT_FALSE(w.session->IsHapticOn());
    // Off is stored as -1, not as 0.
    EXPECT_EQ(Prefs::GetInt(Haptic::kSettingKey), -1);
    EXPECT_EQ(w.hapticToggle->color, w.session->settingsToggleOff);
    SessionWorld::Click(w.hapticButton);
    EXPECT_EQ(w.haptics->calls.size(), 1u);
    EXPECT_TRUE(w.session->IsHapticOn());
    EXPECT_EQ(w.hapticToggle->color, w.session->settingsToggleOn);
}

// A fresh install has sounds off, so the first click stores 1 and the second 1 - 2 = -1.
// Sound::IsOn has to agree with the stored value after both.
TEST(SessionCoins, TheSoundsToggleSwitchesTheStoredSetting) {
    SessionWorld w;
    w.StartLevel();
    SessionWorld::Click(w.soundsButton);
    EXPECT_TRUE(w.session->IsSoundOn());
    EXPECT_EQ(Prefs::GetInt(Sound::kSettingKey), 1);
    EXPECT_EQ(w.soundsToggle->color, w.session->settingsToggleOn);
    EXPECT_TRUE(Sound::IsOn());
    SessionWorld::Click(w.soundsButton);
    EXPECT_EQ(Prefs::GetInt(Sound::kSettingKey), 1 - 2);
    EXPECT_FALSE(Sound::IsOn());
}

TEST(SessionCoins, RewardsSaturateAndTheCounterShowsTheShortText) {
    SessionWorld w;
    w.StartLevel();
    w.session->SetCoins(12345);
    EXPECT_EQ(w.coinText->text, "12.3K");
    // 12345 plus the largest int32 would overflow; the balance stops at 2147483647 instead, both
    // in memory and in Prefs.
    w.session->AddCoins(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(w.session->CoinNumber(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(Prefs::GetInt(LevelBehaviour::kCoinKey), std::numeric_limits<int32_t>::max());
    w.session->ClearCoin();
    EXPECT_EQ(w.session->CoinNumber(), 0);
    // The karts' coins are counted apart from the balance, so clearing it leaves them alone: 3
    // karts at 2 coins each.
    EXPECT_EQ(w.session->GetKartCoins(), 3 * 2);
}

// Exactly 0.2 still counts as too early for a revive, while 0.21 in the next test gets the offer,
// so the limit itself is excluded.
TEST(SessionFailure, AtAFifthOfTheRoadTheFailureGoesStraightToTheRestartPrompt) {
    SessionWorld w;
    // An ad is ready on purpose, so a missing offer comes from the short distance and not from a
    // missing ad.
    w.RewardedReady();
    w.StartLevel();
    w.StartRun();
    w.Die(0.2f);
    EXPECT_TRUE(w.Shown(w.session->levelFailedUI));
    EXPECT_FALSE(w.Shown(w.session->revivePanel));
    EXPECT_TRUE(w.Shown(w.session->tapToRestart));
    EXPECT_EQ(w.session->State(), SessionState::WaitingForRestart);
    EXPECT_EQ(w.percentText->text, "20% COMPLETED");
    w.TapToRestart();
    EXPECT_EQ(w.session->levelLoadCount, 1);
    // The restart also clears the start tap, so the reloaded level waits for a new one.
    EXPECT_FALSE(GameStarter::clicked);
}

// Follows one train through offer, ad, revive and second death. The revive comes with the Hidden
// event, when the ad closes, and not with the click.
TEST(SessionFailure, ARevivedTrainThatDiesAgainGoesStraightToRestart) {
    SessionWorld w;
    w.RewardedReady();
    w.StartLevel();
    w.StartRun();
    w.Die(0.21f);
    ASSERT_EQ(w.session->State(), SessionState::FailedReviveOffered);
    EXPECT_TRUE(w.Shown(w.session->revivePanel));
    EXPECT_FALSE(w.Shown(w.session->tapToRestart));
    // The decline button starts hidden. The countdown lasts about 5 s, so a fifth of it is 1 s and
    // the 1.2 s below are enough to bring it up.
    EXPECT_FALSE(w.noThanks->GetGameObject()->ActiveSelf());
    w.Seconds(1.2);  // past a fifth of the countdown the decline button shows
    EXPECT_TRUE(w.noThanks->GetGameObject()->ActiveSelf());

    SessionWorld::Click(w.reviveButton);
    EXPECT_EQ(w.network->CallCount("ShowRewardedAd"), 1u);
    w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
    EXPECT_EQ(w.train->revives, 1);
    EXPECT_FALSE(w.Shown(w.session->levelFailedUI));
    EXPECT_TRUE(w.Shown(w.session->levelBarUI));
    EXPECT_EQ(w.session->State(), SessionState::Running);
    w.Seconds(5);  // the countdown's end after the revive changes nothing
    EXPECT_EQ(w.session->State(), SessionState::Running);

    // Half the road is well past the limit of a fifth, so the distance is not what withholds a
    // second offer.
    w.Die(0.5f);
    EXPECT_FALSE(w.Shown(w.session->revivePanel));
    EXPECT_TRUE(w.Shown(w.session->tapToRestart));
    EXPECT_EQ(w.session->State(), SessionState::WaitingForRestart);
    EXPECT_EQ(w.network->CallCount("ShowRewardedAd"), 1u);
}

// When the countdown runs out it declines for the player, but just if the level is still the one
// it started in.
TEST(SessionFailure, TheCountdownEndDeclinesUnlessALoadCameBetween) {
    for (const bool restartedMeanwhile : {false, true}) {
        SessionWorld w;
        w.RewardedReady();
        w.StartLevel();
        w.StartRun();
        w.Die(0.6f);
        ASSERT_EQ(w.session->State(), SessionState::FailedReviveOffered);
        // Raising the count by hand is all of a restart that the countdown looks at; the panel and
        // the state stay as they were.
        if (restartedMeanwhile) ++w.session->levelLoadCount;
        // A little more than the 5 s of the countdown, so its end has surely been handled.
        w.Seconds(5.2);
        EXPECT_EQ(w.session->reviveNoThanksPressed, !restartedMeanwhile) << restartedMeanwhile;
        EXPECT_EQ(w.session->State(),
                  restartedMeanwhile ? SessionState::FailedReviveOffered : SessionState::WaitingForRestart);
    }
}

TEST(SessionFailure, ALateAdFailureChangesNothingButAClosedAdAlwaysRevives) {
    SessionWorld w;
    w.RewardedReady();
    w.StartLevel();
    w.StartRun();
    w.Die(0.6f);
    SessionWorld::Click(w.reviveButton);
    ++w.session->levelLoadCount;  // the player restarted while the ad was up
    // The failure belongs to a show begun under the old count, so it must not decline in the level
    // loaded since.
    w.Raise(AdEventKind::DisplayFailed, AdFormat::Rewarded);
    EXPECT_FALSE(w.session->reviveNoThanksPressed);
    EXPECT_FALSE(w.Shown(w.session->tapToRestart));

    // Another show: its close is not guarded by the load count.
    w.RewardedReady();
    // The ignored failure leaves the button usable: a second click asks for another ad.
    SessionWorld::Click(w.reviveButton);
    w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
    ++w.session->levelLoadCount;
    EXPECT_EQ(w.train->revives, 1);
    EXPECT_TRUE(w.session->reviveDoneOneTime);
}

// The counterpart of the late failure: with the load count unchanged, a failed ad is treated like
// "No thanks", and the restart prompt comes without a revive.
TEST(SessionFailure, AnAdFailureInTheSameLevelDeclines) {
    SessionWorld w;
    w.RewardedReady();
    w.StartLevel();
    w.StartRun();
    w.Die(0.6f);
    SessionWorld::Click(w.reviveButton);
    w.Raise(AdEventKind::DisplayFailed, AdFormat::Rewarded);
    EXPECT_TRUE(w.session->reviveNoThanksPressed);
    EXPECT_TRUE(w.Shown(w.session->tapToRestart));
    EXPECT_EQ(w.train->revives, 0);
}

TEST(SessionMeta, WithoutMetaTheShopButtonGoesAtOnceAndAFailureOpensNoChestRoom) {
    for (const bool meta : {true, false}) {
        SessionWorld w;
        // The flow and the chest room are put in the scene before StartLevel, so they are there
        // when the session starts its level.
        GameObject::Create("Flow")->AddComponent<FakeFlow>()->meta = meta;
        FakeChestRoom* room = GameObject::Create("Chest Room")->AddComponent<FakeChestRoom>();
        w.StartLevel();
        EXPECT_EQ(w.shopButton->IsInteractable(), meta);
        w.StartRun();
        // Without meta the button is hidden at once; with it, it fades out first.
        EXPECT_EQ(w.shopButton->GetGameObject()->ActiveSelf(), meta) << meta;
        w.Seconds(0.5);
        EXPECT_FALSE(w.shopButton->GetGameObject()->ActiveSelf()) << meta;
        // At 0.1 of the road no revive is offered, so the failure runs through to the restart
        // prompt in both passes, and the chest room is the only difference.
        w.Die(0.1f);
        EXPECT_EQ(room->works, meta ? 1 : 0) << meta;
        EXPECT_TRUE(w.Shown(w.session->tapToRestart)) << meta;
    }
}

/// A shop page that records what the session asks of it.
class FakeShop final : public Behaviour, public IShopPage {
public:
    UnlockableProducts products;
    // Holds what the session passes to UpdateCoin and is what CoinNumber gives back. A test
    // overwrites it while the page is open to act out purchases.
    int64_t coins = 0;
    int shows = 0, hides = 0;
    std::vector<std::string> won;
    // Handed out by reference, so a listener the session adds lands on this very object, and
    // invoking it stands in for a press of the back button.
    OnDoAnything<> back;
    void InitialiseProducts() override {}
    void RefreshProducts() override {}
    int ProductButtonCount() const override { return 0; }
    ShopButtonStatus ProductButton(int) const override { return {}; }
    void UpdateCoin(int64_t c) override { coins = c; }
    int64_t CoinNumber() const override { return coins; }
    void SetAdvertisement(std::function<void()>, std::function<bool()>) override {}
    void VideoAdCompletion(bool) override {}
    void ShowPage() override { ++shows; }
    void HidePage() override { ++hides; }
    OnDoAnything<>& BackPressed() override { return back; }
    const UnlockableProducts* Catalogue() const override { return &products; }
    void SelectWonProduct(const std::string& id) override { won.push_back(id); }
    // Registers the component under the interface, which is how code that knows just IShopPage can
    // find it.
    void DeclareImplementations(Implementations& out) override { out.Add<IShopPage>(this); }
};

TEST(SessionShop, TheKartsEquipFromTheShopsCatalogue) {
    SessionWorld w;
    w.StartLevel();
    const IKartSession* karts = w.session;
    EXPECT_EQ(karts->Catalogue(), nullptr);  // no shop in this level
    // The shop appears after the session has already answered null once, so the catalogue must be
    // looked up when asked for and an earlier null not kept.
    FakeShop* shop = GameObject::Create("Shop")->AddComponent<FakeShop>();
    EXPECT_EQ(karts->Catalogue(), &shop->products);
}

// The shop is opened with the stored balance and hands its 64-bit copy back on close, saturated;
// a shop that woke after the session still closes with its back button.
TEST(SessionShop, TheShopButtonOpensThePageAndBackClosesItWithTheCoins) {
    // The first case spends 120 of the 250 coins and leaves 130. The second returns 2147483647 +
    // 5000, which does not fit an int, so the largest int is stored.
    const struct {
        int64_t shopCoins;
        int stored;
    } cases[] = {
        {250 - 120, 130},
        {int64_t{std::numeric_limits<int>::max()} + 5000, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shopCoins);
        SessionWorld w;
        GameObject* canvas = GameObject::Create("Shop Canvas");
        GameObject* preview = GameObject::Create("Preview World");
        w.session->shopCanvas = canvas;
        w.session->previewWorld = preview;
        w.session->gameboardCanvas = GameObject::Create("Board Canvas")->AddComponent<Canvas>();
        w.session->SetCoins(250);
        FakeShop* shop = GameObject::Create("Shop")->AddComponent<FakeShop>();
        w.StartLevel();
        // The canvas was created active; starting the level is what hides it.
        EXPECT_FALSE(canvas->ActiveSelf());

        SessionWorld::Click(w.shopButton);
        EXPECT_TRUE(w.session->ShopOpen());
        EXPECT_EQ(shop->coins, 250);
        EXPECT_EQ(shop->shows, 1);
        EXPECT_TRUE(canvas->ActiveSelf());
        EXPECT_TRUE(preview->ActiveSelf());
        // The board is hidden by disabling its Canvas component, while the shop's canvas and the
        // preview world are switched as whole objects.
        EXPECT_FALSE(w.session->gameboardCanvas->IsEnabled());

        // Changed while the page is open; the session reads it back when the page closes.
        shop->coins = c.shopCoins;
        shop->back.Invoke();
        EXPECT_FALSE(w.session->ShopOpen());
        EXPECT_EQ(shop->hides, 1);
        EXPECT_EQ(Prefs::GetInt(LevelBehaviour::kCoinKey, -1), c.stored);
        EXPECT_FALSE(canvas->ActiveSelf());
        EXPECT_TRUE(w.session->gameboardCanvas->IsEnabled());
        EXPECT_TRUE(w.shopButton->IsInteractable());

        // Opened again, the back button closes it once, not twice.
        SessionWorld::Click(w.shopButton);
        shop->back.Invoke();
        // The total would be 3 if the second opening had added another listener to the back
        // button, as one press would then close the page twice.
        EXPECT_EQ(shop->hides, 2);
    }
}

}  // namespace
}  // namespace kl::test
