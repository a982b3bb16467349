/*
 * Gives a kart its visible cart and rider, and sets a kart that is not in a train onto the road.
 * The update turns the equipped or authored choice into a catalogue entry, replaces the models
 * under the two holders, and passes the cart's attachment points on to the Kart component. The
 * kinds last shown are remembered, so a repeated update rebuilds just the part that differs. The
 * rider has to exist before its animation is adjusted, which fixes the order of the steps at
 * start.
 */
#include "game/karts/KartAutoPlacement.h"

#include "game/flow/CartAndSkinLoader.h"
#include "game/karts/Kart.h"
#include "game/karts/KartController.h"
#include "game/karts/KartLinks.h"
#include "game/karts/KartPlayerAnimationControl.h"
#include "platform/assets/AssetSystem.h"
#include "platform/assets/CopyStock.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/Animator.h"
#include "platform/render/Renderer.h"

namespace kl {

KL_REGISTER_TYPE(PlayerCartDescription, "PlayerCartDescription") {
    b.Field("front", &PlayerCartDescription::front)
        .Field("back", &PlayerCartDescription::back)
        .Field("charPos", &PlayerCartDescription::charPos);
}

KL_REGISTER_TYPE(PlayerBodyDescription, "PlayerBodyDescription") {}

// The run-time selections are not bound here. They begin as Invalid, which makes the first update
// build both cart and rider.
KL_REGISTER_TYPE(KartAutoPlacement, "KartAutoPlacement") {
    b.Field("cart_if_hardSet", &KartAutoPlacement::cart_if_hardSet)
        .Field("character_if_hardSet", &KartAutoPlacement::character_if_hardSet)
        .Field("castRadius", &KartAutoPlacement::castRadius)
        .Field("mask", &KartAutoPlacement::mask)
        .Field("cartHolder", &KartAutoPlacement::cartHolder)
        .Field("characterHolder", &KartAutoPlacement::characterHolder)
        .Method("UpdateGraphicsFromData", &KartAutoPlacement::UpdateGraphicsFromData);
}

namespace {
// The model template behind a catalogue entry, loaded once and cached by the asset system.
GameObject* ModelTemplate(const AssetReference& ref) {
    if (!ref.IsSet()) return nullptr;
    std::string error;
    Object* loaded = AssetSystem::Current().LoadNow(ref.path, error);
    // A failed load and a loaded object of another type both end as null here, because
    // dynamic_cast of null gives null. One error message therefore covers both cases.
    auto* go = dynamic_cast<GameObject*>(loaded);
    if (!go)
        Log::Error("Kart looks: '{}' cannot be used as a model: {}", ref.path,
                   error.empty() ? "not an object" : error);
    return go;
}

GameObject* CreateUnder(const AssetReference& model, Transform* holder) {
    GameObject* tmpl = ModelTemplate(model);
    if (!tmpl || !holder) return nullptr;
    // Made ahead while this level waited behind the last one's end, when the stock has one.
    GameObject* go = Engine::Current().GetSystem<CopyStock>().Take(tmpl, holder);
    if (!go) return nullptr;
    // The copy is put at the holder's origin with unit scale, whatever transform its template or
    // an earlier use left on it.
    go->GetTransform()->SetLocalPositionAndRotation(Vec3::zero, Quat::identity);
    go->GetTransform()->SetLocalScale(Vec3::one);
    return go;
}

// A rider's variant is drawn when its kart first shows it: the stock keeps as many of each variant
// as riders of this skin were made in this frame, so the next level's draws find theirs.
void StockEveryVariant(const SkinPreloadItem& skin) {
    CopyStock& stock = Engine::Current().GetSystem<CopyStock>();
    // The total over all variants has to be complete before any is requested, hence two passes. If
    // this frame made two riders of one variant and one of another, each variant is expected three
    // times, since the next draws could all fall on the same one.
    size_t made = 0;
    for (const AssetReference& v : skin.variants)
        if (const GameObject* t = ModelTemplate(v)) made += stock.TakenThisFrame(t);
    for (const AssetReference& v : skin.variants)
        if (const GameObject* t = ModelTemplate(v)) stock.Expect(t, made);
}

// What a holder shows now: the remembered model, else the holder's first child.
GameObject* CurrentModel(const Ref<GameObject>& remembered, Transform* holder) {
    if (GameObject* go = remembered.Get()) return go;
    // The first child stands in for a model placed in the holder beforehand, so the first build
    // replaces it instead of adding a second one beside it.
    if (holder && holder->ChildCount() > 0) return holder->GetChild(0)->GetGameObject();
    return nullptr;
}

// The catalogue entry to show for a choice: its own, else the first entry that has a model, so a
// save naming a kind the catalogue lacks still shows a kart. `fellBack` says which happened.
template <typename Item, typename HasModel>
const Item* EntryToShow(const std::vector<Item>& items, const Item* chosen, HasModel hasModel,
                        bool& fellBack) {
    fellBack = false;
    // A null choice and a choice without a model are treated alike: both go on to the search. The
    // result is null only when no entry has a model, and fellBack then stays false.
    if (chosen && hasModel(*chosen)) return chosen;
    for (const Item& item : items)
        if (hasModel(item)) {
            fellBack = true;
            return &item;
        }
    return nullptr;
}
}  // namespace

const CartAndSkinLoader* KartAutoPlacement::Looks() {
    if (const IKartFlow* flow = Implementers::Find<IKartFlow>())
        if (const CartAndSkinLoader* l = flow->KartLooks()) return l;
    return Implementers::Find<CartAndSkinLoader>();
}

std::string KartAutoPlacement::HolderPath() const {
    std::string path;
    if (Scene* scene = SceneManager::Current().GetActiveScene()) path = scene->GetName();
    // Names are added from the holder upwards, so a holder H under a root K in scene S gives
    // "S->H->K". Renaming any of these objects changes the key and causes a new variant draw.
    for (const Transform* t = characterHolder ? characterHolder.Get() : GetTransform(); t; t = t->Parent())
        path += "->" + t->GetGameObject()->name;
    return path;
}

std::string KartAutoPlacement::RiderVariantKey(Character character) const {
    return (riderKeyPath_.empty() ? HolderPath() : riderKeyPath_) + CharacterName(character);
}

void KartAutoPlacement::Start() {
    ApplyRendererSettings();
    UpdateGraphicsFromData();
    SnapToRoad();
    UpdateCyclesOfAnimator();
}

void KartAutoPlacement::ApplyRendererSettings() {
    for (SkinnedMeshRenderer* r : GetGameObject()->GetComponentsInChildren<SkinnedMeshRenderer>(true)) {
        r->lightProbeUsage = LightProbeUsage::Off;
        r->motionVectorGenerationMode = MotionVectorGenerationMode::ForceNoMotion;
        r->skinnedMotionVectors = false;
        r->shadowCastingMode = ShadowCastingMode::Off;
        r->receiveShadows = false;
        r->reflectionProbeUsage = ReflectionProbeUsage::Off;
        r->quality = SkinQuality::Bone1;
    }
}

void KartAutoPlacement::UpdateGraphicsFromData() {
    const IKartFlow* flow = Implementers::Find<IKartFlow>();
    // Without a flow the equipped choice is used; the authored kinds apply only when a flow
    // reports meta as disabled.
    const bool meta = !flow || flow->IsMetaEnabled();
    const Cart chosenCart = meta ? EquippedCart() : cart_if_hardSet;
    const Character chosenSkin = meta ? EquippedCharacter() : character_if_hardSet;
    const CartAndSkinLoader* looks = Looks();

    // What is shown is the chosen kind, or the first kind when the catalogue has no model for it.
    bool cartFellBack = false, skinFellBack = false;
    const CartPreloadItem* cartItem =
        looks ? EntryToShow(
                    looks->carts, looks->FindCart(static_cast<int>(chosenCart)),
                    [](const CartPreloadItem& i) { return i.model.IsSet(); }, cartFellBack)
              : nullptr;
    const SkinPreloadItem* skin =
        looks ? EntryToShow(
                    looks->skins, looks->FindSkin(static_cast<int>(chosenSkin)),
                    [](const SkinPreloadItem& i) { return !i.variants.empty(); }, skinFellBack)
              : nullptr;
    // From here on, the kind really shown is compared and remembered, not the one asked for. If
    // kind 7 is chosen but kind 1 is shown, the next update again arrives at 1, finds no
    // difference, and neither rebuilds nor warns a second time.
    const Cart c = cartItem ? CartKind(cartItem->cart) : chosenCart;
    const Character h = skin ? SkinKind(skin->skin) : chosenSkin;

    bool riderChanged = false, cartChanged = false;
    if (currentlySelectedPlayer == Character::Invalid || h != currentlySelectedPlayer) {
        // Destruction must be immediate: CurrentModel falls back to the holder's first child, so
        // an old model lingering there could be taken for the new one.
        if (GameObject* old = CurrentModel(currentPlayerObject, characterHolder.Get())) DestroyImmediate(old);
        currentPlayerObject.Reset();
        if (skinFellBack)
            Log::Warning(
                "Kart looks: the chosen skin {} has no model in the catalogue; kart '{}' shows skin {}",
                static_cast<int>(chosenSkin), GetGameObject()->name, skin->skin);
        if (skin) {
            // The path is stored before the key is formed, so later calls of RiderVariantKey give
            // this same key even after the kart has moved to another parent.
            if (riderKeyPath_.empty()) riderKeyPath_ = HolderPath();
            const std::string key = RiderVariantKey(h);
            const int count = static_cast<int>(skin->variants.size());
            int index = Prefs::GetInt(key, -1);
            // A negative value means that no variant was drawn yet. The draw is saved at once, so
            // this key gives the same rider next time.
            if (index < 0) {
                index = Random::Range(0, count);
                Prefs::SetInt(key, index);
            }
            // A saved 4 with three variants left becomes 2. The saved number itself stays 4. The
            // count is at least 1, because EntryToShow accepts only skins with variants.
            index = std::min(index, count - 1);  // the list may have become shorter
            currentPlayerObject = CreateUnder(skin->variants[size_t(index)], characterHolder.Get());
            StockEveryVariant(*skin);
        }
        currentlySelectedPlayer = h;
        riderChanged = true;
    }
    if (currentlySelectedCart == Cart::Invalid || c != currentlySelectedCart) {
        if (GameObject* old = CurrentModel(currentCartObject, cartHolder.Get())) DestroyImmediate(old);
        currentCartObject.Reset();
        if (cartFellBack)
            Log::Warning(
                "Kart looks: the chosen cart {} has no model in the catalogue; kart '{}' shows cart {}",
                static_cast<int>(chosenCart), GetGameObject()->name, cartItem->cart);
        if (cartItem) currentCartObject = CreateUnder(cartItem->model, cartHolder.Get());
        currentlySelectedCart = c;
        cartChanged = true;
    }
    if (!riderChanged && !cartChanged) return;

    GameObject* rider = CurrentModel(currentPlayerObject, characterHolder.Get());
    GameObject* cartModel = CurrentModel(currentCartObject, cartHolder.Get());
    // The old reference may point into a rider that was just destroyed. It stays empty if the new
    // rider has neither component, and the seat step below is then skipped.
    playerTr.Reset();
    if (rider) {
        if (auto* anim = rider->GetComponentInChildren<KartPlayerAnimationControl>(true))
            playerTr = anim->GetTransform();
        else if (auto* animator = rider->GetComponentInChildren<Animator>(true))
            playerTr = animator->GetTransform();
    }
    auto* desc = cartModel ? cartModel->GetComponentInChildren<PlayerCartDescription>(true) : nullptr;
    if (!desc || !desc->front || !desc->back || !desc->charPos) return;

    Transform* space = desc->GetTransform();
    // The offsets are added to local positions, so the cart model's forward and up are first
    // expressed in the space of the description's transform, which may be turned relative to the
    // model.
    const Vector3 f = space->InverseTransformDirection(cartModel->GetTransform()->Forward());
    const Vector3 u = space->InverseTransformDirection(cartModel->GetTransform()->Up());
    if (cartChanged && currentCartObject) {
        // Offsets apply to a freshly made model only: a rebuilt rider must not move them again.
        if (const CartPreloadItem* item = cartItem) {
            const CartOffset& o = item->offset;
            // Positive offsets push the two points apart: with front 0.2 and back 0.1, the front
            // point moves 0.2 forward and the back point 0.1 backward, adding 0.3 between points
            // that lie along the forward axis.
            desc->front->SetLocalPosition(desc->front->LocalPosition() + f * o.front);
            desc->back->SetLocalPosition(desc->back->LocalPosition() - f * o.back);
            desc->charPos->SetLocalPosition(desc->charPos->LocalPosition() + f * o.characterForward +
                                            u * o.characterHeight);
        }
    }
    // This runs after the offsets, so both the rider's seat and the points given to the kart
    // include them. A new rider on an unchanged cart is seated here too.
    if (Transform* seat = playerTr.Get()) seat->SetPosition(desc->charPos->Position());
    if (auto* kart = GetComponent<Kart>()) kart->ReCalculateFrontBack(desc->front.Get(), desc->back.Get());
}

void KartAutoPlacement::UpdateCyclesOfAnimator() {
    GameObject* rider = CurrentModel(currentPlayerObject, characterHolder.Get());
    auto* anim = rider ? rider->GetComponentInChildren<KartPlayerAnimationControl>(true) : nullptr;
    if (!anim) return;
    anim->SetCycleOffset();
    IKartPlayer* player = KartController::instance ? KartController::instance->Player() : nullptr;
    // The player is null when there is no controller; the rider then just gets its cycle offset.
    if (player && player->HasLeftRoad()) anim->MakeCheer();
}

void KartAutoPlacement::SnapToRoad() {
    // Karts of the train are placed by the train; only waiting ones find their own spot.
    if (GetComponentInParent<KartController>(true)) return;
    IKartRoad* road = Implementers::Find<IKartRoad>();
    if (!road) return;
    const Vector3 at = GetTransform()->Position();
    // The cast keeps the bit pattern, so a mask of -1 becomes all 32 bits set.
    const IKartRoad::Spot spot = road->SurfaceNear(at, castRadius, static_cast<uint32_t>(mask));
    const int segment = spot.segment;
    if (segment < 0) return;
    const float d = spot.distance;
    const float length = road->SegmentLength(segment);
    const float s = road->NormalIncrement(segment);
    // The facing comes from two curve points one step apart. Near the end the step is taken
    // backwards from the end, so no point beyond the segment is asked for: with length 10 and step
    // 0.5, a kart at 9.8 uses the points at 10 and 9.5, while one at 4 uses 4.5 and 4.
    const Vector3 forward = d + s > length
                                ? road->PointAt(segment, length) - road->PointAt(segment, length - s)
                                : road->PointAt(segment, d + s) - road->PointAt(segment, d);
    GetTransform()->SetPositionAndRotation(road->PointAt(segment, d),
                                           Quat::LookRotation(forward, road->NormalAt(segment, d)));
}

}  // namespace kl
