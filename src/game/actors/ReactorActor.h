#pragma once
// An actor that turns physics contacts (trigger volumes and solid collisions, 3D or 2D) into counted
// interaction events aimed at a rival actor, which its own validity test must accept.

#include <vector>

#include "game/actors/Actor.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collider2D.h"

namespace kl {

enum class InteractionMode { OneTime = 0, MultipleTime = 1, Infinite = 3 };
enum class InteractionEventPhysics { EnterVolume = 0, ExitVolume = 1, HitEvent = 2, StopHitEvent = 3 };

class ReactorActor : public Actor {
public:
    // Room for the few volumes touching at once, so the first contact in play does not grow it.
    ReactorActor() { interactedTrigger_.reserve(4); }

    InteractionMode mode = InteractionMode::Infinite;
    int maxVolumeInteractionCount = 1;
    int maxCollisionInteractionCount = 1;
    bool useVolume = true;
    bool useCollider = true;
    bool needVolumeExitEvent = false;
    bool needHitStopEvent = false;
    AuthoredEvent<> onEnter, onHit, onExit, onStopHit;

    OnDoAnything<Actor*> OnEnter, OnHit, OnExit, OnStopHit;

    void ProcessVolume(Collider* other, bool enter);
    void ProcessVolume2D(Collider2D* other, bool enter);
    void ProcessSolid(const Collision& collision, bool begin);
    void ProcessSolid2D(const Collision2D& collision, bool begin);

    int IntCountTrig() const { return intCountTrig_; }
    int IntCountCol() const { return intCountCol_; }
    const std::vector<Ref<Collider>>& InteractedTrigger() const { return interactedTrigger_; }
    const std::vector<Ref<Collider2D>>& InteractedTrigger2D() const { return interactedTrigger2D_; }
    const std::vector<Collision>& InteractedCollision() const { return interactedCollision_; }
    const std::vector<Collision2D>& InteractedCollision2D() const { return interactedCollision2D_; }

    void OnTriggerEnter(Collider* other) override { ProcessVolume(other, true); }
    void OnTriggerExit(Collider* other) override { ProcessVolume(other, false); }
    void OnCollisionEnter(const Collision& c) override { ProcessSolid(c, true); }
    void OnCollisionExit(const Collision& c) override { ProcessSolid(c, false); }
    void OnTriggerEnter2D(Collider2D* other) override { ProcessVolume2D(other, true); }
    void OnTriggerExit2D(Collider2D* other) override { ProcessVolume2D(other, false); }
    void OnCollisionEnter2D(const Collision2D& c) override { ProcessSolid2D(c, true); }
    void OnCollisionExit2D(const Collision2D& c) override { ProcessSolid2D(c, false); }

    /// The actor's authored fields and the reactor's; registered subclasses take them in with
    /// `b.Include<ReactorActor>()`.
    static void Describe(FieldBuilder<ReactorActor>& b);

protected:
    // The hooks, in slot order after the actor's. Rivals reach routines as Refs: they may be gone
    // by the time a routine resumes.
    virtual void OnEnterVolume(Actor* /*rival*/) {}
    virtual Routine OnEnterVolumeAsync(Ref<Actor> rival);
    virtual void OnStartHitEntity(Actor* /*rival*/) {}
    virtual Routine OnStartHitEntityAsync(Ref<Actor> rival);
    virtual void OnExitVolume(Actor* /*rival*/) {}
    virtual Routine OnExitVolumeAsync(Ref<Actor> rival);
    virtual void OnStopHitEntity(Actor* /*rival*/) {}
    virtual Routine OnStopHitEntityAsync(Ref<Actor> rival);
    virtual bool SetInteractionValidity(Actor* /*rival*/) { return false; }

    void OnCleanup() override;

private:
    /// The shared steps: checks, counting, and the events. Returns false when the contact is dropped.
    bool Admit(GameObject* otherSide, bool contactIs2D, bool enter, bool exitWanted, bool useThis,
               int& counter, int limit, Actor*& rival);
    void RaiseVolume(Actor* rival, bool enter);
    void RaiseSolid(Actor* rival, bool begin);

    int intCountTrig_ = 0;
    int intCountCol_ = 0;
    std::vector<Ref<Collider>> interactedTrigger_;
    std::vector<Ref<Collider2D>> interactedTrigger2D_;
    std::vector<Collision> interactedCollision_;
    std::vector<Collision2D> interactedCollision2D_;
};

/// Forwards the contacts of a child collider to the reactor actor above it.
class FCollider final : public Behaviour {
public:
    void Awake() override;
    void OnTriggerEnter(Collider* other) override { Forward(other, true); }
    void OnTriggerExit(Collider* other) override { Forward(other, false); }
    void OnCollisionEnter(const Collision& c) override { ForwardSolid(c, true); }
    void OnCollisionExit(const Collision& c) override { ForwardSolid(c, false); }
    void OnTriggerEnter2D(Collider2D* other) override { Forward2D(other, true); }
    void OnTriggerExit2D(Collider2D* other) override { Forward2D(other, false); }
    void OnCollisionEnter2D(const Collision2D& c) override { ForwardSolid2D(c, true); }
    void OnCollisionExit2D(const Collision2D& c) override { ForwardSolid2D(c, false); }

    ReactorActor* Reactor() const { return reactor_.Get(); }

private:
    bool OwnSide(GameObject* otherSide) const;
    void Forward(Collider* other, bool enter);
    void Forward2D(Collider2D* other, bool enter);
    void ForwardSolid(const Collision& c, bool begin);
    void ForwardSolid2D(const Collision2D& c, bool begin);

    Ref<ReactorActor> reactor_;
    Ref<Actor> actor_;
};

}  // namespace kl

KL_ENUM(kl::InteractionMode, {"OneTime", kl::InteractionMode::OneTime},
        {"MultipleTime", kl::InteractionMode::MultipleTime}, {"Infinite", kl::InteractionMode::Infinite});
KL_ENUM(kl::InteractionEventPhysics, {"EnterVolume", kl::InteractionEventPhysics::EnterVolume},
        {"ExitVolume", kl::InteractionEventPhysics::ExitVolume},
        {"HitEvent", kl::InteractionEventPhysics::HitEvent},
        {"StopHitEvent", kl::InteractionEventPhysics::StopHitEvent});
