/*
 * Poses a rider by setting two animator flags, kCheer and kScreem. Start launches StartAsync,
 * whose LoadRef finds the player and the rider's kart and adds a listener to each. From then on
 * those listeners and Update call MakeCheer or MakeIdle. Input has no effect until addedToPlayer
 * is set, a player is stored and its kart game has started.
 */
#include "game/karts/KartPlayerAnimationControl.h"

#include "game/controls/Controls.h"
#include "game/karts/Kart.h"
#include "game/karts/KartController.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/render/Animator.h"

namespace kl {

KL_REGISTER_TYPE(KartPlayerAnimationControl, "KartPlayerAnimationControl") {
    b.Field("anim", &KartPlayerAnimationControl::anim)
        .Method("MakeCheer", &KartPlayerAnimationControl::MakeCheer)
        .Method("MakeIdle", &KartPlayerAnimationControl::MakeIdle)
        .Method("MakeScreem", &KartPlayerAnimationControl::MakeScreem);
}

void KartPlayerAnimationControl::Awake() {
    if (!anim) anim = GetComponentInChildren<Animator>(true);
}

Animator* KartPlayerAnimationControl::Anim() {
    return anim.Get();
}

void KartPlayerAnimationControl::Start() {
    loaded = false;
    StartRoutine(StartAsync());
}

Routine KartPlayerAnimationControl::StartAsync() {
    LoadRef();
    co_await NextFrame();
}

void KartPlayerAnimationControl::LoadRef() {
    // Guards against a second load, which would reset both progress flags; Start clears loaded to
    // let one run.
    if (loaded) return;
    addedToPlayer = false;
    levelMulStarted = false;
    KartController* con = KartController::instance.Get();
    IKartPlayer* player = con ? con->Player() : Implementers::Find<IKartPlayer>();
    player_ = player;

    // The listeners hold a Ref and test it, so a call that arrives after this component is gone
    // does nothing.
    const Ref<KartPlayerAnimationControl> self(this);
    if (Kart* kart = GetComponentInParent<Kart>(true)) {
        // The listener on an earlier kart goes first, or onAddId_ would be overwritten and that
        // listener could no longer be removed.
        if (Kart* old = kart_.Get(); old && onAddId_) old->onAdd.RemoveListener(onAddId_);
        kart_ = kart;
        onAddId_ = kart->onAdd.AddListener([self] {
            if (!self) return;
            self->addedToPlayer = true;
            self->MakeCheer();
        });
    }
    // A rider already under the controller when it loads counts as in the train without waiting
    // for onAdd.
    if (GetComponentInParent<KartController>(true)) addedToPlayer = true;
    if (player && !subed) {
        mulId_ = player->LevelMulStarted().Add([self] {
            if (!self) return;
            self->levelMulStarted = true;
            self->MakeCheer();
        });
        subed = true;
    }
    MakeIdle();
    loaded = true;
}

void KartPlayerAnimationControl::OnDestroy() {
    if (Kart* kart = kart_.Get(); kart && onAddId_) kart->onAdd.RemoveListener(onAddId_);
    if (IKartPlayer* player = player_.Get(); player && subed) player->LevelMulStarted().Remove(mulId_);
    subed = false;
}

void KartPlayerAnimationControl::Update() {
    // Once levelMulStarted is set, releasing the screen can no longer end the cheer.
    if (levelMulStarted || !addedToPlayer) return;
    IKartPlayer* player = player_.Get();
    if (!player || !player->KartGameStarted()) return;
    const Controls& controls = ControlsRecord::Read();
    // A press wins when both flags are set in the same frame.
    if (controls.pressed)
        MakeCheer();
    else if (controls.released)
        MakeIdle();
}

void KartPlayerAnimationControl::SetAddedToPlayer() {
    addedToPlayer = true;
}

void KartPlayerAnimationControl::SetCycleOffset() {
    if (Animator* a = Anim()) a->SetFloat(kCycleOffset, Random::Value());
}

void KartPlayerAnimationControl::MakeCheer() {
    // Each of the three Make methods writes both flags, so at most one is left true.
    if (Animator* a = Anim()) {
        a->SetBool(kScreem, false);
        a->SetBool(kCheer, true);
    }
}

void KartPlayerAnimationControl::MakeIdle() {
    if (Animator* a = Anim()) {
        a->SetBool(kScreem, false);
        a->SetBool(kCheer, false);
    }
}

void KartPlayerAnimationControl::MakeScreem() {
    if (Animator* a = Anim()) {
        a->SetBool(kScreem, true);
        a->SetBool(kCheer, false);
    }
}

}  // namespace kl
