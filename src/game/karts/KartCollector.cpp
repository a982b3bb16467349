/*
 * Turns trigger contacts into changes of the train: a living player's touch adds a waiting kart,
 * and an obstacle knocks a train kart off. Each handler sets its flag only once a contact passes
 * its checks, so a rejected contact does not use it up.
 */
#include "game/karts/KartCollector.h"

#include "game/karts/KartController.h"
#include "game/obstacles/KartObstacle.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/physics/Collider.h"

namespace kl {

KL_REGISTER_TYPE(KartCollector, "KartCollector") {
    b.Field("targetKart", &KartCollector::targetKart);
}

KL_REGISTER_TYPE(KartObstacleHandler, "KartObstacleHandler") {
    b.Field("kart", &KartObstacleHandler::kart);
}

namespace {
KartController* FindController(Ref<KartController>& cached) {
    // Looked up again while empty, since the controller may not be set yet when Awake runs.
    if (!cached) cached = KartController::instance;
    return cached.Get();
}
}  // namespace

void KartCollector::Awake() {
    if (!targetKart) targetKart = GetComponentInParent<Kart>(true);
    FindController(kartCon_);
}

void KartCollector::OnTriggerEnter(Collider* other) {
    if (equiped_ || !other) return;
    GameObject* go = other->GetGameObject();
    IKartPlayer* player = go->GetComponentInChildren<IKartPlayer>();
    if (!player) player = go->GetComponentInParent<IKartPlayer>();
    if (!player || player->IsDying()) return;
    KartController* con = FindController(kartCon_);
    // A refused kart stays collectable, because the flag is set only after AddKart succeeds.
    if (!con || !con->AddKart(targetKart.Get(), false)) return;
    equiped_ = true;
    GetTransform()->SetLocalPositionAndRotation(Vec3::zero, Quat::identity);
}

void KartObstacleHandler::Awake() {
    if (!kart) kart = GetComponentInParent<Kart>(true);
    FindController(con_);
}

void KartObstacleHandler::OnTriggerEnter(Collider* other) {
    if (processed_ || !other) return;
    auto* obstacle = other->GetGameObject()->GetComponentInParent<KartObstacle>();
    if (!obstacle) return;
    KartController* con = FindController(con_);
    // Only karts of the train react: a waiting kart brushing an obstacle changes nothing.
    if (!con || !con->StateOf(kart.Get())) return;
    processed_ = true;
    // The count is read before this hit is added, so the first kart to strike an obstacle discards
    // the older revive data and the following ones keep it.
    if (obstacle->KartHitCount() == 0) con->DiscardReviveData();
    obstacle->AddKartHit();
    con->SetLastObstacleInteracted(obstacle);
    con->RemoveKart(kart.Get());
}

}  // namespace kl
