#pragma once
// What the level session needs of the parts around it: the shop page, the camera stack, the level's
// rider and train, the key slots, chest room, end chest, multiplier blocks, coin fly and unlock
// previews.
// Each owner implements the interface on its own component and declares it to the engine's registry
// (platform/core/Implementers.h); the session finds it there. A part that is missing is skipped.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/road/RoadEndLinks.h"
#include "platform/core/Events.h"

namespace kl {

class Button;
class UnlockableProducts;

/// One product button of the shop as the HUD's shop button counts it.
struct ShopButtonStatus {
    bool unlockedOrSelected = false;  // its state is Normal or Selected
    bool onNormalSubPage = false;     // its sub page is of type Normal (bought with coins)
    int64_t unlockCoinCost = 0;       // that sub page's price
};

/// The shop page, opened from the HUD's shop button.
class IShopPage {
public:
    virtual ~IShopPage() = default;
    /// Once, at the session's creation: catalogue, unlock with keys, unlock as you play, then every
    /// product button restored and re-applied (`InitItem`).
    virtual void InitialiseProducts() = 0;
    /// At every level start: every product button refreshed (`ProductRefresh`).
    virtual void RefreshProducts() = 0;
    virtual int ProductButtonCount() const = 0;
    virtual ShopButtonStatus ProductButton(int index) const = 0;
    /// The balance handed in on open (`UpdateCoin`) and the shop's 64-bit copy read back on close.
    virtual void UpdateCoin(int64_t coins) = 0;
    virtual int64_t CoinNumber() const = 0;
    /// The rewarded ad the shop may ask for; the session passes its result to `VideoAdCompletion`.
    virtual void SetAdvertisement(std::function<void()> videoAdCall, std::function<bool()> availability) = 0;
    virtual void VideoAdCompletion(bool success) = 0;
    /// Shows or hides the page itself (the session switches the canvases and the preview world).
    virtual void ShowPage() = 0;
    virtual void HidePage() = 0;
    /// Raised when the page's back button is pressed; the session closes the shop.
    virtual OnDoAnything<>& BackPressed() = 0;
    /// The products the tiles sell, for the karts to equip by id.
    virtual const UnlockableProducts* Catalogue() const = 0;
    /// A product won by an unlock route: its tile becomes Selected (the master page's other one
    /// Normal), its sub page is remembered, and the product is equipped.
    virtual void SelectWonProduct(const std::string& productID) = 0;
};

/// How an unlock offer ended.
enum class ItemState : int {
    Acquired = 0,
    Cancelled = 1,
    Runout = 2,
    AdFailure = 3,
    NotYetTimeForAcquisition = 4
};

/// The unlock-as-you-play offer of the level-complete panel: the bar moved by the finished level
/// and, once it is full, the next product for a rewarded ad.
class IUnlockOffer {
public:
    virtual ~IUnlockOffer() = default;
    /// Whether a product is on offer this level; `isCart` tells which kind.
    virtual bool HasOfferItem(bool& isCart) const = 0;
    /// The bar fills this level, so the offer is made and the next button waits for its answer.
    virtual bool OfferWillReach() const = 0;
    /// Shows the bar and, when it fills, the offer. `nextButton` stays non-interactive until the
    /// answer; `adCall` shows a rewarded ad whose result goes to `OfferAdResult`; `onDone` gets
    /// how it ended and the product's id.
    virtual void ShowOffer(Button* nextButton, std::function<void()> adCall,
                           std::function<void(ItemState, const std::string&)> onDone) = 0;
    virtual void OfferAdResult(bool success) = 0;
};

/// The interface camera stacked over the main camera while the shop or a preview is open.
class IUiCameraStack {
public:
    virtual ~IUiCameraStack() = default;
    virtual void AddUiCameraToStack() = 0;
    virtual void RemoveUiCameraFromStack() = 0;
};

/// The level's rider as the session follows it.
class ISessionPlayer {
public:
    virtual ~ISessionPlayer() = default;
    /// Share of the road travelled, 0..1.
    virtual float RunProgress() const = 0;
    /// The first tap has set the run going.
    virtual bool RunGoing() const = 0;
    virtual AuthoredEvent<>& RunStarted() = 0;
    virtual AuthoredEvent<>& DeathStarted() = 0;
    /// Every frame of movement.
    virtual AuthoredEvent<>& Moved() = 0;
};

/// The level's kart train as the session counts and revives it.
class ISessionTrain {
public:
    virtual ~ISessionTrain() = default;
    virtual int TrainKartCount() const = 0;
    /// The kart at index k of the train (0 is the head), or null outside it.
    virtual GameObject* TrainKartObject(int k) const = 0;
    virtual void ReviveTrain() = 0;
};

/// The chest-key slots of the HUD.
class IKeySlots {
public:
    virtual ~IKeySlots() = default;
    /// Shows the stored key count and sets the key images to transparent white.
    virtual void ResetKeySlots() = 0;
    virtual void SetActiveKeySlotUI(bool active, bool animate) = 0;
};

/// The chest room and the hand-over to it when three keys are held.
class IChestRoom {
public:
    virtual ~IChestRoom() = default;
    virtual void DoReset() = 0;
    /// Hides the room, its preview root and its cameras.
    virtual void HideRoom() = 0;
    /// Starts the hand-over; the session waits while `ChestWorkRunning` is true.
    virtual void StartLuckChestWork() = 0;
    virtual bool ChestWorkRunning() const = 0;
};

/// The chest at the end of the road.
class IEndChest {
public:
    virtual ~IEndChest() = default;
    virtual void DoReset() = 0;
    /// Opens the lid; the coins are thrown as the opening's anticipation ends.
    virtual void OpenChest() = 0;
};

/// The multiplier blocks at the road's end.
class IMultiplierBlocks {
public:
    virtual ~IMultiplierBlocks() = default;
    virtual void DoReset() = 0;
    /// Where the glide goes for a train of `karts` out of the `maxKarts` placed in the level.
    virtual LevelEndTargetData TargetFor(int karts, int maxKarts) = 0;
};

/// Coins flying to the HUD's counter.
class ICoinFly {
public:
    virtual ~ICoinFly() = default;
    virtual void DoReset() = 0;
    virtual void SetFlyActive(bool active) = 0;
    /// Bursts the coins towards the counter; `onComplete` (may be empty) once all have arrived. A new
    /// claim while one runs finishes the old one's callback at once.
    virtual void Claim(std::function<void()> onComplete) = 0;
    /// Raised as each coin reaches the counter.
    virtual OnDoAnything<>& CoinReachedHud() = 0;
    /// Raised when the first coin of a claim arrives, once until the next reset.
    virtual OnDoAnything<>& CoinStartedToEnterHud() = 0;
};

/// The unlock panels' previews (unlock as you play, unlock with keys).
class IUnlockPreviews {
public:
    virtual ~IUnlockPreviews() = default;
    /// Hides the preview roots and disables their cameras.
    virtual void HidePreviews() = 0;
};

}  // namespace kl
