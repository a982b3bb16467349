#pragma once
// The shop page: tabs of carts and skins, paged sub pages of tiles, the unlock-random roulette,
// free coins for a rewarded ad, the turning preview of the equipped product. It keeps its own
// 64-bit copy of the balance while open; the session reads it back on close.

#include <cstdint>
#include <functional>
#include <vector>

#include "game/session/SessionLinks.h"
#include "platform/core/Component.h"
#include "platform/tween/Tween.h"
#include "shop/Products.h"

namespace kl {

class BackButton;
class BuyItemButton;
class BuyItemMasterPage;
class BuyItemSubPage;
class Button;
class Graphic;
class Image;
class Light;
class Preview;
class ScaleTweener;
class Text;
class UnlockAsYouGoDescription;
class UnlockWithKeyDescription;
class UpperTabButton;

class UnlockRandomButton final : public Behaviour {
public:
    Ref<Button> btn;
    Ref<Text> coinNumTxt;
    Ref<ScaleTweener> pulse;
};

class FreeCoinButton final : public Behaviour {
public:
    Ref<Button> btn;
    Ref<Text> coinNumTxt;
};

class MiddleLeftButton final : public Behaviour {
public:
    Ref<Button> btn;
};

class MiddleRightButton final : public Behaviour {
public:
    Ref<Button> btn;
};

/// The roulette's timing: about 0.6 s per candidate, single precision as authored.
float RouletteEffectTime(int candidates);

class ShopUIPage final : public Behaviour, public IShopPage {
public:
    // Authored.
    Ref<BackButton> backBtn;
    std::vector<Ref<UpperTabButton>> tabButton;
    Ref<UnlockRandomButton> unlockBtn;
    Ref<Text> unlockRandomTxt, unlockRandomCoinNumTxt;
    Ref<Image> unlockRandomBtnImage, unlockRandomBtnCoinImage;
    Ref<FreeCoinButton> freeCoinBtn;
    Ref<MiddleLeftButton> leftBtn;
    Ref<MiddleRightButton> rightBtn;
    Ref<Text> coinNumText;
    Ref<Text> subPageInfoText;
    Ref<Transform> coinHUD;
    Ref<GameObject> coinEffect;
    Ref<Light> shopLight;
    std::vector<Ref<BuyItemButton>> allProductButtons;
    /// What ShowPage and HidePage switch: the page's canvas and the preview stage.
    Ref<GameObject> pageRoot, previewStage;
    Ref<Preview> preview;
    Ref<UnlockWithKeyDescription> unlockWithKey;
    Ref<UnlockAsYouGoDescription> unlockAsYouGo;

    AuthoredEvent<> onOpened;
    OnDoAnything<BuyItemMasterPage*, BuyItemMasterPage*> onChangeMasterPage;
    OnDoAnything<BuyItemSubPage*, BuyItemSubPage*> onChangeSubPage;

    // Run time.
    int64_t coinNumber = 1500;
    int64_t coinNumForUINow = 0;
    Ref<BuyItemMasterPage> currentMasterPage;
    Ref<BuyItemSubPage> currentSubPage;
    Ref<UpperTabButton> currentTab;
    std::function<void()> videoAdCall;
    std::function<bool()> adAvailability;
    std::vector<Ref<GameObject>> disposableCoins;
    Ref<Light> gameLight;

    static inline int CurrentCartSubPage = 0;
    static inline int CurrentCharacterSubPage = 0;
    static inline bool WasThereAnyChangeInSubPageScrollState = false;
    static constexpr const char* kSubPageCartKey = "_SUB_PAGE_CART_";
    static constexpr const char* kSubPageSkinKey = "_SUB_PAGE_SKIN_";
    static int SelectedSubPageForCart();
    static void SetSelectedSubPageForCart(int page);
    static int SelectedSubPageForCharacter();
    static void SetSelectedSubPageForCharacter(int page);

    // ---- what the session asks (IShopPage) ----
    void InitialiseProducts() override;
    void RefreshProducts() override;
    int ProductButtonCount() const override { return static_cast<int>(allProductButtons.size()); }
    ShopButtonStatus ProductButton(int index) const override;
    void UpdateCoin(int64_t coins) override;
    int64_t CoinNumber() const override { return coinNumber; }
    void SetAdvertisement(std::function<void()> call, std::function<bool()> availability) override;
    void VideoAdCompletion(bool success) override;
    void ShowPage() override;
    void HidePage() override;
    OnDoAnything<>& BackPressed() override { return backPressed_; }

    /// The catalogue built from the tiles (the session hands it to the karts).
    const UnlockableProducts* Catalogue() const override { return &catalogue_; }
    BuyItemMasterPage* CurrentMasterPage() const;
    BuyItemSubPage* CurrentSubPage() const;
    bool IsOpen() const { return open_; }
    bool RouletteRunning() const { return IsRoutineRunning(roulette_); }
    bool CoinFlightRunning() const { return IsRoutineRunning(coinFlight_); }

    // ---- the page's own flows ----
    void ClickOnTab(UpperTabButton* tab, bool tapped);
    void RefreshAllTiles();
    /// Both return whether the button may be used.
    bool RefreshUnlockRandomButton();
    bool RefreshFreeCoinButton();
    void RefreshUnlockWithKeyUI() { RefreshButtons(); }
    void RefreshUnlockAsYouGoUI() { RefreshButtons(); }
    void OnUnlockRandomClick();
    void OnFreeCoinClick();
    void OnLeftClick();
    void OnRightClick();
    void UpdateLeftRightButtons();
    /// A tile asks for a rewarded ad; its result goes back to that tile.
    void RequestRewardedAdFor(BuyItemButton* tile);
    /// The preview shows the current master page's Selected tile.
    void ShowSelectedInPreview();
    /// The tile made Selected by an unlock route (keys, unlock as you play): its master page's
    /// other Selected tile becomes Normal, its sub page is remembered, and the product applied.
    void SelectWonProduct(const std::string& productID) override;
    BuyItemButton* FindTile(const std::string& productID) const;
    /// Runs the roulette over these candidates; `onFinallySelected` gets the winner.
    void ChoseSelectableRandom(BuyItemMasterPage* master, std::vector<BuyItemButton*> candidates,
                               std::function<void(BuyItemButton*)> onFinallySelected);

    void Awake() override;
    void OnDestroy() override;
    void DeclareImplementations(Implementations& out) override { out.Add<ShopUIPage, IShopPage>(this); }

private:
    void Opened();
    void Closed();
    void WireControls();
    void OnPageEvent(BuyItemMasterPage* master, bool landed, int page);
    void RefreshButtons() {
        RefreshUnlockRandomButton();
        RefreshFreeCoinButton();
    }
    void SetControlsInteractable(bool tabsAndArrows, bool freeCoin, bool back);
    void DimUnlockRandom();
    void SetUnlockRandomLooks(bool usable);
    void ShowCoinText(int64_t coins);
    void ResetCoinHud();
    Routine ScrollToRememberedLater();
    Routine UpdateLeftRightAtEndOfFrame();
    Routine Roulette(Ref<BuyItemMasterPage> master, std::vector<Ref<BuyItemButton>> candidates,
                     std::function<void(BuyItemButton*)> onFinallySelected);
    Routine CoinFlight(int64_t reward);

    UnlockableProducts catalogue_;
    OnDoAnything<> backPressed_;
    Ref<BuyItemButton> adTile_;
    bool open_ = false;
    RoutineHandle roulette_, coinFlight_, leftRight_, scrollLater_;
    Tween countUp_;
    static inline Tween speedUp_;
    float stepDelay_ = 0.3f;
};

}  // namespace kl
