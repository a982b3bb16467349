#include "game/chest_room/ChestKeyPickable.h"

#include "game/chest_room/ChestRoomStore.h"
#include "game/chest_room/KeySlots.h"
#include "game/effects/Haptic.h"
#include "game/karts/KartController.h"
#include "game/karts/KartLinks.h"
#include "game/session/LevelBehaviour.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/Collider.h"

namespace kl {

KL_REGISTER_TYPE(ChestKeyPickable, "ChestKeyPickable") {
    b.Field("updownAmount", &ChestKeyPickable::updownAmount)
        .Field("updownCycleTime", &ChestKeyPickable::updownCycleTime)
        .Field("chestKey", &ChestKeyPickable::chestKey);
}

namespace {
bool PartOfTrain(Collider* other) {
    if (!other) return false;
    GameObject* go = other->GetGameObject();
    if (go->GetComponentInParent<KartController>(true)) return true;
    if (go->GetComponentInParent<IKartPlayer>(true)) return true;
    const Kart* kart = go->GetComponentInParent<Kart>(true);
    const KartController* con = KartController::instance.Get();
    return kart && con && con->StateOf(kart);
}
}  // namespace

void ChestKeyPickable::Awake() {
    if (!chestKey) chestKey = GetTransform();
}

void ChestKeyPickable::Start() {
    // A key taken on a level that then failed is not offered again on the retry.
    if (ChestKeyStore::LastKeyEaten() || !LevelBehaviour::MetaEnabled()) {
        GetGameObject()->SetActive(false);
        return;
    }
    // Here, not in Awake: a level places its objects after they wake.
    const Vector3 up = GetTransform()->Up() * updownAmount;
    upTarget_ = chestKey->Position() + up;
    downTarget_ = chestKey->Position() - up;
    done_ = false;
    StartRoutine(Float());
}

Routine ChestKeyPickable::Float() {
    // The leg's end is told through a handle, so the callback fits the function's own buffer.
    const Ref<ChestKeyPickable> self(this);
    for (;;) {
        Transform* key = chestKey.Get();
        if (!key) co_return;
        const Vector3 at = key->Position();
        // Away from the nearer end; from rest both are as far, so the first leg goes down.
        const Vector3 target =
            Vec3::Distance(at, upTarget_) > Vec3::Distance(at, downTarget_) ? upTarget_ : downTarget_;
        legDone_ = false;
        floatTw_.Kill();
        floatTw_ = Tweens::Move(key, target, updownCycleTime).SetLink(key).OnComplete([self] {
            if (ChestKeyPickable* k = self.Get()) k->legDone_ = true;
        });
        co_await WaitUntil([this] { return legDone_; });
    }
}

void ChestKeyPickable::OnTriggerEnter(Collider* other) {
    if (done_ || !PartOfTrain(other)) return;
    ChestKeyStore::AddPickedKey();
    done_ = true;
    floatTw_.Kill();
    KeySlots::AcquireChestKey(GetTransform());
    Haptic::Play(HapticPattern::Success);
}

}  // namespace kl
