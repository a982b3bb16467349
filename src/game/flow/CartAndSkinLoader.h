#pragma once
// The catalogue of cart and rider models that every kart builds its look from. Loaded once at boot
// and kept by the level manager; it never changes afterwards.

#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/GameObject.h"

namespace kl {

/// Distances that move a cart's front and back attachment points and the rider's seat.
struct CartOffset {
    float front = 0;
    float back = 0;
    float characterForward = 0;
    float characterHeight = 0;
    static void Describe(FieldBuilder<CartOffset>& b);
};

struct CartPreloadItem {
    int cart = 0;  // the cart kind's value; becomes the Cart enumeration with the product catalogue
    AssetReference model;
    CartOffset offset;
    static void Describe(FieldBuilder<CartPreloadItem>& b);
};

struct SkinPreloadItem {
    int skin = 0;  // the character's value; becomes the Character enumeration with the catalogue
    std::vector<AssetReference> variants;
    static void Describe(FieldBuilder<SkinPreloadItem>& b);
};

class CartAndSkinLoader final : public Behaviour {
public:
    std::vector<CartPreloadItem> carts;
    std::vector<SkinPreloadItem> skins;

    void DeclareImplementations(Implementations& out) override { out.Add<CartAndSkinLoader>(this); }
    const CartPreloadItem* FindCart(int cart) const;
    /// Field rules: every entry's number is a kind the shop has (checked at load and by validate).
    static void CheckCarts(const std::vector<CartPreloadItem>& carts, ReadContext& ctx);
    static void CheckSkins(const std::vector<SkinPreloadItem>& skins, ReadContext& ctx);
    const SkinPreloadItem* FindSkin(int skin) const;
};

}  // namespace kl
