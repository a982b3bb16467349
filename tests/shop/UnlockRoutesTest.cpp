#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/prefs/Prefs.h"
#include "shop/UnlockAsYouGo.h"
#include "shop/UnlockWithKey.h"

namespace kl {
namespace {

class UnlockRoutesTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs::UseMemory(); }
    void TearDown() override { Prefs::Close(); }

    UnlockAsYouGoDescription* MakeUnlockAsYouGo(bool randomizeLater) {
        auto* d = GameObject::Create("Unlock")->AddComponent<UnlockAsYouGoDescription>();
        for (const char* id : {"Cart_10", "Skin_10", "Cart_11"}) d->items.emplace_back().productID = id;
        d->percentDesc.firstUnlockLevelNo = 4;
        d->percentDesc.firstUnlock = {{.percents = {{25}, {25}, {25}, {25}}}};
        d->percentDesc.nextUnlock = {
            {.randomizeOnUnlockPrompt = randomizeLater, .percents = {{50}, {30}, {20}}}};
        return d;
    }
    // What the road end does at the end of level n.
    static void FinishLevel(UnlockAsYouGoDescription& d, int n) {
        d.UpdateProgressData(n);
        d.UpdateCurrentItem();
        d.OnNextLevelLoad(n - 1);
    }

    Engine engine;
};

TEST_F(UnlockRoutesTest, TheBarFillsOverLevelsAndOffersTheNextItem) {
    UnlockAsYouGoDescription* d = MakeUnlockAsYouGo(true);
    d->Init();
    struct Step {
        float prev, now;
        bool fills;
    };
    // Levels 1-4 use the early list; level 5 starts the later list (the wrap of level 4 still
    // counts by the early list's length).
    const Step steps[] = {{0, .25f, false}, {.25f, .5f, false}, {.5f, .75f, false}, {.75f, 1, true},
                          {0, .5f, false},  {.5f, .8f, false},  {.8f, 1, true}};
    for (int level = 1; level <= 7; ++level) {
        SCOPED_TRACE(level);
        const Step& s = steps[level - 1];
        FinishLevel(*d, level);
        EXPECT_NEAR(d->PrevProgress(), s.prev, 1e-5f);
        EXPECT_NEAR(d->Progress(), s.now, 1e-5f);
        EXPECT_EQ(d->WillReach(), s.fills);
        if (s.fills) {
            // Offered and so far declined; the ad closes and the player continues.
            ASSERT_NE(d->CurrentItem(), nullptr);
            EXPECT_TRUE(d->CurrentItem()->CancelledByUser());
            std::vector<ItemState> reports;
            d->ShowUnlockAsYouGoUI(
                nullptr, [] {}, [&](ItemState st, const std::string&) { reports.push_back(st); });
            engine.RunFrames(200);
            d->AdvertisementCallback(true);
            engine.RunFrames(30);
            d->OnContinue();
            EXPECT_EQ(reports.back(), ItemState::Acquired);
        }
    }
    EXPECT_EQ(Prefs::GetInt("Cart_10_acquisitionFlag_", -1), 1);
    EXPECT_EQ(Prefs::GetInt("Skin_10_acquisitionFlag_", -1), 1);
    EXPECT_EQ(Prefs::GetInt("Cart_11_acquisitionFlag_", -1), -1);
    EXPECT_EQ(Prefs::GetInt("_UNLOCK_AS_YOU_GO_INDEX_VAL", -1), 0);
    // The early list is not reshuffled, so it never reaches the store.
    EXPECT_FALSE(Prefs::HasKey("_FirstUnlock_ID_0__json"));
}

TEST_F(UnlockRoutesTest, AStoredPercentListIsUsedOnlyWhenItFits) {
    struct Case {
        const char* stored;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {R"({"percents":[20.0,30.0,50.0]})", {20, 30, 50}},
        {"", {50, 30, 20}},
        {"{not json", {50, 30, 20}},
        {R"({"percents":[20.0,80.0]})", {50, 30, 20}},
        {R"({"percents":[20.0,"x",50.0]})", {50, 30, 20}},
        {R"({"percents":[1e300,30.0,50.0]})", {50, 30, 20}},
        {R"([20,30,50])", {50, 30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        Prefs::DeleteAll();
        Prefs::SetString("_NextUnlock_ID_0__json", c.stored);
        UnlockAsYouGoDescription* d = MakeUnlockAsYouGo(true);
        LogCapture log;
        d->Init();
        std::vector<float> got;
        for (const auto& p : d->percentDesc.nextUnlock[0].percents) got.push_back(p.percent);
        EXPECT_EQ(got, c.expected);
        // A damaged list is said so; an empty one is simply a first start.
        const bool damaged = *c.stored && got != std::vector<float>{20, 30, 50};
        EXPECT_EQ(log.Contains("does not fit"), damaged);
        // Whatever was there, the store now holds a list that fits.
        EXPECT_TRUE(
            PercentCollection::ParseStored(Prefs::GetString("_NextUnlock_ID_0__json"), 3).has_value());
    }
}

TEST_F(UnlockRoutesTest, AFailedAdReopensTheItemAndADeclineComesBackLast) {
    UnlockAsYouGoDescription* d = MakeUnlockAsYouGo(false);
    d->Init();
    for (int level = 1; level <= 4; ++level) FinishLevel(*d, level);
    ASSERT_EQ(d->CurrentItem()->productID, "Cart_10");
    std::vector<ItemState> reports;
    d->ShowUnlockAsYouGoUI(
        nullptr, [] {}, [&](ItemState st, const std::string&) { reports.push_back(st); });
    d->AdvertisementCallback(false);
    EXPECT_EQ(reports.back(), ItemState::AdFailure);
    EXPECT_FALSE(d->Items()[0].Acquired() || d->Items()[0].CancelledByUser());
    d->OnDecline();
    EXPECT_EQ(reports.back(), ItemState::Cancelled);
    d->UpdateCurrentItem();
    EXPECT_EQ(d->CurrentItem()->productID, "Skin_10");
    d->Items()[1].SetAcquired(true);
    d->Items()[2].SetAcquired(true);
    d->UpdateCurrentItem();
    EXPECT_EQ(d->CurrentItem()->productID, "Cart_10");
    d->Items()[0].SetAcquired(true);
    d->UpdateCurrentItem();
    EXPECT_EQ(d->CurrentItem(), nullptr);
}

TEST_F(UnlockRoutesTest, BarTextIsCutAtTheStartAndRoundedWhileFilling) {
    EXPECT_EQ(UnlockAsYouGoDescription::PercentText(0, false), "0%");
    EXPECT_EQ(UnlockAsYouGoDescription::PercentText(0.666f, false), "66%");
    EXPECT_EQ(UnlockAsYouGoDescription::PercentText(0.666f, true), "67%");
}

TEST_F(UnlockRoutesTest, TheBestKeyPrizeIsTheFirstOpenItem) {
    auto* keys = GameObject::Create("Keys")->AddComponent<UnlockWithKeyDescription>();
    for (const char* id : {"Cart_19", "Skin_19", "Cart_20"}) keys->items.emplace_back().productID = id;
    keys->Init();
    EXPECT_EQ(keys->OfferPrize(), "Cart_19");  // fresh install: the first
    keys->OnDecideBestRewardOrNot(false);
    EXPECT_EQ(Prefs::GetInt("Cart_19_cancelFlag_keyChest_", -1), 1);
    EXPECT_EQ(keys->OfferPrize(), "Skin_19");
    keys->OnDecideBestRewardOrNot(true);
    EXPECT_EQ(Prefs::GetInt("Skin_19_acquisitionFlag_keyChest_", -1), 1);
    EXPECT_EQ(Prefs::GetInt("Skin_19_cancelFlag_keyChest_", 0), -1);
    EXPECT_EQ(keys->OfferPrize(), "Cart_20");
    keys->OnDecideBestRewardOrNot(false);
    EXPECT_EQ(keys->OfferPrize(), "Cart_19");  // declined ones come back in order
    keys->OnDecideBestRewardOrNot(true);
    EXPECT_EQ(keys->OfferPrize(), "Cart_20");
    keys->OnDecideBestRewardOrNot(true);
    EXPECT_EQ(keys->OfferPrize(), "");
}

}  // namespace
}  // namespace kl
