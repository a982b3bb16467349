/*
 * Picks the product the chest room offers as its best prize, remembers it in current_ and records
 * the outcome in the item's two stored flags. OfferChestPrize or ResumeChestPrize comes first,
 * since both reload the flags and choose the pending item. OnDecideBestRewardOrNot then settles
 * that item and does nothing when none is pending. The preview call works from the product id
 * alone and leaves this state untouched.
 */
#include "shop/UnlockWithKey.h"

#include "game/karts/Kart.h"
#include "game/session/SessionLinks.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Implementers.h"
#include "platform/render/Animator.h"
#include "shop/ProductPicture.h"
#include "shop/Products.h"

namespace kl {

KL_REGISTER_TYPE(UnlockWithKeyDescription, "UnlockWithKeyDescription") {
    b.Field("items", &UnlockWithKeyDescription::items);
}

void UnlockWithKeyItem::SetAcquired(bool value) {
    acquired_ = value;
    StoredFlag::Write(ProductKeys::KeyChestAcquisition(productID), value);
}

void UnlockWithKeyItem::SetCancelledByUser(bool value) {
    cancelled_ = value;
    StoredFlag::Write(ProductKeys::KeyChestCancel(productID), value);
}

// An absent key reads as false, so a product that was never offered starts out open: neither
// acquired nor cancelled.
void UnlockWithKeyItem::ReadFlags() {
    acquired_ = StoredFlag::Read(ProductKeys::KeyChestAcquisition(productID));
    cancelled_ = StoredFlag::Read(ProductKeys::KeyChestCancel(productID));
}

void UnlockWithKeyItem::Describe(FieldBuilder<UnlockWithKeyItem>& b) {
    b.Field("productID", &UnlockWithKeyItem::productID)
        .Field("isItCartType", &UnlockWithKeyItem::isItCartType)
        .Field("uiObject", &UnlockWithKeyItem::uiObject)
        .Field("previewObject", &UnlockWithKeyItem::previewObject)
        .Field("previewAnimatorForSkin", &UnlockWithKeyItem::previewAnimatorForSkin)
        .Field("previewSprite", &UnlockWithKeyItem::previewSprite);
}

void UnlockWithKeyDescription::Init() {
    for (auto& item : items) item.ReadFlags();
    // A decision that arrives before the next offer then finds nothing to settle.
    current_ = nullptr;
}

std::string UnlockWithKeyDescription::OfferPrize() {
    // Repeated offers rotate, because each one marks its item cancelled. With A and B both open,
    // the first call gives A, the second B, and the third finds none open and falls back to A.
    current_ = GetFirstAvailableItem();
    if (!current_) return "";
    // Leaving the room without the prize counts as declined.
    current_->SetCancelledByUser(true);
    return current_->productID;
}

void UnlockWithKeyDescription::OnDecideBestRewardOrNot(bool bestReward) {
    UnlockWithKeyItem* item = current_;
    if (!item) return;
    // current_ stays set after a loss, so a later win for the same offer is still accepted.
    if (!bestReward) {
        item->SetCancelledByUser(true);
        item->SetAcquired(false);
        return;
    }
    // Owned even when no catalogue can equip it yet; the shop (when there) equips through its tile.
    MarkProductOwned(item->productID);
    if (IShopPage* shop = Implementers::Find<IShopPage>())
        shop->SelectWonProduct(item->productID);
    else
        Kart::SetProductItem(item->productID);
    item->SetAcquired(true);
    // OfferPrize stored the item as cancelled, so a win has to clear that mark again.
    item->SetCancelledByUser(false);
    // Won once: a late "not won" must not take it back, nor a second win equip it again.
    current_ = nullptr;
}

ChestPrize UnlockWithKeyDescription::PrizeOf(const UnlockWithKeyItem* item) const {
    if (!item) return {};
    return {item->productID, item->isItCartType,
            item->previewSprite.empty() ? nullptr : ProductPicture::Load(item->previewSprite)};
}

ChestPrize UnlockWithKeyDescription::OfferChestPrize() {
    Init();
    OfferPrize();
    return PrizeOf(current_);
}

// Sets the pending item without marking it cancelled. An unknown id leaves current_ null and gives
// an empty prize.
ChestPrize UnlockWithKeyDescription::ResumeChestPrize(const std::string& productID) {
    Init();
    for (auto& item : items) {
        if (item.productID != productID) continue;
        // A prize already won still shows; it is not decided again.
        if (!item.Acquired()) current_ = &item;
        return PrizeOf(&item);
    }
    return {};
}

void UnlockWithKeyDescription::ShowChestPrizePreview(const std::string& productID) {
    const auto show = [](const Ref<GameObject>& go, bool on) {
        if (GameObject* g = go.Get()) g->SetActive(on);
    };
    // Items that don't match are switched off too, so the previous preview disappears and an empty
    // id hides them all.
    for (const auto& item : items) {
        const bool on = !productID.empty() && item.productID == productID;
        show(item.uiObject, on);
        show(item.previewObject, on);
        if (Animator* a = item.previewAnimatorForSkin.Get()) a->SetEnabled(on && !item.isItCartType);
    }
}

}  // namespace kl
