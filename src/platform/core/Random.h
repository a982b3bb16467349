#pragma once
/// Seeded randomness. Game code uses `Random` (the current engine's generator), never the wall
/// clock or an unseeded source, so headless runs repeat exactly.

#include <cstdint>

#include "platform/math/Math.h"

namespace kl {

/// xorshift128: small, fast, and the same sequence on every machine.
class RandomGenerator {
public:
    explicit RandomGenerator(uint32_t seed = 0) { Seed(seed); }
    void Seed(uint32_t seed);
    uint32_t NextUInt();
    /// Uniform in [0, 1], both ends included.
    float Value();
    /// Uniform in [min, max] for floats.
    float Range(float min, float max);
    /// Uniform in [min, max) for ints; min when max <= min.
    int Range(int min, int max);
    Vector3 InsideUnitSphere();
    Vector3 OnUnitSphere();
    Vector2 InsideUnitCircle();
    Quaternion RotationUniform();
    uint64_t StateHash() const;

private:
    uint32_t x_ = 0, y_ = 0, z_ = 0, w_ = 0;
};

class Random {
public:
    static void InitState(uint32_t seed);
    static float Value();
    static float Range(float min, float max);
    static int Range(int min, int max);
    static Vector3 InsideUnitSphere();
    static Vector3 OnUnitSphere();
    static Vector2 InsideUnitCircle();
    static Quaternion RotationUniform();
    static RandomGenerator& Generator();
};

}  // namespace kl
