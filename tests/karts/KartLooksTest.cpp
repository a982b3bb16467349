/*
 * Tests what a kart shows and keeps: the cart and rider models built from the choices stored in
 * Prefs, the length the cart's offsets give it, the remembered rider variant, and the state it
 * returns to after a loss. Looks come from a catalogue prefab, which is spawned before the karts.
 * A spawned kart builds its look in its next engine frame, so names, positions and stored choices
 * have to be set before that frame and results read after it. The later tests put such karts into
 * a train, where they join through AddKart or by contact, are lost through removal or a hit, and
 * return through Revive.
 */
#include "KartFixture.h"

#include <iomanip>
#include <map>
#include <sstream>

#include "game/flow/CartAndSkinLoader.h"
#include "game/karts/KartAutoPlacement.h"
#include "game/karts/KartPlayerAnimationControl.h"
#include "game/karts/RagdollControl.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/core/Log.h"
#include "platform/render/Animator.h"
#include "platform/render/ParticleSystem.h"

using namespace kl;
using namespace kl::test;

namespace {

// A failed load, or an asset that is not a GameObject, fails the test and returns null, which
// NewKart passes on. The name is set before any frame runs, because the kart's name becomes part
// of the Prefs key for its rider variant. An empty name keeps the one the instance came with.
GameObject* Spawn(const std::string& path, const std::string& name = {}) {
    std::string error;
    auto* tmpl = dynamic_cast<GameObject*>(AssetSystem::Current().LoadNow(path, error));
    EXPECT_TRUE(tmpl) << path << ": " << error;
    if (!tmpl) return nullptr;
    GameObject* go = Instantiate(tmpl);
    if (!name.empty()) go->name = name;
    return go;
}

// Reads the first child of the character holder and gives an empty string when there is no rider.
// Riders are named by skin and then variant, so Rider_1_2 is the second variant of skin 1: tests
// compare a prefix to check the skin and the full name to check the variant.
std::string RiderName(KartAutoPlacement* p) {
    return p->characterHolder->ChildCount() ? p->characterHolder->GetChild(0)->GetGameObject()->name : "";
}

// A session whose catalogue starts empty and is filled by the test. It is registered under
// IKartSession, the interface through which karts reach it, and until one exists
// Kart::SetProductItem has no effect.
class TestSession final : public Behaviour, public IKartSession {
public:
    UnlockableProducts products;
    void DeclareImplementations(Implementations& out) override { out.Add<IKartSession>(this); }
    const UnlockableProducts* Catalogue() const override { return &products; }
    GameObject* SessionObject() const override { return GetGameObject(); }
};

// The game's own catalogue and kart prefab, in a level scene.
class KartLooksTest : public ::testing::Test {
protected:
    Engine engine;
    // The scene comes first because a rider's variant key begins with the level's name. No frame
    // runs here, yet the first test reads KartAutoPlacement::Looks() straight away, so the
    // catalogue must be available as soon as it is instantiated.
    void SetUp() override {
        Prefs::UseMemory();
        engine.Scenes().SetActiveScene(engine.Scenes().CreateScene("level1"));
        Spawn("prefabs/karts/catalogue.json");
    }
    KartAutoPlacement* NewKart(const std::string& name) {
        GameObject* go = Spawn("prefabs/karts/kart.json", name);
        engine.Frame();  // start: the look is built
        return go ? go->GetComponent<KartAutoPlacement>() : nullptr;
    }
};

}  // namespace

// The sizes are lower bounds, so adding kinds does not break this. The variant counts are bounded
// on both sides, and a later test relies on skin 1 having three.
TEST_F(KartLooksTest, CatalogueHasEightCartsAndEightSkinsWithVariants) {
    const CartAndSkinLoader* looks = KartAutoPlacement::Looks();
    ASSERT_TRUE(looks);
    EXPECT_GE(looks->carts.size(), 8u);
    EXPECT_GE(looks->skins.size(), 8u);
    for (const auto& s : looks->skins) {
        EXPECT_GE(s.variants.size(), 2u);
        EXPECT_LE(s.variants.size(), 3u);
    }
}

TEST_F(KartLooksTest, KartBuildsItsLookAndAppliesTheCartOffsets) {
    KartAutoPlacement* p = NewKart("Kart A");
    ASSERT_TRUE(p);
    auto* kart = p->GetComponent<Kart>();
    EXPECT_EQ(p->currentlySelectedCart, CartKind(1));
    EXPECT_EQ(p->currentlySelectedPlayer, SkinKind(1));
    ASSERT_EQ(p->cartHolder->ChildCount(), 1);
    ASSERT_EQ(p->characterHolder->ChildCount(), 1);
    // Cart 1 is 1.4 long; its offsets push front and back out by 0.05 each.
    EXPECT_NEAR(kart->KartLength(), 1.5f, 1e-4f);
    // The seat position belongs to the cart model. The rider is compared with it in world space,
    // so the check holds whatever parents the two transforms have.
    auto* desc = p->cartHolder->GetChild(0)->GetGameObject()->GetComponent<PlayerCartDescription>();
    ASSERT_TRUE(desc);
    EXPECT_NEAR(desc->charPos->LocalPosition().z, -0.1f, 1e-4f);
    ASSERT_TRUE(p->playerTr);
    EXPECT_NEAR(Vec3::Distance(p->playerTr->Position(), desc->charPos->Position()), 0, 1e-4f);
    ASSERT_TRUE(p->GetComponentInChildren<RagdollControl>());
    EXPECT_TRUE(p->GetComponentInChildren<RagdollControl>()->RootBody());
}

TEST_F(KartLooksTest, SwitchingOnlyTheCharacterKeepsTheCartAndItsLength) {
    KartAutoPlacement* p = NewKart("Kart A");
    auto* kart = p->GetComponent<Kart>();
    const float length = kart->KartLength();
    // A Ref turns false once its object is destroyed. It shows below that a change of rider leaves
    // this very model in place, and that a change of cart removes it.
    Ref<GameObject> cartModel = p->cartHolder->GetChild(0)->GetGameObject();
    const Vector3 front = kart->Front()->LocalPosition();

    Kart::SetCharacter(SkinKind(4));
    EXPECT_EQ(Prefs::GetInt(ProductKeys::kGamePlayerNo), 4);
    EXPECT_EQ(p->currentlySelectedPlayer, SkinKind(4));
    // rfind from position 0 yields 0 exactly when the name starts with the prefix. The trailing
    // underscore keeps skin 4 from matching a skin such as 40.
    EXPECT_EQ(RiderName(p).rfind("Rider_4_", 0), 0u) << RiderName(p);
    EXPECT_EQ(p->characterHolder->ChildCount(), 1);
    EXPECT_TRUE(cartModel);
    EXPECT_FLOAT_EQ(kart->KartLength(), length);
    EXPECT_EQ(kart->Front()->LocalPosition(), front);

    // A new cart: its own model and offsets, applied once however often the choice is repeated.
    Kart::SetCart(CartKind(8));
    Kart::SetCart(CartKind(8));
    engine.Frame();
    EXPECT_FALSE(cartModel);
    // Cart 8 is 1.8 long and gains 0.25 at each end, giving 2.3. If the repeated choice added the
    // offsets again the length would be 2.8, and the change of rider below must not add them
    // either.
    EXPECT_NEAR(kart->KartLength(), 1.8f + 0.25f + 0.25f, 1e-4f);
    Kart::SetCharacter(SkinKind(2));
    EXPECT_NEAR(kart->KartLength(), 2.3f, 1e-4f);
}

TEST_F(KartLooksTest, SetProductItemOfCart5UnlocksAndRestylesEveryKart) {
    KartAutoPlacement* a = NewKart("Kart A");
    // Two karts are needed because the choice is made through a static call that has to reach all
    // karts in the scene, not just one.
    KartAutoPlacement* b = NewKart("Kart B");
    Kart::SetProductItem("Cart_5");  // no session yet: nothing at all
    EXPECT_FALSE(Prefs::HasKey(ProductKeys::UnlockFlag("Cart_5")));

    auto* session = GameObject::Create("Session")->AddComponent<TestSession>();
    // The session's catalogue ties a product name to a kind. SetProductItem writes the unlock flag
    // under the name, then uses the matching entry to store and show the kind.
    session->products.products.push_back(std::make_unique<CartProductID>("Cart_5", CartKind(5)));
    session->products.products.push_back(std::make_unique<CharacterProductID>("Skin_3", SkinKind(3)));
    Kart::SetProductItem("Cart_5");
    EXPECT_EQ(Prefs::GetInt(ProductKeys::UnlockFlag("Cart_5")), 1);
    EXPECT_EQ(Prefs::GetInt(ProductKeys::kGameCartNo), 5);
    // No frame runs between the call and these checks, so the restyling has to be complete when
    // SetProductItem returns. The two offsets of a cart may differ: here 1.4 + 0.1 + 0.05 gives
    // 1.55.
    for (KartAutoPlacement* p : {a, b}) {
        EXPECT_EQ(p->currentlySelectedCart, CartKind(5));
        EXPECT_NEAR(p->GetComponent<Kart>()->KartLength(), 1.4f + 0.1f + 0.05f, 1e-4f);
    }
    Kart::SetProductItem("Skin_3");
    EXPECT_EQ(Prefs::GetInt(ProductKeys::kGamePlayerNo), 3);
    EXPECT_EQ(a->currentlySelectedPlayer, SkinKind(3));

    // Not in the catalogue: its flag is written, nothing is equipped.
    Kart::SetProductItem("Cart_9");
    EXPECT_EQ(Prefs::GetInt(ProductKeys::UnlockFlag("Cart_9")), 1);
    EXPECT_EQ(Prefs::GetInt(ProductKeys::kGameCartNo), 5);
}

TEST_F(KartLooksTest, SameKartInTheSameLevelShowsTheSameRiderVariant) {
    KartAutoPlacement* p = NewKart("Kart A");
    const std::string key = p->RiderVariantKey(SkinKind(1));
    // The key joins level, holder and kart name with arrows, then adds the skin name with no
    // separator. Renaming the kart or its holder in the prefab therefore loses the stored variant.
    EXPECT_EQ(key, "level1->CharacterHolder->Kart ASkin_1");
    ASSERT_TRUE(Prefs::HasKey(key));
    const std::string first = RiderName(p);
    // Several rebuilds are made because a single one could show the same variant by luck even if
    // the stored index were ignored. Each round destroys the kart at once, so p has to be replaced
    // before it is used again.
    for (int play = 0; play < 3; ++play) {
        DestroyImmediate(p->GetGameObject());
        p = NewKart("Kart A");
        EXPECT_EQ(RiderName(p), first);
    }
    // Another kart has its own key; so has the same kart in another level.
    KartAutoPlacement* other = NewKart("Kart B");
    EXPECT_NE(other->RiderVariantKey(SkinKind(1)), key);
    EXPECT_TRUE(Prefs::HasKey(other->RiderVariantKey(SkinKind(1))));
    // Changing the active scene leaves the first kart alive, which allows the check below that its
    // key still names level1.
    engine.Scenes().SetActiveScene(engine.Scenes().CreateScene("level2"));
    KartAutoPlacement* elsewhere = NewKart("Kart A");
    EXPECT_EQ(elsewhere->RiderVariantKey(SkinKind(1)), "level2->CharacterHolder->Kart ASkin_1");
    EXPECT_EQ(p->RiderVariantKey(SkinKind(1)), key) << "a kart keeps the key of the level it was built in";
    // Two karts are called "Kart A" at this point. This one has to go before GameObject::Find
    // looks that name up below.
    DestroyImmediate(elsewhere->GetGameObject());

    // A stored index beyond a list that became shorter is reduced to the last variant.
    engine.Scenes().SetActiveScene(engine.Scenes().GetSceneByName("level1"));
    // The stored index counts from 0 while the rider names count from 1, so index 1 shows
    // Rider_1_2. Index 9 is cut to the last index, 2, and shows Rider_1_3.
    Prefs::SetInt(key, 1);
    DestroyImmediate(p->GetGameObject());
    EXPECT_EQ(RiderName(NewKart("Kart A")), "Rider_1_2");
    Prefs::SetInt(key, 9);
    DestroyImmediate(GameObject::Find("Kart A"));
    EXPECT_EQ(RiderName(NewKart("Kart A")), "Rider_1_3");
}

TEST_F(KartLooksTest, AChosenCartOrSkinWithoutAModelShowsTheFirstKindAndSaysSo) {
    // The catalogue has carts and skins 1 to 27; a save may hold anything.
    struct Case {
        int storedCart, storedSkin;
        int shownCart, shownSkin;
    };
    // The rows cover the values just outside the range (0 and 28), values far from it, a negative
    // one, the last valid kind and an ordinary pair. Cart and skin fall back separately: {1, 28}
    // keeps its cart and replaces the skin, while {28, 99} replaces both.
    const Case cases[] = {{28, 1, 1, 1}, {0, 1, 1, 1},  {99, 1, 1, 1},  {-1, 1, 1, 1},    {1, 28, 1, 1},
                          {1, 0, 1, 1},  {1, 99, 1, 1}, {28, 99, 1, 1}, {27, 27, 27, 27}, {5, 3, 5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cart " << c.storedCart << ", skin " << c.storedSkin);
        Prefs::SetInt(ProductKeys::kGameCartNo, c.storedCart);
        Prefs::SetInt(ProductKeys::kGamePlayerNo, c.storedSkin);
        // The capture has to exist before the kart is made, because the messages are written while
        // the look is built.
        LogCapture log;
        KartAutoPlacement* p = NewKart("Kart A");
        ASSERT_TRUE(p);
        EXPECT_EQ(p->currentlySelectedCart, CartKind(c.shownCart));
        EXPECT_EQ(p->currentlySelectedPlayer, SkinKind(c.shownSkin));
        ASSERT_EQ(p->cartHolder->ChildCount(), 1);
        EXPECT_EQ(RiderName(p).rfind("Rider_" + std::to_string(c.shownSkin) + "_", 0), 0u) << RiderName(p);
        EXPECT_GT(p->GetComponent<Kart>()->KartLength(), 1);
        // A message is expected exactly when the shown kind differs from the stored one, so a
        // needless message fails as well. For {1, 28} the log must name skin 28 and must not
        // mention cart 1.
        const bool cartMissing = c.shownCart != c.storedCart, skinMissing = c.shownSkin != c.storedSkin;
        EXPECT_EQ(log.Contains("cart " + std::to_string(c.storedCart) + " has no model in the catalogue"),
                  cartMissing);
        EXPECT_EQ(log.Contains("skin " + std::to_string(c.storedSkin) + " has no model in the catalogue"),
                  skinMissing);
        // Shown once: a later refresh with the same choice neither rebuilds nor says it again.
        Ref<GameObject> cartModel = p->cartHolder->GetChild(0)->GetGameObject();
        const size_t lines = log.Lines().size();
        p->UpdateGraphicsFromData();
        EXPECT_TRUE(cartModel);
        EXPECT_EQ(log.Lines().size(), lines);
        DestroyImmediate(p->GetGameObject());
    }
}

TEST_F(KartLooksTest, WaitingKartNearTheRoadSnapsOntoItsCentreLine) {
    auto* road = GameObject::Create("Road")->AddComponent<StraightRoad>();
    road->lengths = {100};
    // The tilted normal lets the test tell a kart that takes the road's up direction from one that
    // just keeps its own. The tilt is sideways only, so the forward direction stays along z.
    road->normal = Vec3::Normalize(Vector3(0.3f, 1, 0));
    GameObject* piece = GameObject::Create("Piece");
    piece->layer = 8;
    auto* box = piece->AddComponent<BoxCollider>();
    // The box spans x from -1 to 1 and z from 0 to 100, and its top face lies at y = 0, level with
    // the centre line.
    box->center = {0, -0.1f, 50};
    box->size = {2, 0.2f, 100};
    // Links the collider's object to segment 0, so that a kart which finds the piece can learn
    // which part of the road it belongs to.
    road->pieces[piece] = 0;
    engine.Frame();

    struct Case {
        Vector3 at;
        bool snaps;
    };
    // The first kart stands 0.5 beyond the road's edge and still snaps, while the last is 3 beyond
    // it and must stay put. The third lies within a thousandth of the road's end and must not be
    // carried past it.
    const Case cases[] = {{{1.5f, 0.4f, 5}, true},
                          {{-1.0f, 1.0f, 30}, true},
                          {{0, 0, 99.9995f}, true},
                          {{4.0f, 0.5f, 10}, false}};
    for (const auto& c : cases) {
        GameObject* go = Spawn("prefabs/karts/kart.json");
        // The position is set before the kart's first frame, in which it looks for the road. A
        // kart left at the spawn point would be tested in the wrong place.
        go->GetTransform()->SetPosition(c.at);
        engine.Frame();
        const Vector3 p = go->GetTransform()->Position();
        if (c.snaps) {
            EXPECT_NEAR(p.x, 0, 1e-4f);
            EXPECT_NEAR(p.y, 0, 1e-4f);
            EXPECT_NEAR(p.z, std::min(c.at.z, 100.0f), 1e-3f);
            EXPECT_NEAR(Vec3::Dot(go->GetTransform()->Up(), road->normal), 1, 1e-4f);
            EXPECT_NEAR(go->GetTransform()->Forward().z, 1, 1e-3f);
        } else {
            // Compared exactly, since a kart that finds no road must not be moved at all.
            EXPECT_EQ(p, c.at);
        }
        DestroyImmediate(go);
    }

    // Karts waiting close together, each amid the others' colliders, all find the road.
    std::vector<GameObject*> row;
    // The karts are 1.5 long and 2 apart, so a search around one of them can meet its neighbours'
    // colliders as well as the road.
    for (float z : {20.0f, 22.0f, 24.0f, 26.0f}) {
        row.push_back(Spawn("prefabs/karts/kart.json"));
        row.back()->GetTransform()->SetPosition({0, 0.5f, z});
    }
    engine.Frame();
    for (GameObject* go : row) EXPECT_NEAR(go->GetTransform()->Position().y, 0, 1e-4f) << go->name;
}

TEST(KartSpeedEffect, StoppingKeepsTheHolderActive) {
    Engine engine;
    GameObject* go = GameObject::Create("Kart");
    // The kart is put together while switched off, so that speedParticle is already set when
    // activation makes it collect the particle systems and switch the holder off.
    go->SetActive(false);
    auto* kart = go->AddComponent<Kart>();
    GameObject* holder = GameObject::Create("SpeedFx", go->GetTransform());
    auto* ps = GameObject::Create("Sparks", holder->GetTransform())->AddComponent<ParticleSystem>();
    kart->speedParticle = holder;
    go->SetActive(true);
    EXPECT_FALSE(holder->ActiveSelf());  // switched off when the kart is made
    ASSERT_EQ(kart->SpeedParticles().size(), 1u);
    kart->StartSpeedParticle();
    EXPECT_TRUE(holder->ActiveSelf());
    EXPECT_TRUE(ps->IsPlaying());
    kart->StopSpeedParticle();
    // Stopping acts on the particle systems and leaves the holder on. The next start therefore has
    // to play the systems again even though the holder is already active.
    EXPECT_TRUE(holder->ActiveSelf());
    EXPECT_FALSE(ps->IsPlaying());
    kart->StartSpeedParticle();
    EXPECT_TRUE(ps->IsPlaying());
}

// The rider of a kart that joins the train cheers at once, idles on release, cheers on a press.
TEST_F(KartTrainTest, JoiningRiderCheersWithThePress) {
    engine().Scenes().SetActiveScene(engine().Scenes().CreateScene("level1"));
    Spawn("prefabs/karts/catalogue.json");
    Build({100}, {2});
    GameObject* waiting = Spawn("prefabs/karts/kart.json", "Waiting");
    waiting->GetTransform()->SetPosition({3, 0, 40});
    engine().RunFrames(2);
    auto* anim = waiting->GetComponentInChildren<KartPlayerAnimationControl>();
    ASSERT_TRUE(anim);
    ASSERT_TRUE(anim->anim);
    EXPECT_FALSE(anim->addedToPlayer);
    EXPECT_FALSE(anim->anim->GetBool("cheer"));

    ASSERT_TRUE(con->AddKart(waiting->GetComponent<Kart>(), false));
    EXPECT_TRUE(anim->addedToPlayer);
    EXPECT_TRUE(anim->anim->GetBool("cheer"));
    // Joining has already set the cheer, so holding proves nothing yet. The release and the next
    // press show that the rider now follows the pointer.
    Hold(2);
    Release();
    EXPECT_FALSE(anim->anim->GetBool("cheer"));
    Hold(1);
    EXPECT_TRUE(anim->anim->GetBool("cheer"));
    Release();
    rider->mul.Invoke();  // the road's end: cheers for good
    EXPECT_TRUE(anim->anim->GetBool("cheer"));
    // A full press and release is repeated because a release is what ended the cheer before the
    // road's end.
    Hold(1);
    Release();
    EXPECT_TRUE(anim->anim->GetBool("cheer"));
}

TEST_F(KartTrainTest, LostContentKartThrowsItsRiderAlongItsRight) {
    engine().Scenes().SetActiveScene(engine().Scenes().CreateScene("level1"));
    Spawn("prefabs/karts/catalogue.json");
    Build({100}, {2});
    GameObject* waiting = Spawn("prefabs/karts/kart.json", "Waiting");
    waiting->GetTransform()->SetPosition({10, 0, 50});  // away from the player's collector contact
    engine().RunFrames(2);
    Kart* kart = waiting->GetComponent<Kart>();
    ASSERT_TRUE(con->AddKart(kart, false));
    auto* ragdoll = waiting->GetComponentInChildren<RagdollControl>();
    ASSERT_TRUE(ragdoll && ragdoll->RootBody());
    Rigidbody* riderBody = ragdoll->RootBody();
    Ref<GameObject> riderObject = riderBody->GetGameObject();
    Transform* riderAt = riderBody->GetTransform();
    Transform* cartAt = kart->cartBody->GetTransform();
    // The direction and poses are taken before the loss, because RemoveKart detaches the rider and
    // sets it moving. The local pose is what the rider must return to at the end.
    const Vector3 right = riderAt->Right();
    const Vector3 riderStart = riderAt->Position(), cartStart = cartAt->Position();
    const Quaternion riderTurn = riderAt->Rotation();
    const Vector3 riderLocal = riderAt->LocalPosition();
    const Quaternion riderLocalTurn = riderAt->LocalRotation();
    con->RemoveKart(kart);
    EXPECT_EQ(riderAt->Parent(), nullptr);
    EXPECT_FALSE(riderBody->isKinematic);
    // The throw is an impulse of 600, and an impulse changes speed by its size divided by the
    // mass: a body of mass 60 would leave at 10.
    EXPECT_NEAR(Vec3::Dot(riderBody->Velocity(), right), 600 / riderBody->mass, 1e-2f);
    for (const auto& c : ragdoll->colliders) EXPECT_FALSE(c->isTrigger);

    // Half a second on, the rider tumbles away about as far as its cart, in sight, not gone at once.
    engine().RunFrames(30);
    const float riderGone = Vec3::Distance(riderAt->Position(), riderStart);
    const float cartGone = Vec3::Distance(cartAt->Position(), cartStart);
    EXPECT_GT(riderGone, 3);
    EXPECT_LT(riderGone, 25);
    EXPECT_LT(riderGone, 2 * cartGone);
    EXPECT_GT(Quat::Angle(riderTurn, riderAt->Rotation()), 15) << "it turns over as it flies";
    engine().RunFrames(185);
    // Out of sight: back in its switched-off kart, seated as it rode, to ride again on a revive.
    ASSERT_TRUE(riderObject);
    EXPECT_FALSE(riderObject->ActiveInHierarchy());
    EXPECT_EQ(riderAt->Parent(), kart->GetComponent<KartAutoPlacement>()->characterHolder.Get());
    EXPECT_TRUE(riderBody->isKinematic);
    for (const auto& c : ragdoll->colliders) EXPECT_TRUE(c->isTrigger && !c->IsEnabled());
    // The comparison is exact, so the pose has to be restored from saved values and not merely
    // approached.
    EXPECT_EQ(riderAt->LocalPosition(), riderLocal);
    EXPECT_EQ(riderAt->LocalRotation(), riderLocalTurn);
}

TEST_F(KartTrainTest, DrivingOverAWaitingKartAddsItAtTheHead) {
    engine().Scenes().SetActiveScene(engine().Scenes().CreateScene("level1"));
    Spawn("prefabs/karts/catalogue.json");
    Build({100}, {2});  // the player at 1
    GameObject* waiting = Spawn("prefabs/karts/kart.json", "Waiting");
    waiting->GetTransform()->SetPosition({0, 0, 20});
    engine().RunFrames(2);
    // Still one kart after two frames, so the join below comes from the player's contact and not
    // from the spawn.
    EXPECT_EQ(con->GetKartCount(), 1);
    rider->MoveTo(0, 20);  // the player reaches it
    engine().RunFrames(3);
    ASSERT_EQ(con->GetKartCount(), 2);
    EXPECT_EQ(con->GetFirstKart(), waiting->GetComponent<Kart>());
    EXPECT_TRUE(waiting->GetComponentInChildren<KartCollector>()->Equiped());
    EXPECT_GT(rider->PathTravelled(), 20);  // pushed forward by the new kart's spacing
}

// A kart keeps its rider wherever it hangs: joining the train, a change of look and back, a loss
// and a revive all show the variant it first drew.
TEST_F(KartTrainTest, RidersKeepTheirVariantThroughJoiningLossAndRevive) {
    engine().Scenes().SetActiveScene(engine().Scenes().CreateScene("level1"));
    Spawn("prefabs/karts/catalogue.json");
    Build({200}, {2});
    // Kept by kart name, because joining and reviving change a kart's place in the train.
    std::map<std::string, std::string> riders, keys;
    std::vector<Kart*> joined;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "Waiting" + std::to_string(i);
        GameObject* w = Spawn("prefabs/karts/kart.json", name);
        w->GetTransform()->SetPosition({10, 0, 40.0f + 5 * i});  // away from the player's collector
        joined.push_back(w->GetComponent<Kart>());
    }
    engine().RunFrames(2);  // the looks are built where the karts wait
    for (Kart* k : joined) {
        auto* look = k->GetComponent<KartAutoPlacement>();
        riders[k->GetGameObject()->name] = RiderName(look);
        keys[k->GetGameObject()->name] = look->RiderVariantKey(SkinKind(1));
        ASSERT_TRUE(con->AddKart(k, false));
        // Joining moves the kart under the train, yet its key must not change, or the stored
        // variant would no longer be found.
        EXPECT_EQ(look->RiderVariantKey(SkinKind(1)), keys[k->GetGameObject()->name]);
    }
    // Switching to skin 2 and back builds each rider anew. Skin 1 has three variants, so if they
    // were drawn again with even odds, all six riders would match by luck about once in 729 runs.
    Kart::SetCharacter(SkinKind(2));
    Kart::SetCharacter(SkinKind(1));
    for (Kart* k : joined)
        EXPECT_EQ(RiderName(k->GetComponent<KartAutoPlacement>()), riders[k->GetGameObject()->name]);

    while (con->GetKartCount() > 0) con->RemoveKartAt(0);
    ASSERT_EQ(rider->kills, 1);
    engine().RunFrames(2);
    auto looseRiders = [] {
        int n = 0;
        // The search includes switched-off objects and counts riders with no kart above them.
        // Those already marked for destruction are left out, because they can still be found until
        // the destruction is carried out and the count is read right after Revive.
        for (PlayerBodyDescription* b : FindObjectsOfType<PlayerBodyDescription>(true))
            if (!b->GetComponentInParent<Kart>(true) && !b->GetGameObject()->IsPendingDestroy()) ++n;
        return n;
    };
    EXPECT_GT(looseRiders(), 0) << "the lost karts threw their riders";
    con->Revive();
    EXPECT_EQ(looseRiders(), 0) << "a revive clears the thrown riders";
    engine().RunFrames(2);  // the revived karts wake
    // The plain head kart from Build and the six that joined.
    ASSERT_EQ(con->GetKartCount(), 7);
    int checked = 0;
    for (const auto& state : con->States()) {
        auto* look = state->GetKart()->GetComponent<KartAutoPlacement>();
        if (!look) continue;  // the plain head kart
        const std::string name = state->GetKart()->GetGameObject()->name;
        EXPECT_EQ(RiderName(look), riders[name]) << name;
        EXPECT_EQ(look->characterHolder->ChildCount(), 1) << name;
        EXPECT_EQ(look->RiderVariantKey(SkinKind(1)), keys[name]) << name;
        EXPECT_EQ(look->currentlySelectedCart, CartKind(1));
        EXPECT_NEAR(state->GetKart()->KartLength(), 1.5f, 1e-4f) << name;
        ++checked;
    }
    // Makes sure the loop above really compared all six karts, since it skips those without a
    // look.
    EXPECT_EQ(checked, 6);
}

namespace {
// A kart as far as a revive must give it back: every object below it, in order, with its place,
// whether it is switched on, and how its bodies and colliders wait.
// The rider's animated limbs are left out: they move on their own.
std::string Describe(const Transform* t, int depth = 0) {
    // Turns a kart into text so that two states can be compared as one string, with two spaces of
    // indent for each level. Numbers are written to four decimals, which hides tiny rounding
    // differences.
    std::ostringstream out;
    const GameObject* go = t->GetGameObject();
    const Vector3 p = t->LocalPosition();
    const Quaternion q = t->LocalRotation();
    out << std::string(size_t(depth) * 2, ' ') << go->name << (go->ActiveSelf() ? "" : " (off)") << " at "
        << std::fixed << std::setprecision(4) << p.x << ',' << p.y << ',' << p.z << " turned " << q.w << ','
        << q.x << ',' << q.y << ',' << q.z;
    if (auto* body = go->GetComponent<Rigidbody>()) out << (body->isKinematic ? " kinematic" : " loose");
    for (const auto& c : go->Components())
        if (auto* col = dynamic_cast<const Collider*>(c.get()))
            out << (col->isTrigger ? " trigger" : " solid") << (col->IsEnabled() ? "" : " disabled");
    out << '\n';
    // Stops below an animated object but after its own line is written, so the rider's place and
    // body are still compared.
    if (go->GetComponent<Animator>()) return out.str();
    for (int i = 0; i < t->ChildCount(); ++i) out << Describe(t->GetChild(i), depth + 1);
    return out.str();
}
}  // namespace

// Karts lost one after another to the same blade, the first ones long enough ago for their parts
// to be home, the last ones with theirs still in the air: the revive gives back those karts, in the
// order they were lost, at their places and as they were, and the next obstacle knocks them off
// again.
TEST_F(KartTrainTest, ReviveAfterSeveralLossesGivesBackTheLostKartsAsTheyWere) {
    engine().Scenes().SetActiveScene(engine().Scenes().CreateScene("level1"));
    Spawn("prefabs/karts/catalogue.json");
    GameObject::Create("Session")->AddComponent<TestSession>();
    Build({200}, {2});
    for (int i = 0; i < 4; ++i) {
        GameObject* w = Spawn("prefabs/karts/kart.json", "Waiting" + std::to_string(i));
        w->GetTransform()->SetPosition({10, 0, 40.0f + 5 * i});  // away from the player's collector
    }
    engine().RunFrames(2);
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(
            con->AddKart(GameObject::Find("Waiting" + std::to_string(i))->GetComponent<Kart>(), false));
    engine().RunFrames(90);  // the join emoji are home
    ASSERT_EQ(con->GetKartCount(), 5);

    std::vector<std::string> order, looks;
    std::vector<Vector3> places;
    Collider *blade = nullptr, *next = nullptr;
    MakeObstacle("Blade", blade)->GetTransform()->SetPosition({0, -50, 0});  // touches no kart itself
    while (con->GetKartCount() > 0) {
        Kart* head = con->GetFirstKart();
        // Each kart is recorded just before its own hit, while it is the head of the train, so the
        // lists run in the order of loss.
        order.push_back(head->GetGameObject()->name);
        looks.push_back(Describe(head->GetTransform()));
        places.push_back(head->GetTransform()->Position());
        Hit(head, blade);
        // The wait is skipped after the last kart, so the revive comes while its parts are still
        // away. The loop ends only if each hit really removes the head.
        if (con->GetKartCount() > 0) engine().RunFrames(75);
    }
    ASSERT_EQ(rider->kills, 1);
    ASSERT_EQ(con->ReviveData().size(), 5u);
    engine().Frame();
    con->Revive();
    engine().RunFrames(90);  // the loss emoji are home

    ASSERT_EQ(con->GetKartCount(), 5);
    for (size_t i = 0; i < order.size(); ++i) {
        // The first kart lost was the head, so the order of loss is also the order in the train
        // from the front.
        Kart* kart = con->KartAt(int(i));
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(kart->GetGameObject()->name, order[i]);
        EXPECT_TRUE(kart->GetGameObject()->ActiveInHierarchy());
        EXPECT_EQ(kart->GetTransform()->Parent(), con->GetTransform());
        EXPECT_LT(Vec3::Distance(kart->GetTransform()->Position(), places[i]), 1e-3f);
        EXPECT_EQ(Describe(kart->GetTransform()), looks[i]);
    }
    MakeObstacle("Next", next)->GetTransform()->SetPosition({0, -50, 0});
    // One entry, not six: the revive has used up the earlier five losses, and this hit starts a
    // new record.
    Hit(con->GetFirstKart(), next);
    EXPECT_EQ(con->GetKartCount(), 4);
    EXPECT_EQ(con->ReviveData().size(), 1u);
}
