#include "game/karts/Kart.h"

#include "game/effects/Haptic.h"
#include "game/karts/KartAutoPlacement.h"
#include "game/karts/KartController.h"
#include "game/karts/RagdollControl.h"
#include "game/particles/SpriteParticle.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/prefs/Prefs.h"
#include "platform/render/ParticleSystem.h"

namespace kl {

KL_REGISTER_TYPE(Kart, "Kart") {
    b.Field("front", &Kart::front)
        .Field("back", &Kart::back)
        .Field("cartBody", &Kart::cartBody)
        .Field("speedParticle", &Kart::speedParticle)
        .Field("onDead", &Kart::onDead)
        .Field("onAdd", &Kart::onAdd)
        .Field("goodEmo", &Kart::goodEmo)
        .Field("badEmo", &Kart::badEmo)
        .Field("goodEmoji", &Kart::goodEmoji)
        .Field("badEmoji", &Kart::badEmoji)
        .Method("StartSpeedParticle", &Kart::StartSpeedParticle)
        .Method("StopSpeedParticle", &Kart::StopSpeedParticle);
}

KL_REGISTER_TYPE(KartCleanup, "KartCleanup") {}

void Kart::Awake() {
    if (GameObject* holder = speedParticle.Get()) {
        holder->SetActive(false);
        speedParticles_.clear();
        for (ParticleSystem* ps : holder->GetComponentsInChildren<ParticleSystem>(true)) {
            ps->Stop();
            ps->Reserve();  // switched off, it wakes only when the kart joins
            speedParticles_.emplace_back(ps);
        }
    }
    con_ = KartController::instance;
}

KartController* Kart::Controller() const {
    if (KartController* c = con_.Get()) return c;
    return KartController::instance.Get();
}

void Kart::InitKart() {
    len_ = (front && back) ? Vec3::Distance(front->Position(), back->Position()) : 0.0f;
}

void Kart::ReCalculateFrontBack(Transform* newFront, Transform* newBack) {
    front = newFront;
    back = newBack;
    InitKart();
}

void Kart::StartSpeedParticle() {
    if (GameObject* holder = speedParticle.Get()) holder->SetActive(true);
    for (const auto& p : speedParticles_)
        if (ParticleSystem* ps = p.Get(); ps && !ps->IsPlaying()) ps->Play();
}

void Kart::StopSpeedParticle() {
    for (const auto& p : speedParticles_)
        if (ParticleSystem* ps = p.Get(); ps && ps->IsPlaying()) ps->Stop();
}

void Kart::OnAddition() {
    onAdd.Invoke();
    if (ParticleSystem* emo = goodEmo.Get()) emo->Play();
    if (SpriteParticle* emoji = goodEmoji.Get()) emoji->SpawnEmoParticle();
    Haptic::Play(HapticPattern::Success);  // played only while haptics are on
}

namespace {
// An inactive copy of the whole kart, made under a switched-off holder so nothing of it wakes. It
// keeps the kart's look as it is: the same cart and rider, not a fresh draw.
GameObject* MakeReviveCopy(GameObject* kart) {
    GameObject* holder = GameObject::Create("_ReviveCopyHolder");
    holder->SetActive(false);
    CopyContext map;
    GameObject* copy = Instantiate(kart, holder->GetTransform(), true, &map);
    if (copy) {
        copy->name = kart->name;
        copy->SetActive(false);
        copy->GetTransform()->SetParent(nullptr, true);
        auto* look = kart->GetComponent<KartAutoPlacement>();
        auto* copyLook = copy->GetComponent<KartAutoPlacement>();
        if (look && copyLook) look->CarryLookTo(*copyLook, map);
    }
    DestroyImmediate(holder);
    return copy;
}

void MakeSolid(GameObject* go) {
    // One list kept between losses: a loss allocates none once it has been this long.
    static std::vector<Collider*> colliders;
    colliders.clear();
    go->GetComponentsInChildren<Collider>(colliders, true);
    for (Collider* c : colliders) c->isTrigger = false;
}
}  // namespace

void Kart::OnDead(const KartState& last) {
    if (KartController* con = Controller()) {
        ReviveCartData record;
        record.cart = MakeReviveCopy(GetGameObject());
        record.travelDistance = last.TravelledDistance();
        record.path = last.PathDescription();
        con->ReviveData().push_back(std::move(record));
    }

    onDead.Invoke();
    // The copy lives in the scene on its own, so it rises on after the kart is gone.
    if (SpriteParticle* emoji = badEmoji.Get()) emoji->SpawnEmoParticle();
    if (GameObject* holder = speedParticle.Get()) holder->SetActive(false);

    ThrownParts thrown;
    if (auto* ragdoll = GetComponentInChildren<RagdollControl>(true)) {
        ragdoll->StartRagdoll();
        if (Rigidbody* body = ragdoll->RootBody()) {
            Transform* r = body->GetTransform();
            body->AddTorque(Random::OnUnitSphere() * 2.0f, ForceMode::Impulse);
            const float u1 = Random::Range(0.1f, 0.5f);
            const float u2 = Random::Range(0.1f, 0.2f);
            body->AddForce((r->Right() + r->Up() * u1 + r->Forward() * u2) * 600.0f, ForceMode::Impulse);
        }
        if (Transform* r = ragdoll->RootTransform()) thrown.Add(r->GetGameObject());
    }

    if (Rigidbody* body = cartBody.Get()) {
        Transform* t = body->GetTransform();
        t->SetParent(nullptr, true);
        body->collisionDetectionMode = CollisionDetectionMode::Discrete;
        body->constraints = RigidbodyConstraints::None;
        body->isKinematic = false;
        body->AddTorque(Random::OnUnitSphere() * 2.0f, ForceMode::Impulse);
        const float side = Random::Value() < 0.5f ? -1.0f : 1.0f;
        const float u3 = Random::Range(0.1f, 0.5f);
        const float u4 = Random::Range(0.1f, 0.2f);
        body->AddForce((t->Right() * side + t->Up() * u3 + t->Forward() * u4) * 20.0f, ForceMode::Impulse);
        MakeSolid(body->GetGameObject());
        thrown.Add(body->GetGameObject());
    }

    if (ParticleSystem* emo = badEmo.Get()) {
        // Out of the kart, so the effect plays on after the kart is gone.
        emo->GetTransform()->SetParent(nullptr, true);
        emo->Play();
        thrown.Add(emo->GetGameObject());
    }
    Haptic::Play(HapticPattern::Failure);
    if (KartController* con = Controller()) con->AddThrownParts(thrown);
    IKartSession* session = Implementers::Find<IKartSession>();

    KartCleanup::DestroyLater(session ? session->SessionObject() : nullptr, thrown, kCleanupDelay);
    Destroy(GetGameObject());
}

void ThrownParts::Add(GameObject* part) {
    if (part && count_ < parts_.size()) parts_[count_++] = part;
}

void KartCleanup::DestroyLater(GameObject* host, const ThrownParts& objects, float seconds) {
    if (host && host->ActiveInHierarchy()) {
        KartCleanup* runner = host->GetComponent<KartCleanup>();
        if (!runner) runner = host->AddComponent<KartCleanup>();
        if (!runner->StartRoutine(DestroyAfter(objects, seconds)).IsNull()) return;
    }
    // No session to carry it: the engine's own delayed destruction does the same.
    for (const auto& o : objects)
        if (GameObject* go = o.Get()) Destroy(go, seconds);
}

Routine KartCleanup::DestroyAfter(ThrownParts objects, float seconds) {
    co_await WaitSeconds(seconds);
    for (const auto& o : objects)
        if (GameObject* go = o.Get()) Destroy(go);
}

namespace {
template <typename Apply>
void RestyleEveryKart(Apply apply) {
    for (GameObject* go : GameObject::FindGameObjectsWithTag(Kart::kTag)) {
        auto* placement = go->GetComponent<KartAutoPlacement>();
        if (!go->GetComponent<Kart>() || !placement) continue;
        apply(*placement);
        placement->UpdateGraphicsFromData();
        placement->UpdateCyclesOfAnimator();
    }
}
}  // namespace

void Kart::SetCart(Cart cart) {
    Prefs::SetInt(ProductKeys::kGameCartNo, static_cast<int>(cart));
    RestyleEveryKart([cart](KartAutoPlacement& p) { p.cart_if_hardSet = cart; });
}

void Kart::SetCharacter(Character character) {
    Prefs::SetInt(ProductKeys::kGamePlayerNo, static_cast<int>(character));
    RestyleEveryKart([character](KartAutoPlacement& p) { p.character_if_hardSet = character; });
}

void Kart::SetProductItem(std::string_view productID) {
    if (const IKartFlow* flow = Implementers::Find<IKartFlow>(); flow && !flow->IsMetaEnabled()) return;
    IKartSession* session = Implementers::Find<IKartSession>();
    const UnlockableProducts* catalogue = session ? session->Catalogue() : nullptr;
    if (!catalogue) return;
    MarkProductOwned(productID);
    int value = -1;
    ProductType type = ProductType::Cart;
    bool owned = false;
    catalogue->GetDataForProductID(productID, value, type, owned);
    if (!owned || value < 0) return;
    if (type == ProductType::Character)
        SetCharacter(SkinKind(value));
    else
        SetCart(CartKind(value));
}

}  // namespace kl
