/*
 * Finds cart and skin entries by kind number and checks those numbers against the shop's ranges.
 * The Describe functions name the fields as they appear in the data, and both checks share one
 * template that reports through the read context. Lookups scan from the front, so an entry's
 * number matters, not its position.
 */
#include "game/flow/CartAndSkinLoader.h"

#include "platform/assets/TypeRegistry.h"
#include "shop/Products.h"

namespace kl {

namespace {
// A catalogue entry names a model the shop has: a number outside the kinds would never be shown.
template <typename Item>
void CheckKinds(const std::vector<Item>& items, int Item::*kind, const char* field, int kinds,
                ReadContext& ctx) {
    // Goes on after an error, so one pass reports every bad entry.
    for (size_t i = 0; i < items.size(); ++i) {
        const int k = items[i].*kind;
        // Kinds count from 1: with 5 kinds, 1 and 5 pass while 0 and 6 are reported.
        if (k >= 1 && k <= kinds) continue;
        // Index and field name are pushed only for a bad entry, and held in named locals so they
        // last through the Error call.
        auto at = ctx.Push(i);
        auto key = ctx.Push(field);
        ctx.Error(fmt::format("{} {} is not one of the {} kinds (1 to {})", field, k, field, kinds));
    }
}
}  // namespace

void CartAndSkinLoader::CheckCarts(const std::vector<CartPreloadItem>& carts, ReadContext& ctx) {
    CheckKinds(carts, &CartPreloadItem::cart, "cart", kCartKinds, ctx);
}

void CartAndSkinLoader::CheckSkins(const std::vector<SkinPreloadItem>& skins, ReadContext& ctx) {
    CheckKinds(skins, &SkinPreloadItem::skin, "skin", kSkinKinds, ctx);
}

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

// If a number is listed twice, the first entry wins. The pointer aims into carts, so changing that
// list can leave it dangling.
const CartPreloadItem* CartAndSkinLoader::FindCart(int cart) const {
    for (const auto& c : carts)
        if (c.cart == cart) return &c;
    return nullptr;
}

// Returns null for a kind not listed; CheckSkins tests the range, not that every kind is present.
const SkinPreloadItem* CartAndSkinLoader::FindSkin(int skin) const {
    for (const auto& s : skins)
        if (s.skin == skin) return &s;
    return nullptr;
}

}  // namespace kl
