// The level end on the session: the coins the level pays in both panels, the x-bonus meter, the
// rewarded bonus paid exactly once, and a balance that is stored before any count up, so a game
// killed mid count-up keeps exactly what it was paid.

#include <gtest/gtest.h>

#include "SessionWorld.h"
#include "platform/prefs/Prefs.h"

namespace kl {
namespace {

using test::SessionWorld;

// Up to the panel: 1.2 s (no chest) or 1 s after the celebration, then 2.2 s.
constexpr double kToPanel = 3.5;

int Stored() {
    return Prefs::GetInt(LevelBehaviour::kCoinKey, 0);
}

struct LevelEnd : SessionWorld {
    explicit LevelEnd(bool meta, int karts, int coins) {
        auto* flow = GameObject::Create("Flow")->AddComponent<test::FakeFlow>();
        flow->meta = meta;
        session->SetCoins(coins);
        StartLevel();
        train->karts = karts;
        StartRun();
    }
    /// Runs to the frame the panel appears (3.2 s after the end, with or without the chest).
    void ToPanel() {
        for (int i = 0;
             i < 600 && !Shown(session->levelCompletedUI) && !Shown(session->levelCompletedUI_noMeta); ++i)
            engine->Frame();
    }
};

TEST(SessionLevelEnd, BothPanelsPayTheLevelsCoinsOnceAndStoreThemAtOnce) {
    const struct {
        bool meta;
        int karts;
        bool lastBlock;
        int paid;
    } cases[] = {
        {true, 8, true, 15 + 16 + 50},
        {true, 3, false, 15 + 6},
        {false, 8, true, 81},
        {false, 0, false, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "meta " << c.meta << ", " << c.karts << " karts");
        LevelEnd w(c.meta, c.karts, 100);
        w.EndLevel(c.lastBlock);
        w.Seconds(kToPanel);
        EXPECT_EQ(Stored(), 100 + c.paid);
        EXPECT_EQ(w.session->coinFromLevelGameplay, c.paid);
        EXPECT_TRUE(w.Shown(c.meta ? w.session->levelCompletedUI : w.session->levelCompletedUI_noMeta));
        w.Seconds(1);
        EXPECT_EQ((c.meta ? w.coinToAddText : w.coinToAddTextPlain)->text,
                  (c.meta ? "+" : "") + std::to_string(c.paid));
        if (!c.meta) {
            EXPECT_EQ(w.cartsTextPlain->text, std::to_string(c.karts));
        }

        // A second start is ignored and pays nothing more.
        w.session->StartLevelEndGameplay(c.lastBlock);
        w.Seconds(kToPanel);
        EXPECT_EQ(Stored(), 100 + c.paid);
    }
}

TEST(SessionLevelEnd, TheMarkerSwingsTheMultiplierUpToFiveAndBackToTwo) {
    LevelEnd w(true, 8, 0);
    w.EndLevel(true);
    w.ToPanel();
    EXPECT_TRUE(w.session->bonusMoving);
    EXPECT_EQ(w.bonusText->text, "GET 2X!");
    EXPECT_EQ(w.bonusCountText->text, "0");  // written only once the marker leaves the first strip
    w.Seconds(1);                            // half the first leg: the middle of the meter
    EXPECT_EQ(w.session->coinBonusMul, 5);
    EXPECT_EQ(w.bonusText->text, "GET 5X!");
    EXPECT_EQ(w.bonusCountText->text, std::to_string(81 * 5));
    w.Seconds(1);  // the right end
    EXPECT_EQ(w.session->coinBonusMul, 2);
    w.Seconds(1);  // and back to the middle
    EXPECT_EQ(w.session->coinBonusMul, 5);
}

TEST(SessionLevelEnd, AFailedOrDeclinedBonusAdPaysTheBaseOnceAndTheButtonWorksAgain) {
    LevelEnd w(true, 8, 40);
    w.RewardedReady();
    w.EndLevel(true);
    w.Seconds(kToPanel + 1);
    const int mul = w.session->coinBonusMul;
    SessionWorld::Click(w.bonusButton);
    EXPECT_FALSE(w.session->bonusMoving);
    EXPECT_FALSE(w.bonusButton->IsInteractable());
    w.Raise(AdEventKind::DisplayFailed, AdFormat::Rewarded);
    w.Seconds(3);
    EXPECT_EQ(Stored(), 40 + 81);
    EXPECT_TRUE(w.bonusButton->IsInteractable());
    EXPECT_EQ(w.session->coinBonusMul, mul);  // the marker stays where it stopped
    EXPECT_FALSE(w.session->bonusMoving);

    // Declined with NEXT: the base stays paid, nothing more.
    SessionWorld::Click(w.nextButton);
    w.Seconds(2);
    EXPECT_EQ(Stored(), 40 + 81);
}

TEST(SessionLevelEnd, AClosedBonusAdPaysTheMultipliedAmountExactlyOnce) {
    LevelEnd w(true, 8, 40);
    w.RewardedReady();
    w.EndLevel(true);
    w.ToPanel();
    w.Seconds(1);
    ASSERT_EQ(w.session->coinBonusMul, 5);
    SessionWorld::Click(w.bonusButton);
    SessionWorld::Click(w.bonusButton);  // a second press while the ad is on its way asks for nothing
    w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
    EXPECT_EQ(Stored(), 40 + 81 * 5);
    // The counter still shows the balance before the bonus until the coins arrive.
    EXPECT_EQ(w.coinText->text, std::to_string(40 + 81));
    w.session->GetXBonusUI_AdShowComplete(true);  // a second report pays nothing
    w.Seconds(3);
    EXPECT_EQ(Stored(), 40 + 81 * 5);
    EXPECT_EQ(w.coinText->text, std::to_string(40 + 81 * 5));
}

TEST(SessionLevelEnd, KilledDuringTheCountUpTheStoredBalanceIsBeforePlusPaid) {
    for (const bool bonus : {true, false}) {
        SCOPED_TRACE(bonus ? "bonus" : "plain panel");
        LevelEnd w(bonus, 8, 7);
        w.RewardedReady();
        w.EndLevel(true);
        w.ToPanel();
        w.Seconds(1);
        int paid = 81;
        if (bonus) {
            SessionWorld::Click(w.bonusButton);
            paid = 81 * w.session->coinBonusMul;
            w.Raise(AdEventKind::Hidden, AdFormat::Rewarded);
        } else {
            SessionWorld::Click(w.nextButtonPlain);
        }
        // Into the count up: the first coin has landed and the counter is on its way.
        const std::string before = w.coinText->text;
        for (int i = 0; i < 300 && w.coinText->text == before; ++i) w.engine->Frame();
        w.engine->RunFrames(5);
        const int shown = std::stoi(w.coinText->text);
        EXPECT_GT(shown, std::stoi(before));
        EXPECT_LT(shown, 7 + paid) << "the count up had not finished";
        EXPECT_EQ(Stored(), 7 + paid);

        DestroyImmediate(w.session->GetGameObject());  // the game goes mid count-up
        w.Seconds(2);
        EXPECT_EQ(Stored(), 7 + paid);
    }
}

}  // namespace
}  // namespace kl
