#pragma once
// What the shop sells: cart kinds and rider skins, named by product ids, with ownership and the
// equipped pair kept in the preference store.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Fields.h"
#include "platform/core/GameObject.h"

namespace kl {

enum class Cart : int { Invalid = -1 };       // Cart_1 … Cart_50 are 1 … 50
enum class Character : int { Invalid = -1 };  // Skin_1 … Skin_32 are 1 … 32

inline constexpr int kCartKinds = 50;
inline constexpr int kSkinKinds = 32;

constexpr Cart CartKind(int n) {
    return static_cast<Cart>(n);
}
constexpr Character SkinKind(int n) {
    return static_cast<Character>(n);
}

/// "Cart_7", "Skin_12"; "Invalid" for anything outside the ranges.
std::string CartName(Cart cart);
std::string CharacterName(Character character);

enum class ProductType { Cart, Character };

/// The preference keys of a product id, and of the equipped pair.
struct ProductKeys {
    static constexpr std::string_view kGameCartNo = "_Game_Cart_No_";
    static constexpr std::string_view kGamePlayerNo = "_Game_Player_No_";
    static std::string UnlockFlag(std::string_view id) {
        return "_ProductUnlockFlag_ForID_" + std::string(id);
    }
    static std::string State(std::string_view id) { return "_PROD_KEY_" + std::string(id); }
    static std::string AdWatchCount(std::string_view id) { return "_Prod_Ad_Watch_Count" + std::string(id); }
    static std::string Acquisition(std::string_view id) { return std::string(id) + "_acquisitionFlag_"; }
    static std::string Cancel(std::string_view id) { return std::string(id) + "_cancelFlag_"; }
    static std::string KeyChestAcquisition(std::string_view id) {
        return std::string(id) + "_acquisitionFlag_keyChest_";
    }
    static std::string KeyChestCancel(std::string_view id) {
        return std::string(id) + "_cancelFlag_keyChest_";
    }
};

/// Ownership: the unlock flag reads ≥ 0 (absent is −1). The game only ever writes 1.
bool IsProductOwned(std::string_view id);
void MarkProductOwned(std::string_view id);
/// The equipped pair the karts use: cart kind 1 and skin 1 on a fresh install.
Cart EquippedCart();
Character EquippedCharacter();

class IAcquireableProduct {
public:
    virtual ~IAcquireableProduct() = default;
    virtual const std::string& ProductID() const = 0;
    virtual int ProductEnumeration() const = 0;
    virtual ProductType GetProductType() const = 0;
};

class CartProductID final : public IAcquireableProduct {
public:
    std::string productID = "cart1";
    Cart cart = CartKind(1);

    CartProductID() = default;
    CartProductID(std::string id, Cart c) : productID(std::move(id)), cart(c) {}
    const std::string& ProductID() const override { return productID; }
    int ProductEnumeration() const override { return static_cast<int>(cart); }
    ProductType GetProductType() const override { return ProductType::Cart; }
};

class CharacterProductID final : public IAcquireableProduct {
public:
    std::string productID = "char1";
    Character character = SkinKind(1);

    CharacterProductID() = default;
    CharacterProductID(std::string id, Character c) : productID(std::move(id)), character(c) {}
    const std::string& ProductID() const override { return productID; }
    int ProductEnumeration() const override { return static_cast<int>(character); }
    ProductType GetProductType() const override { return ProductType::Character; }
};

/// What the catalogue needs of a shop tile (the shop page's product buttons implement it).
class IProductTile {
public:
    virtual ~IProductTile() = default;
    /// The tile object's name when it is used as the id, else the name of its cart or skin value.
    virtual std::string GetProductID() const = 0;
    virtual bool IsItCart() const = 0;
    virtual Cart CartIfApplicable() const = 0;
    virtual Character CharacterIfApplicable() const = 0;
};

/// The product id of a tile from its parts, as every tile names its product.
std::string ProductIdOf(bool useObjectNameAsProductID, const std::string& objectName, bool isItCart,
                        Cart cart, Character character);

/// Maps product ids to their cart or skin values, one entry per shop tile in tile order.
class UnlockableProducts {
public:
    std::vector<std::unique_ptr<IAcquireableProduct>> products;

    /// Rebuilds the list from the tiles; null entries are skipped.
    void Init(std::span<IProductTile* const> tiles);

    /// The first entry with this id (exact comparison): its value, type and whether it is owned.
    /// Without a match the value is −1, not owned, and the type is left as passed.
    void GetDataForProductID(std::string_view productID, int& productEnumeration, ProductType& productType,
                             bool& unlocked) const;
};

}  // namespace kl

// Content names the kinds as "Cart_7" / "Skin_12" (or by number).
template <>
struct kl::EnumTraits<kl::Cart> {
    static std::span<const kl::EnumEntry<kl::Cart>> Entries();
};
template <>
struct kl::EnumTraits<kl::Character> {
    static std::span<const kl::EnumEntry<kl::Character>> Entries();
};
