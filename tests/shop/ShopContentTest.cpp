#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "platform/assets/Fields.h"

namespace kl {
namespace {

std::filesystem::path Content() {
    return std::filesystem::path(KARTLINE_SOURCE_DIR) / "content";
}

Json ReadJson(const std::string& contentPath) {
    std::ifstream in(Content() / contentPath);
    return Json::parse(in, nullptr, false);
}

// Every component of a type in a document, with the object that carries it.
void Collect(const Json& object, const std::string& type, std::vector<std::pair<Json, Json>>& out) {
    for (const Json& c : object.value("components", Json::array()))
        if (c.value("type", "") == type) out.emplace_back(object, c.value("fields", Json::object()));
    for (const Json& child : object.value("children", Json::array())) Collect(child, type, out);
}

TEST(ShopContent, EveryProductTileHasAModelAPictureAndAPreview) {
    const Json shop = ReadJson("prefabs/shop/shop.json");
    const Json catalogue = ReadJson("prefabs/karts/catalogue.json");
    ASSERT_FALSE(shop.is_discarded());
    ASSERT_FALSE(catalogue.is_discarded());
    const Json& loader = catalogue["objects"][0]["components"][0]["fields"];
    std::map<std::string, std::vector<std::string>> models;  // "Cart_7" → model files
    for (const Json& c : loader["carts"])
        models["Cart_" + std::to_string(c["cart"].get<int>())].push_back(c["model"]);
    for (const Json& s : loader["skins"])
        for (const Json& v : s["variants"])
            models["Skin_" + std::to_string(s["skin"].get<int>())].push_back(v);

    std::vector<std::pair<Json, Json>> tiles, pictures, previews;
    for (const Json& o : shop["objects"]) {
        Collect(o, "BuyItemButton", tiles);
        Collect(o, "ProductPicture", pictures);
        Collect(o, "Preview", previews);
    }
    ASSERT_EQ(previews.size(), 1u);
    std::set<std::string> previewed;
    for (const Json& p : previews[0].second["cartPreviewObjects"]) previewed.insert(p["cart"]);
    for (const Json& p : previews[0].second["skinPreviewObjects"]) previewed.insert(p["character"]);

    std::set<std::string> carts, skins, adTiles;
    for (const auto& [object, fields] : tiles) {
        const bool cart = fields.value("isItCart", true);
        const std::string id = cart ? fields.value("cartIfApplicable", "Cart_1")
                                    : fields.value("characterIfApplicable", "Skin_1");
        SCOPED_TRACE(id);
        (cart ? carts : skins).insert(id);
        if (fields.value("isItAdWatchType", false)) adTiles.insert(cart ? "cart" : "skin");
        ASSERT_TRUE(models.count(id)) << "no model in the catalogue";
        for (const std::string& m : models[id]) EXPECT_TRUE(std::filesystem::exists(Content() / m)) << m;
        EXPECT_TRUE(previewed.count(id)) << "not on the preview stage";
    }
    for (const auto& [object, fields] : pictures) {
        SCOPED_TRACE(fields.dump());
        EXPECT_TRUE(std::filesystem::exists(Content() / fields["picture"].get<std::string>()));
    }
    EXPECT_EQ(pictures.size(), tiles.size());
    EXPECT_GE(carts.size(), 24u);
    EXPECT_GE(skins.size(), 24u);
    // A cart and a skin can each be had for watching ads.
    EXPECT_EQ(adTiles, (std::set<std::string>{"cart", "skin"}));
}

}  // namespace
}  // namespace kl
