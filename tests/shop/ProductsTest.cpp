/*
 * Tests how shop products get their ids, how ownership is stored and how the catalogue finds a
 * product again. A tile supplies an id and a cart or skin, Init turns the tiles into products, and
 * a lookup by id returns the kind together with the owned state. Ownership lives in preferences,
 * which the fixture keeps in memory, so each test starts as a fresh install.
 */
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/prefs/Prefs.h"
#include "shop/Products.h"

using namespace kl;

namespace {

// Kept apart from Tile because Tile has a base and a constructor, which rule out designated
// initialisers; this plain struct lets a test name just the fields it needs.
struct TileData {
    bool useName = false;
    std::string objectName;
    bool cart = true;
    Cart cartValue = CartKind(1);
    Character skinValue = SkinKind(1);
};

struct Tile final : IProductTile {
    TileData d;
    explicit Tile(TileData data) : d(std::move(data)) {}
    std::string GetProductID() const override {
        return ProductIdOf(d.useName, d.objectName, d.cart, d.cartValue, d.skinValue);
    }
    bool IsItCart() const override { return d.cart; }
    Cart CartIfApplicable() const override { return d.cartValue; }
    Character CharacterIfApplicable() const override { return d.skinValue; }
};

class ProductsTest : public ::testing::Test {
protected:
    void SetUp() override { Prefs::UseMemory(); }
    void TearDown() override { Prefs::Close(); }
};

}  // namespace

// Being equipped and being owned are separate: cart 1 is ridden from the start, yet has no
// ownership flag until it is marked.
TEST_F(ProductsTest, FreshInstallRidesCartOneWithSkinOneAndOwnsNothing) {
    EXPECT_EQ(EquippedCart(), CartKind(1));
    EXPECT_EQ(EquippedCharacter(), SkinKind(1));
    EXPECT_FALSE(IsProductOwned("Cart_1"));
    MarkProductOwned("Cart_1");
    EXPECT_TRUE(IsProductOwned("Cart_1"));
    EXPECT_EQ(Prefs::GetInt("_ProductUnlockFlag_ForID_Cart_1", -1), 1);
}

TEST_F(ProductsTest, TilesNameTheirProducts) {
    Tile byValue({.cart = true, .cartValue = CartKind(7)});
    Tile skin({.cart = false, .skinValue = SkinKind(12)});
    Tile byName({.useName = true, .objectName = "golden", .cart = true, .cartValue = CartKind(7)});
    Tile sameKind({.cart = true, .cartValue = CartKind(7)});
    EXPECT_EQ(byValue.GetProductID(), "Cart_7");
    EXPECT_EQ(skin.GetProductID(), "Skin_12");
    // A named tile and a tile of the same kind are two products; two unnamed tiles of a kind are one.
    EXPECT_EQ(byName.GetProductID(), "golden");
    EXPECT_EQ(sameKind.GetProductID(), byValue.GetProductID());
    // Valid carts run from 1 to 50 and skins from 1 to 32, so 51 and 0 lie just outside.
    EXPECT_EQ(CartName(CartKind(51)), "Invalid");
    EXPECT_EQ(CharacterName(SkinKind(0)), "Invalid");
}

TEST_F(ProductsTest, CatalogueLooksIdsUp) {
    Tile cart7({.cart = true, .cartValue = CartKind(7)});
    Tile skin3({.cart = false, .skinValue = SkinKind(3)});
    Tile named({.useName = true, .objectName = "golden", .cart = true, .cartValue = CartKind(9)});
    IProductTile* tiles[] = {&cart7, nullptr, &skin3, &named};
    UnlockableProducts catalogue;
    catalogue.Init(tiles);
    ASSERT_EQ(catalogue.products.size(), 3u) << "absent tiles are skipped";

    struct Case {
        const char* id;
        int value;
        ProductType type;
        bool owned;
    };
    // Marked after Init, so the lookup has to report the ownership of now and not of when the
    // catalogue was built.
    MarkProductOwned("Skin_3");
    const Case cases[] = {
        {"Cart_7", 7, ProductType::Cart, false},
        {"Skin_3", 3, ProductType::Character, true},
        {"golden", 9, ProductType::Cart, false},
        {"cart_7", -1, ProductType::Character, false},  // exact comparison; the type stays as passed
        {"Cart_99", -1, ProductType::Character, false},
    };
    for (const auto& c : cases) {
        // The starting values show what a miss writes: 42 becomes -1 and owned becomes false,
        // while the type keeps what was passed in.
        int value = 42;
        ProductType type = ProductType::Character;
        bool owned = true;
        catalogue.GetDataForProductID(c.id, value, type, owned);
        EXPECT_EQ(value, c.value) << c.id;
        EXPECT_EQ(type, c.type) << c.id;
        EXPECT_EQ(owned, c.owned) << c.id;
    }
    // Init replaces the earlier products instead of adding to them, so an empty list clears the
    // catalogue.
    catalogue.Init({});
    EXPECT_TRUE(catalogue.products.empty());
}

TEST_F(ProductsTest, ContentNamesTheKinds) {
    const auto carts = EnumTraits<Cart>::Entries();
    // Invalid takes index 0 ahead of the 50 carts, so an entry's index equals its kind number; the
    // skins follow the same pattern with 32.
    ASSERT_EQ(carts.size(), 51u);
    EXPECT_STREQ(carts[7].name, "Cart_7");
    EXPECT_EQ(carts[7].value, CartKind(7));
    EXPECT_EQ(carts[0].value, Cart::Invalid);
    const auto skins = EnumTraits<Character>::Entries();
    ASSERT_EQ(skins.size(), 33u);
    EXPECT_STREQ(skins[32].name, "Skin_32");
}
