#pragma once
// What the level session needs of the parts around it: the shop page, the camera stack, and (added
// as they are built) the key slots, chest room, end chest, multiplier blocks, coin fly and x-bonus.
// Each owner implements the interface on its own component and declares it to the engine's registry
// (platform/core/Implementers.h); the session finds it there. A part that is missing is skipped.

#include <cstdint>
#include <functional>

#include "platform/core/Events.h"

namespace kl {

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
};

/// The interface camera stacked over the main camera while the shop or a preview is open.
class IUiCameraStack {
public:
    virtual ~IUiCameraStack() = default;
    virtual void AddUiCameraToStack() = 0;
    virtual void RemoveUiCameraFromStack() = 0;
};

}  // namespace kl
