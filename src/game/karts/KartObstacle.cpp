/*
 * Registers the obstacle base under its type name, with no fields.
 */
#include "game/karts/KartObstacle.h"

#include "platform/assets/TypeRegistry.h"

namespace kl {

KL_REGISTER_TYPE(KartObstacle, "KartObstacle") {}

}  // namespace kl
