/*
 * Shows emoji in two ways: a sprite that rises and fades in, and particle systems played for a set
 * time. For the sprite, SpawnEmoParticle detaches the holder or makes a copy, then calls Init and
 * Play; when the rise ends, Stop asks Land to put the holder back and destroys the object if Land
 * refuses. Init has to run before Play, with the object already at its starting place, since it
 * records the position and resting look used later. The particle emoji keeps its systems stopped
 * until asked and ends them with a timed routine.
 */
#include "game/particles/SpriteParticle.h"

#include "game/particles/ParticleSequence.h"
#include "platform/assets/SceneBuilder.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/render/Camera.h"
#include "platform/render/ParticleSystem.h"

namespace kl {

namespace {
constexpr float kFaceCameraRate = 50;
// The particle copies are authored for a parent scaled this small.
constexpr float kEmojiCloneScale = 0.01330602f;

}  // namespace

// ---- the rising sprite --------------------------------------------------------------------------------

void SpriteParticleSystem::Init(const SpriteParticleSystem* restingLook) {
    Transform* own = GetTransform();
    // Must come before the rotation and colour are recorded below; otherwise a copy made in
    // mid-flight would take a half-faded colour and a turned sprite as its resting look.
    if (restingLook) {
        own->SetLocalRotation(restingLook->restRotation_);
        if (SpriteRenderer* s = GetGameObject()->GetComponent<SpriteRenderer>())
            s->color = restingLook->initCol_;
    }
    // The copy's root is its holder: stopping destroys the copy, never whatever carries the holder.
    const SpriteParticle* holder = GetGameObject()->GetComponentInParent<SpriteParticle>(true);
    root_ = holder ? holder->GetTransform() : (own->Parent() ? own->Parent() : own);
    if (Camera* cam = Camera::Main()) camera_ = cam->GetTransform();
    // The world position at this moment; Play measures the rise from here, not from where the
    // object is by then.
    initPos_ = root_->Position();
    restRotation_ = own->LocalRotation();
    sprite_ = GetGameObject()->GetComponent<SpriteRenderer>();
    if (SpriteRenderer* s = sprite_.Get()) {
        initCol_ = s->color;
        s->SetEnabled(false);
    }
    inited_ = true;
}

void SpriteParticleSystem::Play() {
    SpriteRenderer* s = sprite_.Get();
    if (!inited_ || !s) return;
    s->SetEnabled(true);
    isPlaying_ = true;
    move_.Kill();
    fade_.Kill();
    Transform* root = root_.Get();
    // Up is the root's own, so a tilted holder rises at a tilt. With height 4, an upright root
    // starting at y 1 ends at y 5.
    const Vector3 target = initPos_ + root->Up() * height;
    if (appearFadeAnimation) {
        s->color = initCol_.WithAlpha(0);
        const Ref<SpriteRenderer> sp(s);
        // The fade ends at the sprite's own alpha, not at 1. With the default durations it takes
        // the first 0.4 of the 0.7 seconds of the rise.
        const float alpha = initCol_.a;
        fade_ =
            Tweens::ToAlpha([sp] { return sp->color; }, [sp](Color c) { sp->color = c; }, alpha, fadeDuration)
                .SetLink(s);
    }
    const Ref<SpriteParticleSystem> self(this);
    move_ = Tweens::Move(root, target, moveDuration).OnComplete([self] {
        if (self) self->Stop();
    });
}

void SpriteParticleSystem::Stop() {
    move_.Kill();
    fade_.Kill();
    isPlaying_ = false;
    Transform* root = root_.Get();
    if (!root) return;
    // A holder that flew itself goes home hidden; a copy goes.
    auto* holder = root->GetComponent<SpriteParticle>();
    if (holder && holder->Land()) return;
    // Also reached by a holder whose parent is gone, since Land then refuses.
    Destroy(root->GetGameObject());
}

void SpriteParticleSystem::Hide() {
    GetTransform()->SetLocalRotation(restRotation_);
    if (SpriteRenderer* s = sprite_.Get()) {
        s->color = initCol_;
        s->SetEnabled(false);
    }
}

void SpriteParticleSystem::Update() {
    const SpriteRenderer* s = sprite_.Get();
    const Transform* cam = camera_.Get();
    // The sprite is turned only while it is enabled, which keeps the hidden template at its
    // resting rotation.
    if (!inited_ || !s || !s->IsEnabled() || !cam) return;
    Transform* t = GetTransform();
    const Vector3 toCamera = cam->Position() - t->Position();
    if (Vec3::Magnitude(toCamera) <= 0) return;
    // The share of the remaining turn made this frame: 0.01 s gives 0.5, and from 0.02 s on the
    // cap of 1 turns it fully.
    const float k = std::min(1.0f, Time::DeltaTime() * kFaceCameraRate);
    t->SetRotation(Quat::Slerp(t->Rotation(), Quat::LookRotation(toCamera), k));
}

void SpriteParticleSystem::OnDestroy() {
    move_.Kill();
    fade_.Kill();
}

// ---- the holder -------------------------------------------------------------------------------------

void SpriteParticle::Awake() {
    if (auto* system = GetGameObject()->GetComponentInChildren<SpriteParticleSystem>(true)) system->Init();
}

GameObject* SpriteParticle::SpawnEmoParticle() {
    auto* system = GetGameObject()->GetComponentInChildren<SpriteParticleSystem>(true);
    if (!system) return nullptr;
    // The holder flies itself when it is at home: no copy, so a join or a loss allocates nothing.
    // Out of its kart, it rises on where it started even after the kart is gone.
    if (!flying_ && GetGameObject()->ActiveInHierarchy()) {
        // Home is recorded before the parent is cleared; afterwards the local values would be
        // relative to the world.
        Transform* t = GetTransform();
        home_ = t->Parent();
        homeIndex_ = t->GetSiblingIndex();
        homePosition_ = t->LocalPosition();
        homeRotation_ = t->LocalRotation();
        homeScale_ = t->LocalScale();
        flying_ = true;
        t->SetParent(nullptr, true);
        t->SetLocalScale(Vector3(1));
        // Needed again after Awake: the holder has been carried along since then, and the rise
        // must start from where it is now.
        system->Init();
        system->Play();
        return GetGameObject();
    }
    // Already in the air (or switched off): a copy, from where the holder sits at home and with its
    // resting look, not its look in flight.
    Transform* home = home_.Get();
    // The stored local position is mapped through the parent, so the copy starts where the holder
    // would sit now, not at the height it has reached in flight.
    const Vector3 from = flying_ && home ? home->TransformPoint(homePosition_) : GetTransform()->Position();
    GameObject* copy = Instantiate(GetGameObject(), nullptr, true);
    if (!copy) return nullptr;
    Transform* t = copy->GetTransform();
    t->SetParent(nullptr, true);
    t->SetPosition(from);
    t->SetLocalScale(Vector3(1));
    copy->SetActive(true);
    if (auto* copySystem = copy->GetComponentInChildren<SpriteParticleSystem>(true)) {
        copySystem->Init(flying_ ? system : nullptr);
        copySystem->Play();
    }
    return copy;
}

bool SpriteParticle::Land() {
    if (!flying_) return false;
    flying_ = false;
    Transform* home = home_.Get();
    // Refuses when the parent is gone or about to go, since a holder attached to it would go with
    // it. Stop then destroys the holder.
    if (!home || home->GetGameObject()->IsPendingDestroy()) return false;
    Transform* t = GetTransform();
    t->SetParent(home, false);
    t->SetLocalPosition(homePosition_);
    t->SetLocalRotation(homeRotation_);
    t->SetLocalScale(homeScale_);
    // The index counts among the parent's children, so it can be restored only after SetParent.
    t->SetSiblingIndex(homeIndex_);
    if (auto* system = GetGameObject()->GetComponentInChildren<SpriteParticleSystem>(true)) system->Hide();
    return true;
}

// ---- the emoji choice ---------------------------------------------------------------------------------

void EmoParticleHandler::Awake() {
    // An empty list leaves the sprite set in content. The good and bad picks are drawn
    // independently.
    if (SpriteRenderer* r = goodRenderer.Get(); r && !goodMats.empty())
        r->sprite = goodMats[size_t(Random::Range(0, static_cast<int>(goodMats.size())))];
    if (SpriteRenderer* r = badRenderer.Get(); r && !badMats.empty())
        r->sprite = badMats[size_t(Random::Range(0, static_cast<int>(badMats.size())))];
}

// ---- particle emoji -----------------------------------------------------------------------------------

void EmojiParticle::Awake() {
    syss_ = StopActiveParticleSystems(GetGameObject());
}

void EmojiParticle::Start() {
    if (syss_.empty()) syss_ = StopActiveParticleSystems(GetGameObject());
    // A copy is told to play right after it is made, possibly before its Start runs; without the
    // playing_ check Start would silence it.
    for (const auto& p : syss_)
        if (ParticleSystem* ps = p.Get(); ps && !playing_) ps->Stop();
}

void EmojiParticle::SetParticlesActive(bool active) {
    playing_ = active;
    for (const auto& p : syss_) {
        ParticleSystem* ps = p.Get();
        if (!ps) continue;
        if (active && !ps->IsPlaying()) ps->Play();
        if (!active && ps->IsPlaying()) ps->Stop();
    }
}

void EmojiParticle::SpawnEmoParticle(bool cloneInScene, float lifeTime) {
    if (!cloneInScene) {
        // Cancels the pending stop of an earlier call. With a lifeTime of 2, a second call at 1.5
        // s ends at 3.5 s instead of being cut off at 2. Calls pending from DelayedCall are
        // cancelled too.
        StopAllRoutines();
        SetParticlesActive(true);
        StartRoutine(StopAfter(lifeTime));
        return;
    }
    GameObject* copy = Instantiate(GetGameObject(), nullptr, true);
    if (!copy) return;
    copy->GetTransform()->SetPosition(GetTransform()->Position());
    copy->GetTransform()->SetLocalScale(Vector3(kEmojiCloneScale));
    if (auto* emoji = copy->GetComponent<EmojiParticle>()) {
        emoji->SetParticlesActive(true);
        // Started on the copy, so the StopAllRoutines of a later in-place spawn on this object
        // does not cancel it.
        emoji->StartRoutine(emoji->DestroyAfter(lifeTime));
    }
}

Routine EmojiParticle::StopAfter(float lifeTime) {
    co_await WaitSeconds(lifeTime);
    SetParticlesActive(false);
}

Routine EmojiParticle::DestroyAfter(float lifeTime) {
    co_await WaitSeconds(lifeTime);
    Destroy(GetGameObject());
}

RoutineHandle EmojiParticle::DelayedCall(float delay, std::function<void()> onComplete) {
    return StartRoutine(CallAfter(delay, std::move(onComplete)));
}

// onComplete is taken by value so that it lives in the coroutine across the wait.
Routine EmojiParticle::CallAfter(float delay, std::function<void()> onComplete) {
    co_await WaitSeconds(delay);
    if (onComplete) onComplete();
}

KL_REGISTER_TYPE(SpriteParticleSystem, "SpriteParticleSystem") {
    b.Field("height", &SpriteParticleSystem::height)
        .Field("moveDuration", &SpriteParticleSystem::moveDuration)
        .Field("appearFadeAnimation", &SpriteParticleSystem::appearFadeAnimation)
        .Field("fadeDuration", &SpriteParticleSystem::fadeDuration);
}
KL_REGISTER_TYPE(SpriteParticle, "SpriteParticle") {}
KL_REGISTER_TYPE(EmoParticleHandler, "EmoParticleHandler") {
    b.Field("goodRenderer", &EmoParticleHandler::goodRenderer)
        .Field("badRenderer", &EmoParticleHandler::badRenderer)
        .Field("goodMats", &EmoParticleHandler::goodMats)
        .Field("badMats", &EmoParticleHandler::badMats);
}
KL_REGISTER_TYPE(EmojiParticle, "EmojiParticle") {}

}  // namespace kl
