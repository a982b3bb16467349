#pragma once
// Content rules the enemies share beside the obstacle family's own (ObstacleTasks.h).

#include <vector>

#include "platform/assets/Fields.h"

namespace kl {

/// Spins may turn either way: finite and within reach.
void CheckEnemySpin(const float& degreesPerSecond, ReadContext& ctx);
/// Travel that must get somewhere: more than 0.
void CheckEnemyTravelSpeed(const float& unitsPerSecond, ReadContext& ctx);
/// A list of poses to swing through: at least one, each within reach.
void CheckEnemyAngles(const std::vector<Vector3>& angles, ReadContext& ctx);

}  // namespace kl
