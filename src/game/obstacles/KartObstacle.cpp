#include "game/obstacles/KartObstacle.h"

#include "game/road/RoadPath.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/physics/Rigidbody.h"

namespace kl {

void KartObstacle::Describe(FieldBuilder<KartObstacle>& b) {
    b.Include<ReactorActor>();
}

KL_REGISTER_TYPE(KartObstacle, "KartObstacle") {
    KartObstacle::Describe(b);
}

void KartObstacle::OnStart() {
    // The first birth keeps what it has: contacts come before Start in a frame, so a kart can be
    // knocked off by an obstacle that appeared on it in the same frame, and that hit counts.
    if (born_) kartHitCount_ = 0;
    born_ = true;
    ReactorActor::OnStart();
    // Many of these move all the time: no probes, shadows or motion vectors on any of their parts.
    RoadPath::DrawCheaply(*GetGameObject());
    if (Rigidbody* body = GetComponent<Rigidbody>()) {
        body->interpolation = RigidbodyInterpolation::None;
        body->collisionDetectionMode = CollisionDetectionMode::Discrete;
    }
}

}  // namespace kl
