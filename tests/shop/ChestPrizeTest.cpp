/*
 * Tests how a lucky chest prize is offered, won and kept across restarts. What lasts is stored in
 * preferences: one flag per product for declined, one for won, and a record of the open room.
 * PrizeWorld stands for one run of the game, so destroying it and building another on the same
 * preferences acts as a kill and restart. Tests write the flags they want first, build the world,
 * and then go through IChestPrize or open the room by way of its hand-over.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "game/chest_room/ChestRoomHandOver.h"
#include "game/chest_room/ChestRoomLinks.h"
#include "game/chest_room/ChestRoomStore.h"
#include "game/chest_room/LuckyChestControl.h"
#include "game/karts/KartLinks.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Implementers.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "shop/Products.h"
#include "shop/UnlockWithKey.h"

namespace kl {
namespace {

/// The catalogue the karts equip from.
class FakePrizeSession final : public Behaviour, public IKartSession {
public:
    // PrizeWorld fills this. Catalogue returns a pointer into the component, valid only as long as
    // the component lives.
    UnlockableProducts catalogue;
    const UnlockableProducts* Catalogue() const override { return &catalogue; }
    GameObject* SessionObject() const override { return GetGameObject(); }
    void DeclareImplementations(Implementations& out) override { out.Add<IKartSession>(this); }
};

/// A world as a process start finds it: the key products (their flags not read yet), the
/// catalogue and the chest room behind its hand-over.
struct PrizeWorld {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    LuckyChestControl* room = nullptr;
    ChestRoomHandOver* handOver = nullptr;

    PrizeWorld() {
        engine->Scenes().SetActiveScene(engine->Scenes().CreateScene("level1", 1));
        GameObject* shop = GameObject::Create("Shop");
        auto* keys = shop->AddComponent<UnlockWithKeyDescription>();
        auto* session = shop->AddComponent<FakePrizeSession>();
        // The order matters, because prizes are offered in list order. The cart and the skin share
        // number 19, so only the full id tells them apart.
        for (const auto& [id, cart, kind] :
             {std::tuple{"Cart_19", true, 19}, std::tuple{"Skin_19", false, 19},
              std::tuple{"Cart_20", true, 20}}) {
            // Each product goes into two lists under the same id: the key items, from which the
            // offer is chosen, and the catalogue, which tells what kind to equip. An id in only
            // one of them could not be both offered and equipped.
            UnlockWithKeyItem& item = keys->items.emplace_back();
            item.productID = id;
            item.isItCartType = cart;
            item.previewSprite = std::string("prefabs/shop/pictures/") + (cart ? "cart_" : "skin_") +
                                 std::to_string(kind) + ".png";
            if (cart)
                session->catalogue.products.push_back(std::make_unique<CartProductID>(id, CartKind(kind)));
            else
                session->catalogue.products.push_back(
                    std::make_unique<CharacterProductID>(id, SkinKind(kind)));
        }
        GameObject* roomGo = GameObject::Create("Room");
        // The room stays off while its buttons and panel are wired. The constructor does not
        // switch it on; OpenRoom goes through the hand-over for that.
        roomGo->SetActive(false);
        room = roomGo->AddComponent<LuckyChestControl>();
        for (Ref<Button>* b : {&room->okBtn, &room->showVideoAdBtn, &room->noThanksBtn})
            *b = Ref<Button>(GameObject::Create("Button", roomGo->GetTransform())->AddComponent<Button>());
        room->chooseChestUI = Ref<GameObject>(GameObject::Create("Choose", roomGo->GetTransform()));
        handOver = GameObject::Create("Hand Over")->AddComponent<ChestRoomHandOver>();
        handOver->luckyChest = Ref<LuckyChestControl>(room);
        // One frame lets the new components start before a test calls them.
        engine->RunFrames(1);
    }
    // Needs a live PrizeWorld, since the implementer found is dereferenced at once.
    static IChestPrize& Prizes() { return *Implementers::Find<IChestPrize>(); }
    void OpenRoom() {
        handOver->StartLuckChestWork();
        engine->RunFrames(2);
    }
};

// The default of -1 stands for a missing key, so a stored 0 counts as set just like the 1 the
// tests write.
bool Flag(const std::string& key) {
    return Prefs::GetInt(key, -1) >= 0;
}

struct ChestPrizeTest : ::testing::Test {
    // The memory store belongs to the fixture, not to PrizeWorld. It therefore outlives each world
    // in a test, and the next test starts empty.
    ChestPrizeTest() { Prefs::UseMemory(); }
    ~ChestPrizeTest() override { Prefs::Close(); }
};

TEST_F(ChestPrizeTest, OffersTheFirstOpenItemElseTheFirstNotWonAndDeclinesItAtOnce) {
    struct Case {
        std::vector<std::string> won, declined;
        std::string offered;
    };
    const Case cases[] = {
        {{}, {}, "Cart_19"},                                          // fresh install
        {{}, {"Cart_19"}, "Skin_19"},                                 // declined ones wait
        {{"Cart_19"}, {"Skin_19", "Cart_20"}, "Skin_19"},             // then come back in order
        {{"Cart_19", "Skin_19"}, {"Cart_19", "Skin_19"}, "Cart_20"},  // won ones never again
    };
    for (const Case& c : cases) {
        // The cases share one fixture, so the flags of the case before must go first.
        Prefs::DeleteAll();
        for (const auto& id : c.won) Prefs::SetInt(ProductKeys::KeyChestAcquisition(id), 1);
        for (const auto& id : c.declined) Prefs::SetInt(ProductKeys::KeyChestCancel(id), 1);
        // Built after the flags are written, so the products read them as a newly started game
        // would.
        PrizeWorld w;
        const ChestPrize prize = w.Prizes().OfferChestPrize();
        EXPECT_EQ(prize.productID, c.offered);
        EXPECT_EQ(prize.isItCart, c.offered.starts_with("Cart_")) << c.offered;
        EXPECT_TRUE(prize.picture) << c.offered;
        // The offer itself stores the declined flag. A player who leaves without deciding has
        // thereby passed on the prize, and only a win takes the flag away again.
        EXPECT_TRUE(Flag(ProductKeys::KeyChestCancel(c.offered))) << c.offered;
        EXPECT_FALSE(Flag(ProductKeys::KeyChestAcquisition(c.offered))) << c.offered;
    }
}

TEST_F(ChestPrizeTest, WonPrizeIsOwnedAndEquippedExactlyOnce) {
    // A cart other than the default 1, so the later check can tell a cart left alone from one that
    // was reset.
    Prefs::SetInt(ProductKeys::kGameCartNo, 3);
    // With Cart_19 declined, Skin_19 is the first open item and becomes the offer.
    Prefs::SetInt(ProductKeys::KeyChestCancel("Cart_19"), 1);
    PrizeWorld w;
    ASSERT_EQ(w.Prizes().OfferChestPrize().productID, "Skin_19");
    // A false decision does not close the offer: the true that follows still wins the same prize.
    w.Prizes().DecideChestPrize(false);  // a coin chest first
    EXPECT_FALSE(IsProductOwned("Skin_19"));
    w.Prizes().DecideChestPrize(true);
    EXPECT_TRUE(IsProductOwned("Skin_19"));
    EXPECT_EQ(EquippedCharacter(), SkinKind(19));
    EXPECT_EQ(EquippedCart(), CartKind(3));  // the cart stays
    EXPECT_TRUE(Flag(ProductKeys::KeyChestAcquisition("Skin_19")));
    EXPECT_FALSE(Flag(ProductKeys::KeyChestCancel("Skin_19")));

    // The player picks another skin; nothing late from the same room takes the prize back or
    // equips it again.
    Prefs::SetInt(ProductKeys::kGamePlayerNo, 5);
    w.Prizes().DecideChestPrize(false);
    w.Prizes().DecideChestPrize(true);
    EXPECT_TRUE(Flag(ProductKeys::KeyChestAcquisition("Skin_19")));
    EXPECT_FALSE(Flag(ProductKeys::KeyChestCancel("Skin_19")));
    EXPECT_EQ(EquippedCharacter(), SkinKind(5));
    // Cart_19 is declined and Skin_19 won, which leaves Cart_20 as the only open item.
    EXPECT_EQ(w.Prizes().OfferChestPrize().productID, "Cart_20");
}

TEST_F(ChestPrizeTest, KillBetweenOfferAndDecisionResumesTheSamePrize) {
    ChestKeyStore::SetChestKeyCount(3);
    {
        PrizeWorld w;
        w.OpenRoom();
        ASSERT_TRUE(w.room->IsOpen());
        ASSERT_TRUE(w.room->HasValidItem());
    }  // killed with the room open
    // The room's record was stored while it was open, so the prize can be read back although the
    // world that offered it is gone.
    const auto record = ChestRoomRecord::Load();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->prizeID, "Cart_19");

    PrizeWorld w;
    w.OpenRoom();
    ASSERT_TRUE(w.room->IsOpen());
    EXPECT_TRUE(w.room->HasValidItem());
    w.Prizes().DecideChestPrize(true);
    EXPECT_TRUE(Flag(ProductKeys::KeyChestAcquisition("Cart_19")));
    // The first offer already marked Cart_19 as declined, so a fresh choice would have gone to
    // Skin_19. Winning Cart_19 shows that the prize came from the record.
    EXPECT_FALSE(Flag(ProductKeys::KeyChestAcquisition("Skin_19")));
    EXPECT_EQ(EquippedCart(), CartKind(19));
}

TEST_F(ChestPrizeTest, NoPrizeLeftOpensTheRoomForCoinsOnly) {
    for (const char* id : {"Cart_19", "Skin_19", "Cart_20"})
        Prefs::SetInt(ProductKeys::KeyChestAcquisition(id), 1);
    ChestKeyStore::SetChestKeyCount(3);
    PrizeWorld w;
    w.OpenRoom();
    ASSERT_TRUE(w.room->IsOpen());
    EXPECT_FALSE(w.room->HasValidItem());
    const auto record = ChestRoomRecord::Load();
    ASSERT_TRUE(record);
    // The record exists even without a prize, and its empty id means the room holds coins only.
    EXPECT_EQ(record->prizeID, "");
    // Nothing was offered, so no product may have gained a declined flag.
    for (const char* id : {"Cart_19", "Skin_19", "Cart_20"})
        EXPECT_FALSE(Flag(ProductKeys::KeyChestCancel(id))) << id;
}

}  // namespace
}  // namespace kl
