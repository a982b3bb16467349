/*
 * Gives the train a speed boost when its volume is entered, once per setup. Until then the visual
 * pulses; entry stops the pulse, asks the player for the speed change, starts the karts' speed
 * particles and lights the arrows one by one. speedActive_ ties these together: it keeps the
 * vibration loop going and makes kart changes renew the particles. boosting_ remembers whose
 * effects are running, so a newer boost can end an older one's before starting its own.
 */
#include "game/road_end/Speedor.h"

#include "game/effects/Haptic.h"
#include "game/effects/Sound.h"
#include "game/karts/Kart.h"
#include "game/karts/KartController.h"
#include "game/road/Player.h"
#include "platform/assets/TypeRegistry.h"

namespace kl {

namespace {
constexpr float kArrowStep = 0.3f;
}

Routine Speedor::OnStartAsync() {
    co_await ReactorActor::OnStartAsync();
    // Each arrow gets its own material copy (owned by its renderer), so lighting one lights no other.
    for (const auto& a : arrows)
        if (MeshRenderer* r = a.Get()) r->GetMaterial();
    done_ = false;
    speedActive_ = false;
    // Drops a listener left by an earlier run of this setup, so a kart change is not answered
    // twice.
    Unsubscribe();
    controller_ = KartController::instance.Get();
    if (KartController* con = controller_.Get()) {
        const Ref<Speedor> self(this);
        // A kart that joins during the boost has no particles yet, so they are started again
        // across the whole train.
        kartChange_ = con->OnKartChange.AddListener([self] {
            if (self && self->speedActive_) self->SetSpeedEffect(true);
        });
    }
    StartRoutine(Pulse());
}

// Scales back and forth, one tween per leg, until the visual is gone or the routine is stopped.
// With tweenScale 1.2 the targets run 1, 1.2, 1, 1.2 times the initial scale, which is read once
// so the growth does not add up.
Routine Speedor::Pulse() {
    Transform* visual = visualTarget.Get();
    if (!visual) co_return;
    const Vector3 initial = visual->LocalScale();
    bool grown = false;
    while (Transform* t = visualTarget.Get()) {
        // The first leg goes to the initial scale: the growth shows from the second leg on.
        const Vector3 target = grown ? initial * tweenScale : initial;
        grown = !grown;
        // Cleared before the new tween starts; left set by the last leg, it would let the wait
        // below pass at once.
        pulseLegDone_ = false;
        pulse_.Kill();
        pulse_ = Tweens::Scale(t, target, tweenScaleWithin).OnComplete([this] { pulseLegDone_ = true; });
        co_await WaitUntil([this] { return pulseLegDone_; });
    }
}

void Speedor::OnEnterVolume(Actor* rival) {
    ReactorActor::OnEnterVolume(rival);
    if (done_) return;
    done_ = true;
    // Must come before Boost is started, as it would stop that routine too. The pulse tween runs
    // outside the routines and is ended separately.
    StopAllRoutines();
    pulse_.Kill();
    // The older boost ends first because both act on the same karts: ending it later would switch
    // off the particles this one has just started.
    if (Speedor* older = boosting_.Get(); older && older != this) older->EndBoostEffects();
    boosting_ = this;
    Sound::Play(GameSound::SpeedPad);
    StartRoutine(Boost(Haptic::IsOn()));
}

// Starts the effects and then vibrates each frame while the boost lasts. The haptics setting is
// the one read on entry, so changing it midway has no effect on this boost.
Routine Speedor::Boost(bool hapticsOn) {
    speedActive_ = true;
    SetSpeedEffect(true);
    if (hapticsOn) Haptic::Play(HapticPattern::Selection);
    Player* player = Player::instance.Get();
    if (player) {
        const Ref<Speedor> self(this);
        player->OnEnterSpeedModifier(modifier, raiseDuration, duration, normalizeDuration, [self] {
            if (self) self->EndBoostEffects();
        });
    }
    StartRoutine(ArrowGlow());
    // Ends when EndBoostEffects clears the flag, or sooner if the player is gone, dead or dying.
    while (speedActive_) {
        const Player* p = Player::instance.Get();
        if (!p || p->IsDead() || p->HasDeathBeenStarted()) break;
        if (hapticsOn) Haptic::Vibrate();
        co_await NextFrame();
    }
}

Routine Speedor::ArrowGlow() {
    for (auto it = arrows.rbegin(); it != arrows.rend(); ++it) {
        if (MeshRenderer* r = it->Get()) r->GetMaterial().SetEmission(shineColor);
        co_await WaitSeconds(kArrowStep);
    }
}

// Reached from the player's callback and from a newer boost; the early return makes whichever
// comes second do nothing, so it cannot stop the newer one's particles.
void Speedor::EndBoostEffects() {
    if (!speedActive_) return;
    speedActive_ = false;
    SetSpeedEffect(false);
    if (boosting_.Get() == this) boosting_ = nullptr;
}

void Speedor::SetSpeedEffect(bool on) {
    KartController* con = controller_.Get();
    if (!con) return;
    // By index, not through a copied list: this runs on every join.
    for (int i = 0; i < con->GetKartCount(); ++i) {
        Kart* kart = con->KartAt(i);
        if (!kart) continue;
        if (on)
            kart->StartSpeedParticle();
        else
            kart->StopSpeedParticle();
    }
}

// Zero stands for no listener, so repeated calls do nothing more.
void Speedor::Unsubscribe() {
    if (KartController* con = controller_.Get(); con && kartChange_)
        con->OnKartChange.RemoveListener(kartChange_);
    kartChange_ = 0;
}

void Speedor::OnDestroy() {
    Unsubscribe();
    // The tween's callback holds a bare pointer to this object, so it must not outlive it.
    pulse_.Kill();
    if (boosting_.Get() == this) boosting_ = nullptr;
}

KL_REGISTER_TYPE(Speedor, "Speedor") {
    b.Include<ReactorActor>();
    b.Field("modifier", &Speedor::modifier)
        .Field("raiseDuration", &Speedor::raiseDuration)
        .Field("duration", &Speedor::duration)
        .Field("normalizeDuration", &Speedor::normalizeDuration)
        .Field("visualTarget", &Speedor::visualTarget)
        .Field("tweenScale", &Speedor::tweenScale)
        .Field("tweenScaleWithin", &Speedor::tweenScaleWithin)
        .Field("tweenHeight", &Speedor::tweenHeight)
        .Field("tweenWithin", &Speedor::tweenWithin)
        .Field("arrows", &Speedor::arrows)
        .Field("shineColor", &Speedor::shineColor);
}

}  // namespace kl
