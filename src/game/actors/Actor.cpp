/*
 * Carries an actor through birth, damage, healing, death and rebirth. Start and Reborn both pass
 * through Birth, which resets the state; Damage and Murder raise deathStarted_ and hand over to
 * DeathSequence, which raises isDead_ near its end and deactivates the object. Living reads both
 * flags and gates updates, damage and healing. Shakes, waits and the death itself run as routines,
 * so OnDisable cuts them short.
 */
#include "game/actors/Actor.h"

#include <algorithm>

#include "platform/assets/TypeRegistry.h"
#include "platform/physics/Collider2D.h"
#include "platform/physics/Rigidbody.h"

namespace kl {

// The strings are the keys authored content uses, so renaming one, even to mend its spelling,
// disconnects existing data from its member.
void Actor::Describe(FieldBuilder<Actor>& b) {
    b.Field("initialLife", &Actor::initialLife)
        .Field("isPlayer", &Actor::isPlayer)
        .Field("tags", &Actor::tags)
        .Field("deathParticle", &Actor::deathParticle)
        .Field("damageParticle", &Actor::damageParticle)
        .Field("gainHealthParticle", &Actor::gainHealthParticle)
        .Field("rebornParticle", &Actor::rebornParticle)
        .Field("canRecieveDamage", &Actor::canRecieveDamage)
        .Field("canGainHealth", &Actor::canGainHealth)
        .Field("healthOverflow", &Actor::healthOverflow)
        .Field("onStartDeath", &Actor::onStartDeath)
        .Field("onDeath", &Actor::onDeath)
        .Field("onReborn", &Actor::onReborn)
        .Field("onDamage", &Actor::onDamage)
        .Field("onGainHealth", &Actor::onGainHealth);
}

void Actor::Start() {
    Birth();
}

Rigidbody* Actor::PhysicsBody() const {
    return body_.Get();
}
Rigidbody2D* Actor::PhysicsBody2D() const {
    return body2D_.Get();
}

void Actor::Birth() {
    // Drops empty tag slots left by authored content.
    std::erase_if(tags, [](const Ref<ActorTag>& t) { return !t; });
    body_ = GetComponent<Rigidbody>();
    body2D_ = GetComponent<Rigidbody2D>();
    // Having a Rigidbody2D is what makes an actor 2D; this picks the plane of a shake and the kind
    // of contact a ReactorActor admits.
    is2D_ = static_cast<bool>(body2D_);
    life_ = initialLife;
    isDead_ = false;
    deathStarted_ = false;
    // The hooks come last, so an override sees full life, cleared flags and the body references
    // already looked up.
    OnStart();
    StartRoutine(OnStartAsync());
}

Routine Actor::OnStartAsync() {
    co_await NextFrame();
}
Routine Actor::OnStartDeathAsync() {
    co_await NextFrame();
}

void Actor::Update() {
    // The actor's own scale multiplies the frame time: a 0.02 s frame at scale 0.5 passes 0.01. At
    // scale 0 the hook still runs, with dt 0.
    if (Living()) UpdateActor(Time::DeltaTime() * timeScale_);
}

void Actor::FixedUpdate() {
    if (Living()) UpdateActorPhysics(Time::DeltaTime() * timeScale_, Time::FixedDeltaTime() * timeScale_);
}

void Actor::OnDisable() {
    StopAllRoutines();
    // A shake cut short by the disable would otherwise refuse every later shake.
    shaking_ = false;
    OnCleanup();
}

void Actor::Damage(float amount) {
    if (!Living() || !canRecieveDamage) return;
    // The sign is ignored, so Damage(-15) hurts as much as Damage(15).
    const float a = std::fabs(amount);
    life_ -= a;
    onDamage.Invoke(a);
    OnDamage.Invoke(a);
    OnDoDamage();
    damageParticle.Spawn(GetTransform());
    // With 10 life, a hit of 15 leaves -5, which becomes 0 here. The damage listeners above have
    // already run and can read the negative value.
    if (life_ <= 0) {
        life_ = 0;
        // Raised before the routine starts, so Living is false from here on and later hits cannot
        // start a second death.
        deathStarted_ = true;
        StartRoutine(DeathSequence());
    }
}

void Actor::AddHealth(float amount) {
    if (!Living() || !canGainHealth) return;
    life_ += std::fabs(amount);
    // With initialLife 100 and life 90, healing 25 gives 100, or 115 when healthOverflow is set.
    if (!healthOverflow) life_ = std::min(life_, initialLife);
    onGainHealth.Invoke(amount);
    OnGainHealth.Invoke(amount);
    OnDoGainHealth();
    gainHealthParticle.Spawn(GetTransform());
}

// Kills at once whatever life is left, without damage events or the damage particle, but still
// respects canRecieveDamage.
void Actor::Murder() {
    if (!Living() || !canRecieveDamage) return;
    life_ = 0;
    deathStarted_ = true;
    StartRoutine(DeathSequence());
}

Routine Actor::DeathSequence() {
    deathParticle.Spawn(GetTransform());
    onStartDeath.Invoke();
    OnStartDeath.Invoke();
    OnDoStartDeath();
    // An override can hold the death here, for instance for an animation; the default waits one
    // frame.
    co_await OnStartDeathAsync();
    onDeath.Invoke();
    OnDeath.Invoke();
    OnDoDeath();
    // Set after the death events, so their listeners still see IsDead() false, and before
    // SetActive, because the disable it brings stops this actor's routines.
    isDead_ = true;
    GetGameObject()->SetActive(false);
}

void Actor::Reborn() {
    // isDead_ is raised only at the end of DeathSequence, so a call made while the actor is still
    // dying does nothing.
    if (!isDead_) return;
    StopAllRoutines();
    GetGameObject()->SetActive(true);
    Birth();
    onReborn.Invoke();
    OnReborn.Invoke();
    OnDoReborn();
    rebornParticle.Spawn(GetTransform());
}

// A lighter rebirth that skips Birth: it works on a living actor too, starts no routine, raises no
// reborn event, spawns no particle and leaves the rest to OnCustomReborn.
void Actor::CustomReborn() {
    GetGameObject()->SetActive(true);
    isDead_ = false;
    deathStarted_ = false;
    life_ = initialLife;
    OnCustomReborn();
}

RoutineHandle Actor::Wait(float seconds, std::function<void()> onComplete) {
    return StartRoutine(WaitThen(seconds, std::move(onComplete)));
}

// onComplete is taken by value so that the routine's frame owns it through the wait. If a disable
// stops the routine first, it is not called.
Routine Actor::WaitThen(float seconds, std::function<void()> onComplete) {
    co_await WaitSeconds(seconds);
    if (onComplete) onComplete();
}

bool Actor::IsSimilarTo(const Actor& other) const {
    for (const auto& mine : tags) {
        // Skipping empty entries keeps two actors with unset tags from counting as similar.
        if (!mine) continue;
        for (const auto& theirs : other.tags)
            if (theirs == mine) return true;
    }
    return false;
}

void Actor::AddUniqueTag(const Ref<ActorTag>& tag) {
    if (!tag) return;
    if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
    tags.push_back(tag);
}

void Actor::Shake(float duration, float decreasePoint) {
    // One shake at a time: a second would take the already displaced pose as its base and restore
    // to that.
    if (shaking_) return;
    shaking_ = true;
    StartRoutine(ShakeRoutine(duration, decreasePoint));
}

void Actor::ShakeStep(const Vector3& basePosition, const Quaternion& baseRotation, float amplitude,
                      float angleLimit) {
    // Offsets start from the base pose rather than the current one, so steps do not add up to a
    // drift.
    Vector3 offset = Random::InsideUnitSphere() * amplitude;
    // A 2D actor stays in its plane: no depth offset, and rotation about the forward axis only.
    if (is2D_) offset.z = 0;
    const Vector3 axis = is2D_ ? Vec3::forward : Vec3::one;
    const float angle = Random::Range(-angleLimit, angleLimit);
    GetTransform()->SetPositionAndRotation(basePosition + offset,
                                           Quat::AngleAxis(angle, axis) * baseRotation);
}

Routine Actor::ShakeRoutine(float duration, float decreasePoint) {
    if (decreasePoint >= duration) {
        // Shake has already raised the flag, so it must be cleared here or later shakes would be
        // refused.
        shaking_ = false;
        co_return;
    }
    Transform* t = GetTransform();
    // The pose is captured once and written back on each step, so other movement of the actor
    // during the shake is overwritten.
    const Vector3 basePosition = t->Position();
    const Quaternion baseRotation = t->Rotation();
    float counter = 0;
    while (counter < decreasePoint) {
        counter += Time::DeltaTime();
        ShakeStep(basePosition, baseRotation, 0.1f, 4.0f);
        co_await NextFrame();
    }
    counter = 0;
    while (counter <= decreasePoint) {
        counter += Time::DeltaTime();
        // Fades the shake out: with decreasePoint 0.5 and counter 0.25, k is 0.5, giving amplitude
        // 0.05 and limit 2 degrees. A decreasePoint of 0 would divide by zero, so k is 1 and that
        // step has no displacement.
        const float k = decreasePoint > 0 ? counter / decreasePoint : 1.0f;
        ShakeStep(basePosition, baseRotation, Mathf::Lerp(0.1f, 0.0f, k), Mathf::Lerp(4.0f, 0.0f, k));
        co_await NextFrame();
    }
    t->SetPositionAndRotation(basePosition, baseRotation);
    shaking_ = false;
}

}  // namespace kl
