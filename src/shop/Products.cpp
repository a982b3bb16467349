/*
 * Names the products and keeps track of what the player owns. Ids come from a tile's object name
 * or its kind number, and ownership and the equipped pair are read from preferences on each call
 * rather than cached. UnlockableProducts is a list built from the tiles by Init, which has to run
 * before lookups can find anything.
 */
#include "shop/Products.h"

#include <array>

#include "platform/prefs/Prefs.h"

namespace kl {
namespace {

// Builds one table per enum type and count. The prefix is used only on the first call, so each
// instantiation must keep to a single prefix.
template <typename E, int N>
std::span<const EnumEntry<E>> NamedKinds(const char* prefix) {
    // Names live as long as the program: built once, never moved.
    static const std::array<std::string, N + 1> names = [prefix] {
        std::array<std::string, N + 1> n;
        n[0] = "Invalid";
        for (int i = 1; i <= N; ++i) n[i] = std::string(prefix) + std::to_string(i);
        return n;
    }();
    // Entries point into the strings of names, which must therefore be built first and stay
    // unchanged. From 1 up, index and value agree: entry 7 holds value 7.
    static const std::array<EnumEntry<E>, N + 1> entries = [] {
        std::array<EnumEntry<E>, N + 1> e{};
        e[0] = {names[0].c_str(), static_cast<E>(-1)};
        for (int i = 1; i <= N; ++i) e[i] = {names[i].c_str(), static_cast<E>(i)};
        return e;
    }();
    return entries;
}

}  // namespace

// 1 and 50 are the last values to get a name; 0, 51 and -1 all give "Invalid".
std::string CartName(Cart cart) {
    const int n = static_cast<int>(cart);
    return n >= 1 && n <= kCartKinds ? "Cart_" + std::to_string(n) : "Invalid";
}

std::string CharacterName(Character character) {
    const int n = static_cast<int>(character);
    return n >= 1 && n <= kSkinKinds ? "Skin_" + std::to_string(n) : "Invalid";
}

bool IsProductOwned(std::string_view id) {
    // The default of -1 stands for an absent flag, so even a stored 0 counts as owned.
    return Prefs::GetInt(ProductKeys::UnlockFlag(id), -1) >= 0;
}
void MarkProductOwned(std::string_view id) {
    Prefs::SetInt(ProductKeys::UnlockFlag(id), 1);
}
Cart EquippedCart() {
    return CartKind(Prefs::GetInt(ProductKeys::kGameCartNo, 1));
}
Character EquippedCharacter() {
    return SkinKind(Prefs::GetInt(ProductKeys::kGamePlayerNo, 1));
}

std::string ProductIdOf(bool useObjectNameAsProductID, const std::string& objectName, bool isItCart,
                        Cart cart, Character character) {
    if (useObjectNameAsProductID) return objectName;
    return isItCart ? CartName(cart) : CharacterName(character);
}

// Ids and kinds are copied, so later changes to a tile need another Init. Clearing destroys the
// old entries, and pointers to them must not be kept across a call.
void UnlockableProducts::Init(std::span<IProductTile* const> tiles) {
    products.clear();
    for (IProductTile* tile : tiles) {
        if (!tile) continue;
        if (tile->IsItCart()) {
            products.push_back(
                std::make_unique<CartProductID>(tile->GetProductID(), tile->CartIfApplicable()));
        } else {
            products.push_back(
                std::make_unique<CharacterProductID>(tile->GetProductID(), tile->CharacterIfApplicable()));
        }
    }
}

void UnlockableProducts::GetDataForProductID(std::string_view productID, int& productEnumeration,
                                             ProductType& productType, bool& unlocked) const {
    productEnumeration = -1;
    unlocked = false;
    // The first match wins when tiles share an id. Ownership is looked up now, so a purchase made
    // after Init is seen.
    for (const auto& p : products) {
        if (p->ProductID() != productID) continue;
        productEnumeration = p->ProductEnumeration();
        productType = p->GetProductType();
        unlocked = IsProductOwned(productID);
        return;
    }
}

}  // namespace kl

// "Invalid" takes the first slot, giving 50 + 1 = 51 entries.
std::span<const kl::EnumEntry<kl::Cart>> kl::EnumTraits<kl::Cart>::Entries() {
    return kl::NamedKinds<kl::Cart, kl::kCartKinds>("Cart_");
}
// Likewise 32 + 1 = 33 entries for the skins.
std::span<const kl::EnumEntry<kl::Character>> kl::EnumTraits<kl::Character>::Entries() {
    return kl::NamedKinds<kl::Character, kl::kSkinKinds>("Skin_");
}
