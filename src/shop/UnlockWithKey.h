#pragma once
// Unlock with keys: the products the chest room offers as its best prize, one at a time.

#include <string>
#include <vector>

#include "game/chest_room/ChestRoomLinks.h"
#include "platform/core/Component.h"
#include "platform/core/Implementers.h"
#include "shop/UnlockAsYouGo.h"

namespace kl {

class Animator;
class Texture2D;

struct UnlockWithKeyItem {
    std::string productID;
    bool isItCartType = true;
    Ref<GameObject> uiObject, previewObject;
    Ref<Animator> previewAnimatorForSkin;
    /// The prize picture shown on the chests (a content path of a PNG).
    std::string previewSprite;

    bool Acquired() const { return acquired_; }
    bool CancelledByUser() const { return cancelled_; }
    void SetAcquired(bool value);
    void SetCancelledByUser(bool value);
    void ReadFlags();
    static void Describe(FieldBuilder<UnlockWithKeyItem>& b);

private:
    bool acquired_ = false;
    bool cancelled_ = false;
};

class UnlockWithKeyDescription final : public Behaviour, public IChestPrize {
public:
    std::vector<UnlockWithKeyItem> items;

    void Init();
    /// The prize to offer: the first open item, else the first not won, else null.
    UnlockWithKeyItem* GetFirstAvailableItem() { return FirstAvailable(items); }
    std::vector<UnlockWithKeyItem>& Items() { return items; }

    /// The chest room opens: the prize is chosen and counted as declined until it is won. Returns
    /// the prize id, "" without one.
    std::string OfferPrize();
    /// The chest room's result: a won prize is owned and equipped through the shop's tiles.
    void OnDecideBestRewardOrNot(bool bestReward);
    UnlockWithKeyItem* CurrentKeyItem() const { return current_; }

    // The chest room's side. The flags are read again each time: the room may open (or resume
    // after a kill) before the shop has read them.
    ChestPrize OfferChestPrize() override;
    ChestPrize ResumeChestPrize(const std::string& productID) override;
    void ShowChestPrizePreview(const std::string& productID) override;
    void DecideChestPrize(bool won) override { OnDecideBestRewardOrNot(won); }

    void DeclareImplementations(Implementations& out) override { out.Add<IChestPrize>(this); }

private:
    ChestPrize PrizeOf(const UnlockWithKeyItem* item) const;

    UnlockWithKeyItem* current_ = nullptr;
};

}  // namespace kl
