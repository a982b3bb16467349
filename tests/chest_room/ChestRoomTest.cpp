/*
 * Checks the chest room from its reward rule and saved record up to the hand-over that opens it,
 * then the key on the road and the HUD icons that fly keys into their slots. RoomWorld, KeyWorld
 * and SlotsWorld each build an engine and a scene in code, while the state that outlives them sits
 * in Prefs. Tests use that split to replay a kill or a retry: they build another world over the
 * same store. Prefs must be switched to memory before a world is built, which the ChestRoomTest
 * fixture does.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "game/chest_room/ChanceDescription.h"
#include "game/chest_room/ChestKeyPickable.h"
#include "game/chest_room/ChestRoomHandOver.h"
#include "game/chest_room/ChestRoomLinks.h"
#include "game/chest_room/ChestRoomStore.h"
#include "game/chest_room/ChestUI.h"
#include "game/chest_room/KeySlots.h"
#include "game/chest_room/LuckyChestControl.h"
#include "game/karts/KartController.h"
#include "game/karts/KartLinks.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Log.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"
#include "platform/prefs/Prefs.h"
#include "platform/ui/Graphic.h"
#include "platform/ui/Selectable.h"
#include "support/FakeFlow.h"

namespace kl {
namespace {

// ---- the reward rule ----------------------------------------------------------------------------

/// Draws from a list, then the last one forever.
UniformDraw Script(std::vector<float> values) {
    // The position is shared through a pointer because the lambda's call operator is const, and so
    // that copies of the draw advance together. The index is clamped to the last element, so the
    // list needs at least one value: {0.99, 0.9999} gives 0.99, then 0.9999 on each later call.
    auto at = std::make_shared<size_t>(0);
    return [values = std::move(values), at] { return values[std::min((*at)++, values.size() - 1)]; };
}

// Each case sets clickCount directly instead of tapping up to it, so every row is independent. The
// draws sit just either side of a batch's chance: after 3 taps 0.29 wins under 0.3, after 5 taps
// 0.31 loses. The rows for 9 and 12 taps show the first batch's 0.06 applying again after the
// guaranteed ninth.
TEST(ChanceRule, BatchesByTapAndTheNinthTapWins) {
    struct Case {
        int tapsBefore;
        float draw;
        RewardMode expect;
    };
    // Batch 1: 0.06, batch 2: 0.3, batch 3: 0.7; the ninth tap wins whatever the draw.
    const Case cases[] = {
        {0, 0.05f, RewardMode::BestReward},  {0, 0.07f, RewardMode::CoinOrMoney},
        {2, 0.07f, RewardMode::CoinOrMoney}, {3, 0.29f, RewardMode::BestReward},
        {5, 0.31f, RewardMode::CoinOrMoney}, {6, 0.69f, RewardMode::BestReward},
        {7, 0.71f, RewardMode::CoinOrMoney}, {8, 0.99f, RewardMode::BestReward},
        {9, 0.07f, RewardMode::CoinOrMoney}, {12, 0.05f, RewardMode::BestReward},
    };
    for (const Case& c : cases) {
        ChanceDescription rule;
        rule.clickCount = c.tapsBefore;
        RewardMode mode = RewardMode::CoinOrMoney;
        int coins = 0;
        // The first draw decides the prize; the two draws of 0.5 are there for the coin reward
        // when the prize is not won.
        rule.Calculate(true, false, mode, coins, Script({c.draw, 0.5f, 0.5f}));
        EXPECT_EQ(mode, c.expect) << "after " << c.tapsBefore << " taps, draw " << c.draw;
        EXPECT_EQ(rule.clickCount, c.tapsBefore + 1);
        if (mode == RewardMode::BestReward) {
            // A won prize replaces the coins, so the amount stays at the 0 it was given.
            EXPECT_EQ(coins, 0);
        }
    }
}

// The two passes cover both reasons for refusing the prize: no valid item, and a valid one already
// given. Twelve taps go past the guaranteed ninth, which must not win here either.
TEST(ChanceRule, CoinsOnlyWithoutPrizeOrOnceGivenAndSpecialsCapped) {
    for (const bool valid : {false, true}) {
        ChanceDescription rule;
        int specials = 0;
        for (int tap = 0; tap < 12; ++tap) {
            RewardMode mode = RewardMode::CoinOrMoney;
            int coins = 0;
            // Every draw 0: the prize would win every time and every coin reward would be special.
            rule.Calculate(valid, /*given=*/valid, mode, coins, Script({0.0f}));
            EXPECT_EQ(mode, RewardMode::CoinOrMoney);
            // Ordinary rewards run from 25 to 74 and special ones from 50 to 99, so an amount such
            // as 60 fits both. The rise of specialCoinCount over its value before the tap tells
            // them apart.
            const bool special = coins >= 50 && rule.specialCoinCount > specials;
            specials = rule.specialCoinCount;
            EXPECT_TRUE(special ? coins < 100 : (coins >= 25 && coins < 75)) << coins;
        }
        // With every draw at 0 each tap would qualify as special, so a final count of 2 after
        // twelve taps can only come from the cap.
        EXPECT_EQ(rule.specialCoinCount, 2);
    }
    ChanceDescription rule;
    RewardMode mode = RewardMode::CoinOrMoney;
    int coins = 0;
    // The upper bound of 75 is exclusive, so a draw just under 1 must still give 74.
    rule.Calculate(false, false, mode, coins, Script({0.99f, 0.9999f}));  // not special, top of the range
    EXPECT_EQ(coins, 74);
}

TEST(ChestRoomRecord, RoundTripsAndRefusesDamage) {
    ChestRoomRecord r;
    r.keys = 2;
    // Two bits are set, in step with the two clicks below, so the record describes a state a room
    // can reach.
    r.opened = 0b101;
    r.clicks = 2;
    r.specials = 1;
    r.bestGiven = true;
    r.isItCart = true;
    // The space in the ID matters: the record's text is itself separated by spaces, and the name
    // must come back whole.
    r.prizeID = "Cart 7";
    std::string error;
    const auto back = ChestRoomRecord::Parse(r.Serialise(), error);
    ASSERT_TRUE(back);
    // Comparing the serialised text covers every field that is written, without listing them here.
    EXPECT_EQ(back->Serialise(), r.Serialise());
    EXPECT_EQ(back->prizeID, "Cart 7");
    // These are empty text, too few fields, a different leading number, a negative value and a 7
    // near the end where the accepted range is smaller. Each must be refused with a message in
    // error.
    for (const char* bad : {"", "1 2 3", "2 0 0 0 0 0 0", "1 -1 0 0 0 0 0", "1 3 0 0 0 7 0"}) {
        EXPECT_FALSE(ChestRoomRecord::Parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

// ---- a room built in code --------------------------------------------------------------------

class FakeCoins final : public Behaviour, public IChestCoins {
public:
    // The total lives in Prefs, not in the object, so coins paid in one RoomWorld are still there
    // in the next.
    int CoinNumber() override { return Prefs::GetInt("_COIN_", 0); }
    void AddCoins(int64_t amount) override {
        Prefs::SetInt("_COIN_", CoinNumber() + static_cast<int>(amount));
    }
    void DeclareImplementations(Implementations& out) override { out.Add<IChestCoins>(this); }
};

/// The prize's flags, stored the way the shop keeps them.
class FakePrize final : public Behaviour, public IChestPrize {
public:
    // When false, OfferChestPrize returns an empty prize and leaves the flags alone, which gives a
    // room that pays coins only.
    bool offer = true;
    int wins = 0;
    ChestPrize OfferChestPrize() override {
        if (!offer) return {};
        // The prize counts as declined from the moment it is offered; only a win sets the flag
        // back to 0. A kill before the decision therefore leaves it declined.
        Prefs::SetInt("prize_declined", 1);
        return {"Cart_9", true, nullptr};
    }
    // Resuming gives back the saved ID without touching the flags, since the offer was already
    // recorded when the room first opened.
    ChestPrize ResumeChestPrize(const std::string& id) override { return {id, true, nullptr}; }
    void ShowChestPrizePreview(const std::string&) override {}
    void DecideChestPrize(bool won) override {
        if (won) {
            // The member counts wins in this world only, while prize_won adds up across worlds.
            // The kill test needs both to tell which process paid the prize.
            ++wins;
            Prefs::SetInt("prize_won", Prefs::GetInt("prize_won", 0) + 1);
        }
        Prefs::SetInt("prize_declined", won ? 0 : 1);
    }
    void DeclareImplementations(Implementations& out) override { out.Add<IChestPrize>(this); }
};

// A scene with the coin and prize services, a room of nine chests and its hand-over. The raw
// pointers refer to objects in the engine's scene, so they must not be used after the engine is
// gone.
struct RoomWorld {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    LuckyChestControl* room = nullptr;
    ChestRoomHandOver* handOver = nullptr;
    FakePrize* prize = nullptr;
    std::vector<ChestUI*> chests;

    explicit RoomWorld(bool offerPrize = true) {
        engine->Scenes().SetActiveScene(engine->Scenes().CreateScene("level1", 1));
        GameObject* services = GameObject::Create("Services");
        services->AddComponent<FakeCoins>();
        prize = services->AddComponent<FakePrize>();
        prize->offer = offerPrize;
        GameObject* roomGo = GameObject::Create("Room");
        // The room is inactive while its buttons and chests are wired, and stays so until the
        // hand-over or a test activates it.
        roomGo->SetActive(false);
        room = roomGo->AddComponent<LuckyChestControl>();
        const auto button = [roomGo](const char* name) {
            return Ref<Button>(GameObject::Create(name, roomGo->GetTransform())->AddComponent<Button>());
        };
        room->okBtn = button("OK");
        room->showVideoAdBtn = button("Video");
        room->noThanksBtn = button("No Thanks");
        room->chooseChestUI = Ref<GameObject>(GameObject::Create("Choose", roomGo->GetTransform()));
        // A chest goes into the room's set and into chests at the same index, so Tap(i) opens the
        // chest behind bit or position i of the room's own order.
        for (int i = 0; i < 9; ++i) {
            GameObject* c = GameObject::Create("Chest", roomGo->GetTransform());
            ChestUI* chest = c->AddComponent<ChestUI>();
            chest->button = Ref<Button>(c->AddComponent<Button>());
            room->chest_UI_Set.emplace_back(chest);
            chests.push_back(chest);
        }
        handOver = GameObject::Create("Hand Over")->AddComponent<ChestRoomHandOver>();
        handOver->luckyChest = Ref<LuckyChestControl>(room);
        engine->RunFrames(1);
    }
    // Looks at the whole hierarchy: the buttons are children of the room, so one that is switched
    // on inside a closed room still counts as hidden.
    bool Shown(const Ref<Button>& b) const { return b->GetGameObject()->ActiveInHierarchy(); }
    // Invokes the click event directly, with no pointer involved, so the handler runs even for a
    // chest that should refuse to open.
    void Tap(int chest) { chests[chest]->button->onClick.Invoke(); }
    void Press(const Ref<Button>& b) { b->onClick.Invoke(); }
    // Five seconds at 60 frames each, which outlasts the 2.5 s before the video offer and the
    // further 1.3 s before the decline.
    void Settle() { engine->RunFrames(60 * 5); }
};

/// Keys everywhere add up: held, in an open room, and spent on opened chests.
int KeysAccountedFor() {
    // A key moves from the store to the room and then to a chest, and the sum must not change on
    // the way: 3 + 0 before opening, 0 + 3 once open, 0 + 2 + 1 after one tap. Without a saved
    // room only the held keys count.
    const auto record = ChestRoomRecord::Load();
    return ChestKeyStore::GetChestKeyCount() + (record ? record->keys + record->OpenedCount() : 0);
}

// Worlds are locals of the test body, so they are destroyed before the destructor closes Prefs.
struct ChestRoomTest : ::testing::Test {
    ChestRoomTest() { Prefs::UseMemory(); }
    ~ChestRoomTest() override { Prefs::Close(); }
};

// Loading moves the unreadable text to a second key and removes the first, so a later start finds
// no room to resume while the text is kept for inspection.
TEST_F(ChestRoomTest, DamagedRoomIsKeptAsideNotResumed) {
    Prefs::SetString(ChestRoomRecord::kKey, "1 two 0");
    LogCapture log;
    EXPECT_FALSE(ChestRoomRecord::Load());
    EXPECT_FALSE(Prefs::HasKey(ChestRoomRecord::kKey));
    EXPECT_EQ(Prefs::GetString(std::string(ChestRoomRecord::kKey) + "_damaged"), "1 two 0");
    EXPECT_TRUE(log.Contains("_LuckyChestRoom_"));
}

TEST_F(ChestRoomTest, HandOverOpensOnlyWithThreeKeys) {
    for (const int keys : {0, 2, 3}) {
        // Clears the saved room and the prize flags, so that one case cannot decide the next.
        Prefs::DeleteAll();
        ChestKeyStore::SetChestKeyCount(keys);
        RoomWorld w;
        w.handOver->StartLuckChestWork();
        w.engine->RunFrames(2);
        const bool opens = keys == 3;
        EXPECT_EQ(w.handOver->ChestWorkRunning(), opens) << keys;
        EXPECT_EQ(w.room->IsOpen(), opens);
        // Opening takes all three keys out of the store and saves them in the room's record at
        // once, before any chest is tapped.
        EXPECT_EQ(ChestKeyStore::GetChestKeyCount(), opens ? 0 : keys);
        EXPECT_EQ(ChestRoomRecord::Load().has_value(), opens);
        EXPECT_EQ(Prefs::GetInt("prize_declined", 0), opens ? 1 : 0);  // declined in advance
    }
}

TEST_F(ChestRoomTest, OutOfKeysOffersVideoThenDeclineClosesAndReports) {
    ChestKeyStore::SetChestKeyCount(3);
    RoomWorld w(/*offerPrize=*/false);
    w.handOver->StartLuckChestWork();
    w.engine->RunFrames(1);
    for (int i = 0; i < 3; ++i) w.Tap(i);
    w.Tap(3);  // no keys left: nothing opens
    EXPECT_FALSE(w.chests[3]->ChestMarkedAsToOpen());
    EXPECT_EQ(w.room->KeyNumber(), 0);
    // The checks fall at 2 s, 3 s and 5 s after the taps, on either side of the offer at 2.5 s and
    // the decline at 3.8 s.
    w.engine->RunFrames(60 * 2);
    EXPECT_FALSE(w.Shown(w.room->showVideoAdBtn));
    w.engine->RunFrames(60);  // 2.5 s: the video offer
    EXPECT_TRUE(w.Shown(w.room->showVideoAdBtn));
    EXPECT_FALSE(w.Shown(w.room->noThanksBtn));
    w.engine->RunFrames(60 * 2);  // 1.3 s later: the decline
    EXPECT_TRUE(w.Shown(w.room->noThanksBtn));
    EXPECT_FALSE(w.Shown(w.room->okBtn));
    const int coins = Prefs::GetInt("_COIN_", 0);
    // Without a prize all three taps pay coins, each between 25 and 99, so the total lies from 75
    // to 297.
    EXPECT_GE(coins, 3 * 25);
    EXPECT_LT(coins, 3 * 100);
    w.Press(w.room->noThanksBtn);
    EXPECT_FALSE(w.room->IsOpen());
    // The room closes within the press, but the hand-over is given frames to notice it before it
    // must report that its work is over.
    w.engine->RunFrames(2);
    EXPECT_FALSE(w.handOver->ChestWorkRunning());
    EXPECT_FALSE(w.room->GetGameObject()->ActiveInHierarchy());
    EXPECT_FALSE(ChestRoomRecord::Load());
    EXPECT_EQ(ChestKeyStore::GetChestKeyCount(), 0);
    EXPECT_EQ(Prefs::GetInt("_COIN_", 0), coins);
}

// Opens the room directly with its own callbacks, bypassing the hand-over, so the test decides
// when an ad completes and counts how often one was asked for.
TEST_F(ChestRoomTest, VideoKeysOncePerClosedAdAndAllOpenOffersOk) {
    ChestKeyStore::SetChestKeyCount(0);
    RoomWorld w;
    int asked = 0;
    ChestRoomOpening opening;
    opening.hasValidItem = true;
    opening.videoAdCall = [&asked] { ++asked; };
    opening.videoAdAvailability = [] { return true; };
    ChestRoomRecord record;
    record.keys = 3;
    record.prizeID = "Cart_9";
    record.Save();
    w.room->GetGameObject()->SetActive(true);
    w.room->OpenChestRoom(opening, record);
    for (int round = 0; round < 3; ++round) {
        // Round 0 taps chests 0 to 2, round 1 chests 3 to 5 and round 2 chests 6 to 8, so no chest
        // is tapped twice.
        for (int i = 0; i < 3; ++i) w.Tap(round * 3 + i);
        w.Settle();
        EXPECT_EQ(KeysAccountedFor(), 3 * (round + 1));
        if (round == 2) break;
        w.room->SignalVideoAdCompletion(true);  // not asked for: pays nothing
        EXPECT_EQ(w.room->KeyNumber(), 0);
        w.Press(w.room->showVideoAdBtn);
        w.Press(w.room->showVideoAdBtn);  // a second press while the ad shows asks nothing
        // Each round asks twice, once here and once after the failed ad: the count is 1 in the
        // first round and 3 in the second.
        EXPECT_EQ(asked, 2 * round + 1);
        w.room->SignalVideoAdCompletion(false);  // failed: the button is usable again, no keys
        EXPECT_EQ(w.room->KeyNumber(), 0);
        w.Press(w.room->showVideoAdBtn);
        w.room->SignalVideoAdCompletion(true);
        w.room->SignalVideoAdCompletion(true);  // the same ad reported twice
        // One ad pays once: the second report would otherwise make this 6.
        EXPECT_EQ(w.room->KeyNumber(), 3);
        EXPECT_TRUE(w.room->chooseChestUI->ActiveInHierarchy());
        EXPECT_FALSE(w.Shown(w.room->okBtn));
    }
    EXPECT_TRUE(w.Shown(w.room->okBtn));
    EXPECT_FALSE(w.Shown(w.room->showVideoAdBtn));
    EXPECT_EQ(w.prize->wins, 1);  // the ninth tap at the latest, and only once
    EXPECT_EQ(Prefs::GetInt("prize_won", 0), 1);
    // The default of 1 makes a missing flag fail as well, so the win must really have written 0.
    EXPECT_EQ(Prefs::GetInt("prize_declined", 1), 0);
    w.Press(w.room->okBtn);
    EXPECT_FALSE(ChestRoomRecord::Load());
}

TEST_F(ChestRoomTest, KillAtEveryStepLeavesTheStoreConsistentAndResumes) {
    ChestKeyStore::SetChestKeyCount(3);
    int taps = 0;
    // Each round: a fresh world (the process after a kill) resumes the room from the store, opens
    // one more chest and is killed without closing.
    for (int step = 0; step < 4; ++step) {
        // Read before the new world exists, so the difference taken later is what this step's
        // single tap paid.
        const int coinsBefore = Prefs::GetInt("_COIN_", 0);
        RoomWorld w;
        // In the first step three held keys open the room. In later steps the store holds none,
        // and the saved record alone must open it again.
        w.handOver->StartLuckChestWork();
        w.engine->RunFrames(1);
        ASSERT_TRUE(w.room->IsOpen()) << step;
        EXPECT_EQ(KeysAccountedFor(), 3);
        int open = 0;
        for (ChestUI* c : w.chests) open += c->ChestMarkedAsToOpen() ? 1 : 0;
        EXPECT_EQ(open, taps);  // the chests a kill left open stay open
        if (step == 3) {
            EXPECT_EQ(w.room->KeyNumber(), 0);
            EXPECT_TRUE(w.Shown(w.room->showVideoAdBtn));  // a resumed room out of keys offers the video
            break;
        }
        // Chests are opened in order, so the number opened so far is also the index of the next
        // closed one.
        w.Tap(taps);
        ++taps;
        EXPECT_EQ(KeysAccountedFor(), 3);
        // No frame has run since the tap, so the record, the coins and the prize must all be
        // stored within the tap itself.
        const auto record = ChestRoomRecord::Load();
        ASSERT_TRUE(record);
        EXPECT_EQ(record->OpenedCount(), taps);
        EXPECT_EQ(record->clicks, taps);
        const int paid = Prefs::GetInt("_COIN_", 0) - coinsBefore;
        // A tap pays no coins exactly when it won the prize. The wins of this world are needed for
        // that: after a win in step 0, step 1 still finds bestGiven set and prize_won at 1, yet
        // its tap pays coins.
        EXPECT_EQ(paid == 0, record->bestGiven && Prefs::GetInt("prize_won", 0) == 1 && w.prize->wins == 1);
        EXPECT_LE(Prefs::GetInt("prize_won", 0), 1);
        w.engine->RunFrames(3);  // killed mid-reveal
    }
    EXPECT_EQ(ChestKeyStore::GetChestKeyCount(), 0);
}

// ---- the key on the road -------------------------------------------------------------------

using test::FakeFlow;

// A key on the road with two colliders to touch it: kart sits under an object with a
// KartController, stranger does not.
struct KeyWorld {
    Engine engine;
    ChestKeyPickable* key = nullptr;
    BoxCollider* kart = nullptr;
    BoxCollider* stranger = nullptr;

    explicit KeyWorld(bool meta = true) {
        engine.Scenes().SetActiveScene(engine.Scenes().CreateScene("level1", 1));
        GameObject::Create("Flow")->AddComponent<FakeFlow>()->meta = meta;
        GameObject* train = GameObject::Create("Train");
        train->AddComponent<KartController>();
        kart = GameObject::Create("Kart", train->GetTransform())->AddComponent<BoxCollider>();
        stranger = GameObject::Create("Ball")->AddComponent<BoxCollider>();
        GameObject* k = GameObject::Create("Key");
        GameObject::Create("Model", k->GetTransform());
        key = k->AddComponent<ChestKeyPickable>();
        engine.RunFrames(1);
    }
};

TEST_F(ChestRoomTest, KeyTakenOncePerLevelByTheTrainCappedAtThree) {
    struct Case {
        int keysBefore;
        int keysAfter;
    };
    for (const Case c : {Case{0, 1}, Case{2, 3}, Case{3, 3}}) {
        // Also clears the mark that a key was eaten, which would hide the key in the next case's
        // world.
        Prefs::DeleteAll();
        ChestKeyStore::SetChestKeyCount(c.keysBefore);
        KeyWorld w;
        ASSERT_TRUE(w.key->GetGameObject()->ActiveInHierarchy());
        w.key->OnTriggerEnter(w.stranger);
        EXPECT_FALSE(w.key->Done());
        EXPECT_FALSE(ChestKeyStore::LastKeyEaten());
        w.key->OnTriggerEnter(w.kart);
        // The second touch must add nothing: from 0 keys the count ends at 1, not 2. With 3 held
        // the key is still taken and marked, though the count stays.
        w.key->OnTriggerEnter(w.kart);
        EXPECT_TRUE(w.key->Done());
        EXPECT_EQ(ChestKeyStore::GetChestKeyCount(), c.keysAfter) << c.keysBefore;
        EXPECT_TRUE(ChestKeyStore::LastKeyEaten());
        EXPECT_FALSE(w.key->GetGameObject()->ActiveInHierarchy());  // hidden (no slots to fly to)
    }
    // The retry of a failed level does not offer the key again; a new level end clears the mark.
    KeyWorld retry;
    // The mark is still set from the last case above, as nothing has cleared the store since.
    EXPECT_FALSE(retry.key->GetGameObject()->ActiveInHierarchy());
    Prefs::SetInt(ChestKeyStore::kLastKeyEatenKey, 0);
    KeyWorld next;
    EXPECT_TRUE(next.key->GetGameObject()->ActiveInHierarchy());
    // Without the meta features no key is offered.
    KeyWorld plain(/*meta=*/false);
    // The mark was cleared above and the key in next was not taken, so only the missing meta
    // features can hide this one.
    EXPECT_FALSE(plain.key->GetGameObject()->ActiveInHierarchy());
}

/// The HUD's key slots with the flying key's template beside them, authored off its rest.
struct SlotsWorld {
    Engine engine;
    KeySlots* slots = nullptr;
    Image* effect = nullptr;
    std::vector<Transform*> worldKeys;
    // Neither value is a transform's default, so an icon reset to zero and one instead of its
    // authored rest would be noticed.
    const Vector3 restPosition{40, -20, 0}, restScale{0.8f};

    SlotsWorld() {
        engine.Scenes().SetActiveScene(engine.Scenes().CreateScene("level1", 1));
        GameObject* hud = GameObject::Create("HUD");
        slots = hud->AddComponent<KeySlots>();
        for (Ref<Image>* slot : {&slots->keyUI1, &slots->keyUI2, &slots->keyUI3})
            *slot = Ref<Image>(GameObject::Create("Slot", hud->GetTransform())->AddComponent<Image>());
        GameObject* tmpl = GameObject::Create("Key Effect", hud->GetTransform());
        effect = tmpl->AddComponent<Image>();
        tmpl->GetTransform()->SetLocalPosition(restPosition);
        tmpl->GetTransform()->SetLocalScale(restScale);
        tmpl->SetActive(false);
        slots->chestKeyEffect = Ref<Image>(effect);
        for (int i = 0; i < 3; ++i) {
            GameObject* key = GameObject::Create("World Key");
            key->GetTransform()->SetPosition({0, 1, 10.0f * float(i)});
            worldKeys.push_back(key->GetTransform());
        }
        engine.RunFrames(1);
    }
    /// Takes the next key: the store counts it, then it flies.
    void Take(int key) {
        // The count goes up first because it tells which slot the key belongs to: a count of 1
        // fills slot 0, a count of 2 slot 1.
        ChestKeyStore::SetChestKeyCount(ChestKeyStore::GetChestKeyCount() + 1);
        KeySlots::AcquireChestKey(worldKeys[size_t(key)]);
    }
    void Settle() { engine.RunFrames(90); }  // a flight takes 1.1 s
    bool Found(int slot) const {
        const Ref<Image>* refs[] = {&slots->keyUI1, &slots->keyUI2, &slots->keyUI3};
        return (*refs[slot])->color == slots->keyFoundColor;
    }
    // Compared exactly, not nearly: a landed icon must be put back on its rest values, so that
    // repeated flights cannot drift.
    void ExpectParked(Transform* icon) const {
        EXPECT_FALSE(icon->GetGameObject()->ActiveSelf());
        EXPECT_EQ(icon->LocalPosition(), restPosition);
        EXPECT_EQ(icon->LocalScale(), restScale);
        EXPECT_EQ(icon->LocalRotation(), Quat::identity);
    }
};

TEST_F(ChestRoomTest, KeyIconsAreFlownAgainAndEachLandsInItsOwnSlot) {
    SlotsWorld w;
    // Baseline for the last check: an icon left behind at the root of the scene would raise this
    // count.
    const size_t objects = w.engine.Scenes().GetActiveScene()->Roots().size();
    w.Take(0);
    Transform* first = w.slots->FlyingIcon(0);
    ASSERT_EQ(first, w.effect->GetTransform()) << "a lone key flies the template itself";
    EXPECT_TRUE(first->GetGameObject()->ActiveSelf());
    EXPECT_EQ(w.slots->KeysInFlight(), 1);
    EXPECT_FALSE(w.Found(0)) << "the slot fills when the key lands";
    w.Settle();
    EXPECT_EQ(w.slots->KeysInFlight(), 0);
    EXPECT_TRUE(w.Found(0));
    w.ExpectParked(first);

    // Flown again at once after landing: it starts from the screen point, not where it landed.
    w.Take(1);
    EXPECT_EQ(w.slots->FlyingIcon(0), first);
    EXPECT_TRUE(first->GetGameObject()->ActiveSelf());
    // The rest scale is 0.8, so a scale of 1 shows that the new flight has set up the icon afresh.
    EXPECT_EQ(first->LocalScale(), Vector3(1));
    w.engine.RunFrames(20);
    EXPECT_TRUE(first->GetGameObject()->ActiveSelf()) << "still rising";
    w.Settle();
    EXPECT_TRUE(w.Found(1));
    EXPECT_EQ(w.slots->KeysInFlight(), 0);
    w.ExpectParked(first);

    // Two in the air together: a second icon, kept for the next pair.
    ChestKeyStore::SetChestKeyCount(1);
    // Empties the second and third slots again, so that finding them filled later proves that both
    // flights landed.
    w.slots->UpdateKeySlots(1);
    w.Take(1);
    // Five frames are far less than a flight of 1.1 s, so the first key is still in the air when
    // the second is taken.
    w.engine.RunFrames(5);
    w.Take(2);
    Transform* second = w.slots->FlyingIcon(1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(w.slots->KeysInFlight(), 2);
    w.Settle();
    EXPECT_EQ(w.slots->KeysInFlight(), 0);
    EXPECT_TRUE(w.Found(1) && w.Found(2));
    w.ExpectParked(first);
    w.ExpectParked(second);
    EXPECT_EQ(w.slots->FlyingIcon(2), nullptr) << "no icon made beyond the two needed";
    EXPECT_EQ(w.engine.Scenes().GetActiveScene()->Roots().size(), objects);
}

// Starting the work on an inactive object must neither report it as running nor spend the keys. It
// is checked with no frame in between, since a caller waiting on ChestWorkRunning would otherwise
// never be released.
TEST_F(ChestRoomTest, SwitchedOffHandOverNeverKeepsTheSessionWaiting) {
    ChestKeyStore::SetChestKeyCount(3);
    RoomWorld w;
    w.handOver->GetGameObject()->SetActive(false);
    w.handOver->StartLuckChestWork();
    EXPECT_FALSE(w.handOver->ChestWorkRunning());
    EXPECT_EQ(ChestKeyStore::GetChestKeyCount(), 3);
}

}  // namespace
}  // namespace kl
