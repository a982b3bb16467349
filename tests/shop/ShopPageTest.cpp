#include <gtest/gtest.h>

#include "game/karts/KartLinks.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/PagedScrollView.h"
#include "platform/ui/Selectable.h"
#include "shop/BuyItemButton.h"
#include "shop/ShopPages.h"
#include "shop/ShopUIPage.h"

namespace kl {
namespace {

// The session as the karts see it: it hands them the shop's catalogue.
class FakeSession final : public Behaviour, public IKartSession {
public:
    Ref<ShopUIPage> shop;
    const UnlockableProducts* Catalogue() const override { return shop ? shop->Catalogue() : nullptr; }
    GameObject* SessionObject() const override { return GetGameObject(); }
    void DeclareImplementations(Implementations& out) override { out.Add<FakeSession, IKartSession>(this); }
};

struct TileSpec {
    int cart;
    UIFState authored = UIFState::Locked;
    bool adTile = false;
};

// One cart master page with one cash sub page of the given tiles, built as content would be.
class ShopPageTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs::UseMemory(); }
    void TearDown() override { Prefs::Close(); }

    void Build(const std::vector<TileSpec>& specs, int64_t price = 150, int64_t reward = 60) {
        GameObject* root = GameObject::Create("Shop");
        root->SetActive(false);
        shop = root->AddComponent<ShopUIPage>();
        GameObject* masterGo = GameObject::Create("Carts", root->GetTransform());
        masterGo->AddComponent<RectTransform>()->sizeDelta = {540, 430};
        master = masterGo->AddComponent<BuyItemMasterPage>();
        auto* view = masterGo->AddComponent<PagedScrollView>();
        GameObject* content = GameObject::Create("Content", masterGo->GetTransform());
        view->content = content->AddComponent<RectTransform>();
        master->scrollView = view;
        GameObject* subGo = GameObject::Create("Cash", content->GetTransform());
        subGo->AddComponent<RectTransform>();
        sub = subGo->AddComponent<BuyItemSubPage>();
        sub->unlockCoinCost = price;
        sub->freeCoinReward = reward;
        sub->holderMasterPage = master;
        master->subPages = {sub};
        GameObject* tabGo = GameObject::Create("Tab", root->GetTransform());
        auto* tab = tabGo->AddComponent<UpperTabButton>();
        tab->btn = tabGo->AddComponent<Button>();
        tab->targetMasterPage = master;
        shop->tabButton = {tab};
        GameObject* unlockGo = GameObject::Create("Unlock", root->GetTransform());
        shop->unlockBtn = unlockGo->AddComponent<UnlockRandomButton>();
        shop->unlockBtn->btn = unlockGo->AddComponent<Button>();
        GameObject* freeGo = GameObject::Create("Free", root->GetTransform());
        shop->freeCoinBtn = freeGo->AddComponent<FreeCoinButton>();
        shop->freeCoinBtn->btn = freeGo->AddComponent<Button>();
        for (const TileSpec& s : specs) {
            GameObject* go = GameObject::Create("Tile", subGo->GetTransform());
            auto* tile = go->AddComponent<BuyItemButton>();
            tile->cartIfApplicable = CartKind(s.cart);
            tile->state = s.authored;
            tile->holderSubPage = sub;
            tile->shop = shop;
            tile->isItAdWatchType = tile->independentInteractible = s.adTile;
            GameObject* pic = GameObject::Create("Picture", go->GetTransform());
            tile->independentInteractibleTargetImage = pic->AddComponent<Image>();
            GameObject* mark = GameObject::Create("Marker", go->GetTransform());
            tile->selectedObject = mark;
            auto* sel = go->AddComponent<shop::Selectable>();
            sel->holderPage = master;
            sel->item = tile;
            tiles.push_back(tile);
            sub->allProductButtons.emplace_back(tile);
            master->allProductButtons.emplace_back(tile);
            shop->allProductButtons.emplace_back(tile);
        }
        root->SetActive(true);
        GameObject::Create("Session")->AddComponent<FakeSession>()->shop = shop;
        shop->InitialiseProducts();
    }
    void Open(int64_t coins) {
        shop->UpdateCoin(coins);
        shop->ShowPage();
        engine.RunFrames(2);
    }
    void RunUntilQuiet() {
        for (int i = 0; i < 600 && (shop->RouletteRunning() || shop->CoinFlightRunning()); ++i)
            engine.Frame();
        engine.RunFrames(30);  // the count-up
    }
    std::vector<UIFState> States() const {
        std::vector<UIFState> out;
        for (auto* t : tiles) out.push_back(t->State());
        return out;
    }

    Engine engine;
    ShopUIPage* shop = nullptr;
    BuyItemMasterPage* master = nullptr;
    BuyItemSubPage* sub = nullptr;
    std::vector<BuyItemButton*> tiles;
};

TEST_F(ShopPageTest, TilesStartFromTheirKeys) {
    struct Case {
        const char* what;
        int storedState;  // -1: absent
        bool unlockFlag;
        UIFState authored;
        UIFState expected;
        int keyAfter;
    };
    const Case cases[] = {
        {"fresh install", -1, false, UIFState::Locked, UIFState::Locked, -1},
        {"authored Selected over a stored Locked", 1, false, UIFState::Selected, UIFState::Selected, 3},
        {"owned by another route", 1, true, UIFState::Locked, UIFState::Normal, 0},
        {"stored equipped", 3, true, UIFState::Locked, UIFState::Selected, 3},
        {"stored owned", 0, true, UIFState::Locked, UIFState::Normal, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Prefs::DeleteAll();
        if (c.storedState >= 0) Prefs::SetInt("_PROD_KEY_Cart_4", c.storedState);
        if (c.unlockFlag) Prefs::SetInt("_ProductUnlockFlag_ForID_Cart_4", 1);
        tiles.clear();
        Build({{4, c.authored}});
        EXPECT_EQ(tiles[0]->State(), c.expected);
        EXPECT_EQ(Prefs::GetInt("_PROD_KEY_Cart_4", -1), c.keyAfter);
        EXPECT_EQ(IsProductOwned("Cart_4"), c.expected != UIFState::Locked);
        if (c.expected == UIFState::Selected) {
            EXPECT_EQ(EquippedCart(), CartKind(4));
        }
    }
}

TEST_F(ShopPageTest, RouletteUnlocksALockedTileForThePriceOnce) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        Prefs::DeleteAll();
        tiles.clear();
        Random::InitState(seed);
        Build({{1, UIFState::Selected}, {2, UIFState::Normal}, {3}, {4}, {5, UIFState::Locked, true}});
        Open(150);  // exactly the price
        shop->OnUnlockRandomClick();
        EXPECT_TRUE(shop->RouletteRunning());
        RunUntilQuiet();
        const auto s = States();
        EXPECT_EQ(shop->CoinNumber(), 0);
        EXPECT_EQ(s[0], UIFState::Normal);
        EXPECT_EQ(s[1], UIFState::Normal);
        EXPECT_EQ(s[4], UIFState::Locked);  // self-unlocking tiles are never won
        EXPECT_EQ(std::count(s.begin(), s.end(), UIFState::Selected), 1);
        EXPECT_TRUE(s[2] == UIFState::Selected || s[3] == UIFState::Selected);
        const int won = s[2] == UIFState::Selected ? 3 : 4;
        EXPECT_EQ(EquippedCart(), CartKind(won));
        // Nothing left to afford: the next click takes nothing and wins nothing.
        shop->OnUnlockRandomClick();
        RunUntilQuiet();
        EXPECT_EQ(shop->CoinNumber(), 0);
        const auto after = States();
        EXPECT_EQ(std::count(after.begin(), after.end(), UIFState::Locked), 2);
    }
}

TEST_F(ShopPageTest, RouletteRefusesWithoutALockedTile) {
    Build({{1, UIFState::Selected}, {2, UIFState::Normal}, {3, UIFState::Locked, true}});
    Open(1000);
    // The ad tile is Locked, so the button offers itself; the click finds no candidate.
    EXPECT_TRUE(shop->RefreshUnlockRandomButton());
    shop->OnUnlockRandomClick();
    EXPECT_FALSE(shop->RouletteRunning());
    EXPECT_FALSE(shop->unlockBtn->btn->IsInteractable());
    RunUntilQuiet();
    EXPECT_EQ(shop->CoinNumber(), 1000);
    EXPECT_EQ(tiles[2]->State(), UIFState::Locked);
}

TEST_F(ShopPageTest, RouletteTimeGrowsWithTheCandidates) {
    EXPECT_FLOAT_EQ(RouletteEffectTime(4), 4 * 0.6666667f * 0.9f);
    EXPECT_NEAR(RouletteEffectTime(4), 2.4f, 1e-5f);
}

TEST_F(ShopPageTest, AnAdTileNeedsItsCountOfClosedAds) {
    Build({{1, UIFState::Selected}, {6, UIFState::Locked, true}});
    int asked = 0;
    shop->SetAdvertisement([&] { ++asked; }, [] { return true; });
    Open(0);
    tiles[1]->adWatchTotalCount = 2;
    for (bool result : {false, true, false}) {
        tiles[1]->OnSelfUnlockClick();
        shop->VideoAdCompletion(result);
        EXPECT_EQ(tiles[1]->State(), UIFState::Locked);
    }
    EXPECT_EQ(Prefs::GetInt("_Prod_Ad_Watch_Count"
                            "Cart_6",
                            0),
              1);
    EXPECT_EQ(tiles[1]->AdCountText(), "GET 1/2");
    tiles[1]->OnSelfUnlockClick();
    shop->VideoAdCompletion(true);
    EXPECT_EQ(asked, 4);
    EXPECT_EQ(tiles[1]->State(), UIFState::Selected);
    EXPECT_EQ(tiles[0]->State(), UIFState::Normal);
    EXPECT_EQ(EquippedCart(), CartKind(6));
    EXPECT_EQ(shop->CoinNumber(), 0);  // an ad tile's ad pays no free coins
}

TEST_F(ShopPageTest, FreeCoinsArePaidOnceForAClosedAd) {
    Build({{1, UIFState::Selected}, {2}}, 150, 60);
    int asked = 0;
    shop->SetAdvertisement([&] { ++asked; }, [] { return true; });
    Open(100);
    shop->OnFreeCoinClick();
    shop->VideoAdCompletion(false);
    RunUntilQuiet();
    EXPECT_EQ(shop->CoinNumber(), 100);
    shop->OnFreeCoinClick();
    shop->VideoAdCompletion(true);
    RunUntilQuiet();
    engine.RunFrames(60);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(shop->CoinNumber(), 160);
}

TEST_F(ShopPageTest, TheSixtyFourBitBalanceComesBackOnClose) {
    Build({{1, UIFState::Selected}});
    const int64_t big = int64_t{5'000'000'000};
    Open(big);
    shop->HidePage();
    EXPECT_EQ(shop->CoinNumber(), big);
    EXPECT_FALSE(shop->IsOpen());
}

TEST_F(ShopPageTest, TappingAnOwnedTileEquipsIt) {
    Build({{1, UIFState::Selected}, {2, UIFState::Normal}, {3}});
    Open(0);
    tiles[2]->GetComponent<shop::Selectable>()->Select();  // locked: nothing
    tiles[1]->GetComponent<shop::Selectable>()->Select();
    EXPECT_EQ(States(), (std::vector<UIFState>{UIFState::Normal, UIFState::Selected, UIFState::Locked}));
    EXPECT_EQ(EquippedCart(), CartKind(2));
    EXPECT_EQ(Prefs::GetInt("_PROD_KEY_Cart_2", -1), 3);
}

}  // namespace
}  // namespace kl
