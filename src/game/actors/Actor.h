#pragma once
// The base of everything in a level that lives, dies or reacts to contact: a life value, death and
// rebirth with events and hooks, updates scaled by the actor's own time scale, tags, a timed wait
// and a shake.

#include <vector>

#include "game/actors/ActorTag.h"
#include "game/actors/ParticleSpawnDesc.h"
#include "platform/core/Engine.h"
#include "platform/core/Events.h"

namespace kl {

class Rigidbody;
class Rigidbody2D;

class Actor : public Behaviour {
public:
    // Authored.
    float initialLife = 0;
    bool isPlayer = false;
    std::vector<Ref<ActorTag>> tags;
    ParticleSpawnDesc deathParticle, damageParticle, gainHealthParticle, rebornParticle;
    bool canRecieveDamage = false;
    bool canGainHealth = false;
    bool healthOverflow = false;
    AuthoredEvent<> onStartDeath, onDeath, onReborn;
    AuthoredEvent<float> onDamage, onGainHealth;

    // Code-side callbacks, raised after the authored events.
    OnDoAnything<> OnStartDeath, OnDeath, OnReborn;
    OnDoAnything<float> OnDamage, OnGainHealth;

    void Damage(float amount);
    void AddHealth(float amount);
    void Murder();
    void Reborn();
    void CustomReborn();
    /// Calls onComplete (if any) after the given seconds of game time.
    RoutineHandle Wait(float seconds, std::function<void()> onComplete = {});
    void Shake(float duration, float decreasePoint);
    /// True when any tag of this actor is in the other's list.
    bool IsSimilarTo(const Actor& other) const;
    void AddUniqueTag(const Ref<ActorTag>& tag);

    Rigidbody* PhysicsBody() const;
    Rigidbody2D* PhysicsBody2D() const;
    bool IsDead() const { return isDead_; }
    bool HasDeathBeenStarted() const { return deathStarted_; }
    float FullLife() const { return initialLife; }
    float NormalizedLife() const { return initialLife != 0 ? life_ / initialLife : 0; }
    float CurrentLife() const { return life_; }
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float scale) { timeScale_ = scale; }
    bool Is2D() const { return is2D_; }
    bool IsPlayer() const { return isPlayer; }
    bool IsShaking() const { return shaking_; }

    /// The authored fields; every registered actor type takes them in with `b.Include<Actor>()`.
    static void Describe(FieldBuilder<Actor>& b);

    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDisable() override;

protected:
    // The hooks, in slot order.
    virtual Routine OnStartAsync();
    virtual Routine OnStartDeathAsync();
    virtual void OnStart() {}
    virtual void OnCleanup() {}
    virtual void OnDoDamage() {}
    virtual void OnDoGainHealth() {}
    virtual void OnDoStartDeath() {}
    virtual void OnDoDeath() {}
    virtual void OnDoReborn() {}
    virtual void OnEditorUpdate() {}
    virtual void UpdateActor(float /*dt*/) {}
    virtual void UpdateActorPhysics(float /*dt*/, float /*fixedDt*/) {}
    virtual void OnCustomReborn() {}

    void SetLife(float life) { life_ = life; }

private:
    void Birth();
    Routine DeathSequence();
    Routine WaitThen(float seconds, std::function<void()> onComplete);
    Routine ShakeRoutine(float duration, float decreasePoint);
    void ShakeStep(const Vector3& basePosition, const Quaternion& baseRotation, float amplitude,
                   float angleLimit);
    bool Living() const { return !isDead_ && !deathStarted_; }

    float life_ = 100;
    float timeScale_ = 1;
    bool isDead_ = false;
    bool deathStarted_ = false;
    bool is2D_ = false;
    bool shaking_ = false;
    Ref<Rigidbody> body_;
    Ref<Rigidbody2D> body2D_;
};

/// The first component of kind T that belongs to an actor: its own object first, then depth-first
/// through its children, never descending into an object that carries a different actor.
struct ActorExt {
    template <typename T>
    static T* GetComInActor(Actor& actor) {
        return Search<T>(actor.GetGameObject(), &actor);
    }

private:
    template <typename T>
    static T* Search(GameObject* go, const Actor* owner) {
        if (T* t = go->GetComponent<T>()) return t;
        for (const auto& child : go->Children()) {
            const Actor* other = child->GetComponent<Actor>();
            if (other && other != owner) continue;
            if (T* t = Search<T>(child.get(), owner)) return t;
        }
        return nullptr;
    }
};

}  // namespace kl
