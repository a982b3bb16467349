#include "game/flow/CartAndSkinLoader.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

void CartOffset::Describe(FieldBuilder<CartOffset>& b) {
    b.Field("front", &CartOffset::front)
        .Field("back", &CartOffset::back)
        .Field("characterForward", &CartOffset::characterForward)
        .Field("characterHeight", &CartOffset::characterHeight);
}

void CartPreloadItem::Describe(FieldBuilder<CartPreloadItem>& b) {
    b.Field("cart", &CartPreloadItem::cart)
        .Field("model", &CartPreloadItem::model)
        .Field("offset", &CartPreloadItem::offset);
}

void SkinPreloadItem::Describe(FieldBuilder<SkinPreloadItem>& b) {
    b.Field("skin", &SkinPreloadItem::skin).Field("variants", &SkinPreloadItem::variants);
}

const CartPreloadItem* CartAndSkinLoader::FindCart(int cart) const {
    for (const auto& c : carts)
        if (c.cart == cart) return &c;
    return nullptr;
}

const SkinPreloadItem* CartAndSkinLoader::FindSkin(int skin) const {
    for (const auto& s : skins)
        if (s.skin == skin) return &s;
    return nullptr;
}

}  // namespace kl
