/*
 * Runs the end chest and its coins. Awake collects the coins, which note their resting places and
 * hide. OpenChest only sets the animation going; when its anticipation state ends, the state
 * handler calls back into the chest, and a routine throws the coins. Closing or resetting the
 * chest brings them back to rest, ready for another throw.
 */
#include "game/chest/Chest.h"

#include "platform/assets/TypeRegistry.h"
#include "platform/core/Random.h"
#include "platform/physics/Rigidbody.h"

namespace kl {

// ---- coins ------------------------------------------------------------------------------------------

void ChestCoin::Init() {
    if (!rgd) rgd = GetGameObject()->GetComponent<Rigidbody>();
    if (!thisTr) thisTr = GetTransform();
    if (!root) root = GetTransform()->Parent();
    // Taken before the first throw, as ResetCoin puts the coin back here. The references above are
    // filled in only where none was authored.
    initTrLocalPos_ = thisTr->LocalPosition();
    GetGameObject()->SetActive(false);
}

void ChestCoin::ResetCoin() {
    if (Rigidbody* body = rgd.Get()) {
        // Clears what is left of the last throw; the kinematic body then stays where it is put,
        // out of reach of gravity and forces.
        body->SetVelocity(Vector3(0));
        body->isKinematic = true;
    }
    if (Transform* t = thisTr.Get()) t->SetLocalPosition(initTrLocalPos_);
    GetGameObject()->SetActive(false);
}

void ChestCoin::ThrowIt() {
    Rigidbody* body = rgd.Get();
    Transform* parent = root.Get();
    // A coin lacking one of these stays hidden.
    if (!body || !thisTr || !parent) return;
    GetGameObject()->SetActive(true);
    // Must come before the push, since a kinematic body does not respond to forces.
    body->isKinematic = false;
    const Vector3 dir = Vec3::Normalize(parent->TransformDirection(throwDir));
    // The direction is normalised, so the length of throwDir does not matter: (0, 3, 0) throws
    // like (0, 1, 0). Strengths of 8 to 15 become impulses of 16 to 30.
    body->AddForce(dir * Random::Range(strengthMin, strengthMax) * 2.0f, ForceMode::Impulse);
}

// ---- the chest --------------------------------------------------------------------------------------

void Chest::Awake() {
    for (ChestCoin* c : GetGameObject()->GetComponentsInChildren<ChestCoin>(true)) {
        coins_.emplace_back(c);
        c->Init();
    }
}

void Chest::DoReset() {
    StopAllRoutines();
    for (const auto& c : coins_)
        if (ChestCoin* coin = c.Get()) coin->ResetCoin();
    if (Animator* a = chestAnim.Get()) {
        // A trigger stays set until a transition uses it up, so one left over could move the chest
        // out of the closed state entered below.
        a->ResetTrigger("close");
        a->ResetTrigger("open");
        a->Play("chestKeepClose");
    }
}

void Chest::OpenChest() {
    StopAllRoutines();
    if (Animator* a = chestAnim.Get()) {
        a->ResetTrigger("close");
        a->SetTrigger("open");
    }
}

void Chest::CloseChest() {
    if (Animator* a = chestAnim.Get()) {
        a->ResetTrigger("open");
        a->SetTrigger("close");
    }
    // The coins vanish at once, without waiting for the closing animation.
    for (const auto& c : coins_)
        if (ChestCoin* coin = c.Get()) coin->ResetCoin();
}

void Chest::ChestBeganToOpen() {
    StartRoutine(ThrowCoins());
}

Routine Chest::ThrowCoins() {
    for (const auto& c : coins_)
        if (ChestCoin* coin = c.Get()) coin->ThrowIt();
    // The coins are thrown before this wait; the co_await is what makes the function a coroutine.
    co_await NextFrame();
}

// The animator may sit on a child of the chest, hence the search through the parents.
void ChestAnticipationStateHandler::OnStateExit(Animator& animator, const AnimatorStateInfo& /*state*/) {
    if (Chest* chest = animator.GetGameObject()->GetComponentInParent<Chest>()) chest->ChestBeganToOpen();
}

namespace {
// The lambda runs as this constant is initialised, which registers the handler by name without a
// call from elsewhere.
const bool kAnticipationRegistered = [] {
    RegisterStateMachineBehaviour<ChestAnticipationStateHandler>("ChestAnticipationStateHandler");
    return true;
}();
}  // namespace

KL_REGISTER_TYPE(ChestCoin, "ChestCoin") {
    b.Field("throwDir", &ChestCoin::throwDir)
        .Field("strengthMin", &ChestCoin::strengthMin)
        .Field("strengthMax", &ChestCoin::strengthMax)
        .Field("thisTr", &ChestCoin::thisTr)
        .Field("root", &ChestCoin::root)
        .Field("rgd", &ChestCoin::rgd);
}

KL_REGISTER_TYPE(Chest, "Chest") {
    b.Field("chestAnim", &Chest::chestAnim)
        .Method("OpenChest", &Chest::OpenChest)
        .Method("CloseChest", &Chest::CloseChest)
        .Method("ChestBeganToOpen", &Chest::ChestBeganToOpen);
}

}  // namespace kl
