#include "game/karts/Kart.h"

#include "game/effects/Haptic.h"
#include "game/karts/KartAutoPlacement.h"
#include "game/karts/KartCollector.h"
#include "game/karts/KartController.h"
#include "game/karts/KartPlayerAnimationControl.h"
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

namespace {
// One list for the colliders of a thrown cart, shared by the karts; the first kart to wake gives
// it room, so a loss allocates none.
std::vector<Collider*>& ColliderBuffer() {
    static std::vector<Collider*> colliders;
    colliders.clear();
    return colliders;
}
}  // namespace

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
    madeSolid_.reserve(8);
    ColliderBuffer().reserve(16);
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

// The list holds every system of the holder, so each plays and stops alone: no search of its
// children, which would allocate.
void Kart::StartSpeedParticle() {
    if (GameObject* holder = speedParticle.Get()) holder->SetActive(true);
    for (const auto& p : speedParticles_)
        if (ParticleSystem* ps = p.Get(); ps && !ps->IsPlaying()) ps->Play(false);
}

void Kart::StopSpeedParticle() {
    for (const auto& p : speedParticles_)
        if (ParticleSystem* ps = p.Get(); ps && ps->IsPlaying()) ps->Stop(false);
}

void Kart::OnAddition() {
    onAdd.Invoke();
    if (ParticleSystem* emo = goodEmo.Get()) emo->Play();
    if (SpriteParticle* emoji = goodEmoji.Get()) emoji->SpawnEmoParticle();
    Haptic::Play(HapticPattern::Success);  // played only while haptics are on
}

void Kart::ThrowCart() {
    Rigidbody* body = cartBody.Get();
    if (!body) return;
    Transform* t = body->GetTransform();
    cartHome_.Leave(t);
    cartConstraints_ = body->constraints;
    cartDetection_ = body->collisionDetectionMode;
    body->collisionDetectionMode = CollisionDetectionMode::Discrete;
    body->constraints = RigidbodyConstraints::None;
    body->isKinematic = false;
    body->AddTorque(Random::OnUnitSphere() * 2.0f, ForceMode::Impulse);
    const float side = Random::Value() < 0.5f ? -1.0f : 1.0f;
    const float u3 = Random::Range(0.1f, 0.5f);
    const float u4 = Random::Range(0.1f, 0.2f);
    body->AddForce((t->Right() * side + t->Up() * u3 + t->Forward() * u4) * 20.0f, ForceMode::Impulse);
    // The cart's triggers turn solid so it lands on the road; the ones turned go back on revive.
    madeSolid_.clear();
    std::vector<Collider*>& colliders = ColliderBuffer();
    body->GetGameObject()->GetComponentsInChildren<Collider>(colliders, true);
    for (Collider* c : colliders) {
        if (!c->isTrigger) continue;
        c->isTrigger = false;
        madeSolid_.emplace_back(c);
    }
}

void Kart::OnDead(const KartState& last) {
    KartController* con = Controller();
    ++losses_;
    if (con) {
        // The kart itself, switched off at the end, is its revive record: it keeps its look.
        GetTransform()->SetParent(nullptr, true);
        ReviveCartData record;
        record.cart = GetGameObject();
        record.travelDistance = last.TravelledDistance();
        record.path = last.PathDescription();
        con->ReviveData().push_back(record);
    }

    onDead.Invoke();
    // Out of the kart, it rises on where the kart was lost.
    if (SpriteParticle* emoji = badEmoji.Get()) emoji->SpawnEmoParticle();
    if (!con)
        if (GameObject* holder = speedParticle.Get()) holder->SetActive(false);

    ThrownParts thrown;
    partsThrown_ = true;
    if (auto* ragdoll = GetComponentInChildren<RagdollControl>(true)) {
        thrownRider_ = ragdoll;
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
        ThrowCart();
        thrown.Add(body->GetGameObject());
    }
    if (ParticleSystem* emo = badEmo.Get()) {
        // Out of the kart, so the effect plays on while the kart is switched off.
        emoHome_.Leave(emo->GetTransform());
        emo->Play();
        thrown.Add(emo->GetGameObject());
    }
    Haptic::Play(HapticPattern::Failure);
    if (con) con->AddThrownParts(thrown);

    KartCleanup* cleanup = KartCleanup::For(con);
    if (cleanup) cleanup->Later(con ? this : nullptr, thrown, kCleanupDelay);
    if (con) {
        GetGameObject()->SetActive(false);
        return;
    }
    // No train to revive it: the kart goes, and so do its parts later.
    if (!cleanup)
        for (const auto& o : thrown)
            if (GameObject* go = o.Get()) Destroy(go, kCleanupDelay);
    Destroy(GetGameObject());
}

void Kart::BringPartsHome() {
    if (!partsThrown_) return;
    partsThrown_ = false;
    // Back in the reverse order of leaving, so each takes its old place among the kart's children.
    if (ParticleSystem* emo = badEmo.Get(); emo && emoHome_.part) {
        emo->Stop();
        emo->Clear();
        emoHome_.Return();
    }
    if (Rigidbody* body = cartBody.Get(); body && cartHome_.part) {
        body->isKinematic = true;
        body->SetVelocity(Vec3::zero);
        body->SetAngularVelocity(Vec3::zero);
        body->constraints = cartConstraints_;
        body->collisionDetectionMode = cartDetection_;
        for (const auto& c : madeSolid_)
            if (Collider* col = c.Get()) col->isTrigger = true;
        madeSolid_.clear();
        cartHome_.Return();
    }
    if (RagdollControl* ragdoll = thrownRider_.Get()) ragdoll->EndRagdoll();
    thrownRider_.Reset();
}

void Kart::PrepareRevive() {
    BringPartsHome();
    if (GameObject* holder = speedParticle.Get()) holder->SetActive(false);
    StopSpeedParticle();
    // As a rider taken fresh: idle until the train moves.
    if (auto* rider = GetComponentInChildren<KartPlayerAnimationControl>(true)) rider->MakeIdle();
    if (auto* handler = GetComponentInChildren<KartObstacleHandler>(true)) handler->Rearm();
}

void ThrownParts::Add(GameObject* part) {
    if (part && count_ < parts_.size()) parts_[count_++] = part;
}

KL_REGISTER_TYPE(KartCleanup, "KartCleanup") {}

KartCleanup* KartCleanup::For(KartController* con) {
    IKartSession* session = Implementers::Find<IKartSession>();
    GameObject* host = session ? session->SessionObject() : nullptr;
    if (!host || !host->ActiveInHierarchy()) host = con ? con->GetGameObject() : nullptr;
    if (!host) return nullptr;
    KartCleanup* cleanup = host->GetComponent<KartCleanup>();
    return cleanup ? cleanup : host->AddComponent<KartCleanup>();
}

void KartCleanup::Awake() {
    // Room for every kart of a long train thrown within the delay.
    pending_.reserve(64);
}

void KartCleanup::Later(Kart* owner, const ThrownParts& parts, float seconds) {
    pending_.push_back({owner, owner ? owner->Losses() : 0, parts, seconds});
}

void KartCleanup::Update() {
    const float dt = Time::DeltaTime();
    for (size_t i = 0; i < pending_.size();) {
        pending_[i].left -= dt;
        if (pending_[i].left > 0) {
            ++i;
            continue;
        }
        const Due due = pending_[i];
        pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        Finish(due);
    }
}

void KartCleanup::Finish(const Due& due) {
    if (Kart* kart = due.owner.Get()) {
        // Kept as a record: home, out of sight. Revived since (or thrown again): not this one's.
        if (due.loss == kart->Losses() && !kart->GetGameObject()->ActiveSelf()) kart->BringPartsHome();
        return;
    }
    DestroyLoose(due.parts);
}

void KartCleanup::DestroyLoose(const ThrownParts& parts) {
    // Only what lies loose in the scene: a part back in a kart is the kart's.
    for (const auto& o : parts)
        if (GameObject* go = o.Get(); go && !go->GetTransform()->Parent()) Destroy(go);
}

void KartCleanup::OnDestroy() {
    for (const Due& due : pending_) DestroyLoose(due.parts);
    pending_.clear();
}

namespace {
template <typename Apply>
void RestyleEveryKart(Apply apply) {
    // A level's first looks store each kart's rider choice: in one commit, not one a kart.
    Prefs::Batch choices;
    // The live karts from the registry, in the order they woke (a scene's tree order), instead of
    // a walk of every object for the tag: a level's wake restyles every kart twice.
    std::vector<Kart*> karts;
    Implementers::Collect<Kart>(karts);
    for (Kart* kart : karts) {
        GameObject* go = kart->GetGameObject();
        auto* placement = go->GetComponent<KartAutoPlacement>();
        if (!go->CompareTag(Kart::kTag) || !placement) continue;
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
