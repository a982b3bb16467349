/*
 * Range rules for the fields of travelling enemies, each reporting a bad value to the read
 * context.
 */
#include "game/obstacles/EnemyRules.h"

#include <fmt/format.h>

#include <cmath>

#include "game/obstacles/ObstacleTasks.h"

namespace kl {

void CheckEnemySpin(const float& v, ReadContext& ctx) {
    // NaN fails every comparison, so the range test alone would let it through. Either sign is
    // allowed, for spin both ways.
    if (!std::isfinite(v) || std::abs(v) > kMaxObstacleValue)
        ctx.Error(fmt::format("a spin of {} is beyond reach (-{} to {} degrees a second)", v,
                              kMaxObstacleValue, kMaxObstacleValue));
}

void CheckEnemyTravelSpeed(const float& v, ReadContext& ctx) {
    if (!std::isfinite(v) || v <= 0 || v > kMaxObstacleValue)
        ctx.Error(
            fmt::format("a speed of {} never gets there: give more than 0 (up to {})", v, kMaxObstacleValue));
}

void CheckEnemyAngles(const std::vector<Vector3>& angles, ReadContext& ctx) {
    if (angles.empty()) {
        ctx.Error("no poses to swing through: give one or more");
        return;
    }
    for (size_t i = 0; i < angles.size(); ++i) {
        // Held to the end of the pass, so the check runs with index i pushed.
        auto at = ctx.Push(i);
        CheckObstacleVector(angles[i], ctx);
    }
}

}  // namespace kl
