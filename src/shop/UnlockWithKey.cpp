#include "shop/UnlockWithKey.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Implementers.h"
#include "platform/render/Animator.h"
#include "shop/Products.h"
#include "shop/ShopUIPage.h"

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
    current_ = nullptr;
}

std::string UnlockWithKeyDescription::OfferPrize() {
    current_ = GetFirstAvailableItem();
    if (!current_) return "";
    // Leaving the room without the prize counts as declined.
    current_->SetCancelledByUser(true);
    return current_->productID;
}

void UnlockWithKeyDescription::OnDecideBestRewardOrNot(bool bestReward) {
    UnlockWithKeyItem* item = current_;
    if (!item) return;
    if (!bestReward) {
        item->SetCancelledByUser(true);
        item->SetAcquired(false);
        return;
    }
    if (auto* shop = dynamic_cast<ShopUIPage*>(Implementers::Find<IShopPage>()))
        shop->SelectWonProduct(item->productID);
    item->SetAcquired(true);
    item->SetCancelledByUser(false);
}

}  // namespace kl
