/*
 * Looks up road, camera and session by interface through the engine's object search, storing no
 * result.
 */
#include "game/karts/KartLinks.h"

#include "platform/core/Engine.h"

namespace kl {

IKartRoad* FindKartRoad() {
    return FindObjectOfType<IKartRoad>();
}
IKartCamera* FindKartCamera() {
    return FindObjectOfType<IKartCamera>();
}
IKartSession* FindKartSession() {
    return FindObjectOfType<IKartSession>();
}

}  // namespace kl
