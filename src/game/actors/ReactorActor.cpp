/*
 * Turns physics contacts into interaction events between two actors. A contact arrives from the
 * reactor's own callbacks or from an FCollider on a child, goes to the Process method for its
 * kind, must pass Admit, is recorded in a list of contacts and is then raised as events, hook and
 * routine. Volumes and solids have separate counters, each shared by 3D and 2D.
 */
#include "game/actors/ReactorActor.h"

#include <algorithm>

#include "platform/assets/TypeRegistry.h"

namespace kl {
namespace {

// Looks upward from the collider's object, so a contact with a child collider resolves to the
// actor that carries it.
Actor* NearestActor(GameObject* go) {
    return go ? go->GetComponentInParent<Actor>() : nullptr;
}

// Removes a matching entry before adding the item, so a repeated enter moves it to the end with
// fresh data instead of listing it twice. On exit only the removal happens.
template <typename List, typename Same>
void Relist(List& list, bool enter, const typename List::value_type& item, Same same) {
    std::erase_if(list, [&](const auto& e) { return same(e, item); });
    if (enter) list.push_back(item);
}

}  // namespace

void ReactorActor::Describe(FieldBuilder<ReactorActor>& b) {
    b.Include<Actor>()
        .Field("mode", &ReactorActor::mode)
        .Field("maxVolumeInteractionCount", &ReactorActor::maxVolumeInteractionCount)
        .Field("maxCollisionInteractionCount", &ReactorActor::maxCollisionInteractionCount)
        .Field("useVolume", &ReactorActor::useVolume)
        .Field("useCollider", &ReactorActor::useCollider)
        .Field("needVolumeExitEvent", &ReactorActor::needVolumeExitEvent)
        .Field("needHitStopEvent", &ReactorActor::needHitStopEvent)
        .Field("onEnter", &ReactorActor::onEnter)
        .Field("onHit", &ReactorActor::onHit)
        .Field("onExit", &ReactorActor::onExit)
        .Field("onStopHit", &ReactorActor::onStopHit);
}

// The default async hooks just wait one frame; subclasses override them for reactions that take
// time.
Routine ReactorActor::OnEnterVolumeAsync(Ref<Actor>) {
    co_await NextFrame();
}
Routine ReactorActor::OnStartHitEntityAsync(Ref<Actor>) {
    co_await NextFrame();
}
Routine ReactorActor::OnExitVolumeAsync(Ref<Actor>) {
    co_await NextFrame();
}
Routine ReactorActor::OnStopHitEntityAsync(Ref<Actor>) {
    co_await NextFrame();
}

void ReactorActor::OnCleanup() {
    Actor::OnCleanup();
    // Disabling the actor gives it a new allowance, so a OneTime reactor can react again once
    // enabled.
    intCountTrig_ = 0;
    intCountCol_ = 0;
}

// Decides whether a contact counts, and fills in rival for the caller. The counter goes up only
// after all checks pass, so refused contacts use up none of the limit.
bool ReactorActor::Admit(GameObject* otherSide, bool contactIs2D, bool enter, bool exitWanted, bool useThis,
                         int& counter, int limit, Actor*& rival) {
    if (!enter && !exitWanted) return false;
    // Is2D stays false until Birth finds a Rigidbody2D, so 2D contacts are dropped before then. A
    // dying actor no longer reacts, even while its death sequence is still running.
    if (contactIs2D != Is2D() || IsDead() || HasDeathBeenStarted() || !useThis) return false;
    rival = NearestActor(otherSide);
    // The base validity test refuses everyone, so a reactor stays silent until a subclass
    // overrides it.
    if (!rival || !SetInteractionValidity(rival)) return false;
    switch (mode) {
        case InteractionMode::Infinite:
            break;
        case InteractionMode::MultipleTime:
            // With a limit of 2 and exits wanted, an enter takes the counter to 1 and its exit to
            // 2, so the next enter is refused.
            if (counter >= limit) return false;
            break;
        case InteractionMode::OneTime:
            if (counter != 0) return false;
            break;
    }
    ++counter;  // exits count as well as enters
    return true;
}

// Authored listeners run first, then code callbacks, then the hook, and the routine last.
// Subclasses may count on this order.
void ReactorActor::RaiseVolume(Actor* rival, bool enter) {
    if (enter) {
        onEnter.Invoke();
        OnEnter.Invoke(rival);
        OnEnterVolume(rival);
        StartRoutine(OnEnterVolumeAsync(rival));
    } else {
        onExit.Invoke();
        OnExit.Invoke(rival);
        OnExitVolume(rival);
        StartRoutine(OnExitVolumeAsync(rival));
    }
}

void ReactorActor::RaiseSolid(Actor* rival, bool begin) {
    if (begin) {
        onHit.Invoke();
        OnHit.Invoke(rival);
        OnStartHitEntity(rival);
        StartRoutine(OnStartHitEntityAsync(rival));
    } else {
        onStopHit.Invoke();
        OnStopHit.Invoke(rival);
        OnStopHitEntity(rival);
        StartRoutine(OnStopHitEntityAsync(rival));
    }
}

// rival is set by Admit and may be used only when it returns true.
void ReactorActor::ProcessVolume(Collider* other, bool enter) {
    Actor* rival = nullptr;
    if (!other || !Admit(other->GetGameObject(), false, enter, needVolumeExitEvent, useVolume, intCountTrig_,
                         maxVolumeInteractionCount, rival))
        return;
    Relist(interactedTrigger_, enter, Ref<Collider>(other),
           [](const auto& a, const auto& b) { return a == b; });
    RaiseVolume(rival, enter);
}

void ReactorActor::ProcessVolume2D(Collider2D* other, bool enter) {
    Actor* rival = nullptr;
    if (!other || !Admit(other->GetGameObject(), true, enter, needVolumeExitEvent, useVolume, intCountTrig_,
                         maxVolumeInteractionCount, rival))
        return;
    Relist(interactedTrigger2D_, enter, Ref<Collider2D>(other),
           [](const auto& a, const auto& b) { return a == b; });
    RaiseVolume(rival, enter);
}

// The collision's game object is taken as the other side, and the solid settings and counter are
// used, so volume contacts do not use up this allowance.
void ReactorActor::ProcessSolid(const Collision& c, bool begin) {
    Actor* rival = nullptr;
    if (!Admit(c.gameObject.Get(), false, begin, needHitStopEvent, useCollider, intCountCol_,
               maxCollisionInteractionCount, rival))
        return;
    // Collisions match by collider alone, since contact data can differ between the begin and the
    // end of the same touch.
    Relist(interactedCollision_, begin, c,
           [](const Collision& a, const Collision& b) { return a.collider == b.collider; });
    RaiseSolid(rival, begin);
}

void ReactorActor::ProcessSolid2D(const Collision2D& c, bool begin) {
    Actor* rival = nullptr;
    if (!Admit(c.gameObject.Get(), true, begin, needHitStopEvent, useCollider, intCountCol_,
               maxCollisionInteractionCount, rival))
        return;
    Relist(interactedCollision2D_, begin, c,
           [](const Collision2D& a, const Collision2D& b) { return a.collider == b.collider; });
    RaiseSolid(rival, begin);
}

// The two lookups can give different actors: a plain Actor may sit between this collider and the
// reactor. OwnSide compares against the nearest one.
void FCollider::Awake() {
    reactor_ = GetComponentInParent<ReactorActor>(true);
    actor_ = GetComponentInParent<Actor>(true);
}

bool FCollider::OwnSide(GameObject* otherSide) const {
    // Answering true when either reference is missing makes the forwarders drop the contact, which
    // is what lets them use reactor_ without a check of their own.
    if (!reactor_ || !actor_) return true;
    // An object with no actor above it gives null here and is passed on; Admit then drops it for
    // lack of a rival.
    return NearestActor(otherSide) == actor_.Get();
}

// Filters out contacts between parts of the same actor, then passes the rest to the reactor, whose
// own checks still apply.
void FCollider::Forward(Collider* other, bool enter) {
    if (!other || OwnSide(other->GetGameObject())) return;
    reactor_->ProcessVolume(other, enter);
}

void FCollider::Forward2D(Collider2D* other, bool enter) {
    if (!other || OwnSide(other->GetGameObject())) return;
    reactor_->ProcessVolume2D(other, enter);
}

void FCollider::ForwardSolid(const Collision& c, bool begin) {
    if (OwnSide(c.gameObject.Get())) return;
    reactor_->ProcessSolid(c, begin);
}

void FCollider::ForwardSolid2D(const Collision2D& c, bool begin) {
    if (OwnSide(c.gameObject.Get())) return;
    reactor_->ProcessSolid2D(c, begin);
}

}  // namespace kl
